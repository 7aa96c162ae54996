// The built-in supported-device table. Its rows come from
// data/devices/supported-devices.tsv through the build; the checks below
// catch a generated file that does not have the table's shape.
#include <iterator>

#include "kovra/usb_devices.h"

namespace {

// The same rows once more, unsized, so that their count can be checked: the
// exported array's fixed size would pad missing rows with zeros unseen.
constexpr uint32_t kFileRows[][2] = {
#include "supported_devices.inc"
};

constexpr size_t kMakerRows = 46;
constexpr uint32_t kMakerVendor = kFileRows[0][0];

constexpr bool vendorsAre(size_t from, size_t to, uint32_t vendor) {
  for (size_t i = from; i < to; ++i) {
    if (kFileRows[i][0] != vendor) return false;
  }
  return true;
}

static_assert(std::size(kFileRows) == KOVRA_SUPPORTED_DEVICE_COUNT, "supported-devices.tsv must hold 56 device rows");
static_assert(vendorsAre(0, kMakerRows, kMakerVendor), "the first 46 rows must have the maker's vendor");
static_assert(vendorsAre(kMakerRows, std::size(kFileRows), kFileRows[kMakerRows][0]) &&
                  kFileRows[kMakerRows][0] != kMakerVendor,
              "the last 10 rows must have the second brand's vendor");

}  // namespace

extern "C" const uint32_t sMatchingNumbers[KOVRA_SUPPORTED_DEVICE_COUNT][2] = {
#include "supported_devices.inc"
};

namespace kovra {

uint32_t makerVendorId() { return kMakerVendor; }

}  // namespace kovra
