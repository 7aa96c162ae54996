// SerialPort's port-name lookups: the serial ports of every supported USB
// device are sorted into the four name slots by the port-name lists; Icera
// modems, whose ports all have the system's generic modem names, are sorted
// by the order of their paths instead.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "kovra/serial_port.h"
#include "kovra/usb_devices.h"
#include "platform/registry.h"

namespace kovra {

namespace {

constexpr const char* kQueryFailed = "IOServiceGetMatchingServices returned %d\n";
constexpr const char* kNoIteratorOut = "matchingServices is Null.";
constexpr const char* kFoundModemPort = "Modem found modem  port with BSD path: %s \n";
constexpr const char* kFoundAtPort = "Modem found AT port with BSD path: %s \n";
constexpr const char* kLookupFailed = "GetPortName Failed!ERROR CODE is %d";
constexpr int kLookupFailedCode = 3;

constexpr const char* kMainModule = "Main";
constexpr const char* kCompatibleWithQualcomKey = "CompatibleWithQualcom";

constexpr int kNotFound = 5;
constexpr size_t kSlotSize = 256;

// Slots by port type.
constexpr int kSlotModem = 0;
constexpr int kSlotDiag = 1;
constexpr int kSlotAt = 2;
constexpr int kSlotVoUsb = 3;
constexpr int kSlotCount = 4;

// Lists by their index in Map_Sort_List.
constexpr int kListDiags = 0;
constexpr int kListAts = 1;
constexpr int kListModems = 2;
constexpr int kListAppleUsbModem = 3;
constexpr int kListVoUsbs = 5;

// The slot each list fills, in the order the lists are tried.
constexpr struct {
  int list;
  int slot;
} kRoles[] = {
    {kListModems, kSlotModem},
    {kListDiags, kSlotDiag},
    {kListAts, kSlotAt},
    {kListVoUsbs, kSlotVoUsb},
};

// Platform codes: 1 is an Icera modem; 0 and 2 name their ports by role.
constexpr int kPlatformIcera = 1;
constexpr int kPlatformDefault = 0;
constexpr int kPlatformOther = 2;

// Paths with the generic modem name that an Icera lookup keeps. A modem
// offering a fourth such path is not provided for: the fourth is ignored.
constexpr size_t kIceraPaths = 3;

// The one way text goes into a slot or a destination: NUL-terminated within
// `size` bytes. Text too long for the field is cut, not refused, so that an
// unusually deep path still names its port; the cut backs off to the start
// of a UTF-8 sequence rather than split one.
void copyField(char* field, size_t size, std::string_view text) {
  if (field == nullptr || size == 0) return;
  size_t n = std::min(text.size(), size - 1);
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

void copyToSlot(char* slots[], int slot, int length, std::string_view text) {
  if (slots == nullptr || length <= 0) return;
  copyField(slots[slot], static_cast<size_t>(length), text);
}

std::string slotText(char* slots[], int slot, int length) {
  if (slots == nullptr || slots[slot] == nullptr || length <= 0) return std::string();
  return std::string(slots[slot], strnlen(slots[slot], static_cast<size_t>(length)));
}

void printFoundPorts(char* slots[], int length) {
  std::printf(kFoundModemPort, slotText(slots, kSlotModem, length).c_str());
  std::printf(kFoundAtPort, slotText(slots, kSlotAt, length).c_str());
}

// A serial port's "IOCalloutDevice", cut to a slot; false when it has no
// text there.
bool calloutPath(Registry& reg, Handle service, char (&path)[kSlotSize]) {
  const Value callout = reg.property(service, kKeyCalloutDevice);
  if (!callout.is_string()) return false;
  copyField(path, sizeof path, callout.get_ref<const std::string&>());
  return true;
}

}  // namespace

int SerialPort::FindDeviceByVenderID_ProductID(uint32_t* iterator, long vendor, long product) {
  const Matching matching{kClassSerialPort,
                          {{kKeyVendor, static_cast<int32_t>(vendor)}, {kKeyProduct, static_cast<int32_t>(product)}}};
  KernReturn result = kRegistryBadArgument;
  if (iterator != nullptr) result = registry().getMatchingServices(&matching, iterator);
  if (result != kRegistrySuccess) std::printf(kQueryFailed, result);
  if (iterator == nullptr) std::fputs(kNoIteratorOut, stdout);
  return result;
}

int SerialPort::GetPortName(char* slots[4], int length) {
  const DeviceTable table;
  Registry& reg = registry();
  // Not found until a port is: a lookup that finds no modem must not report
  // success with empty slots.
  int result = kNotFound;
  for (const auto& pair : table.pairs()) {
    Handle iterator = 0;
    if (FindDeviceByVenderID_ProductID(&iterator, pair[0], pair[1]) != kRegistrySuccess) {
      if (iterator != 0) reg.release(iterator);
      continue;
    }
    while (const Handle service = reg.iteratorNext(iterator)) {
      char path[kSlotSize];
      if (calloutPath(reg, service, path)) {
        // A later port of the same role overwrites the slot: the last found wins.
        for (const auto& role : kRoles) {
          if (my_strstr(path, role.list) != nullptr) copyToSlot(slots, role.slot, length, path);
        }
        result = 0;
      }
      reg.release(service);
    }
    reg.release(iterator);
  }
  printFoundPorts(slots, length);
  return result;
}

int SerialPort::GetPortNameForIcera(char* slots[4], int length) {
  if (boolValue(ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey(kMainModule,
                                                                                     kCompatibleWithQualcomKey))) {
    return GetPortName(slots, length);
  }
  Registry& reg = registry();
  // Each query replaces the one before, so the ports examined are those of
  // the last pair of the table: an Icera modem is added through the settings,
  // which put its pair last. A failed query ends the walk with nothing.
  Handle iterator = 0;
  {
    const DeviceTable table;
    for (const auto& pair : table.pairs()) {
      Handle next = 0;
      const int queried = FindDeviceByVenderID_ProductID(&next, pair[0], pair[1]);
      if (iterator != 0) reg.release(iterator);
      iterator = next;
      if (queried != kRegistrySuccess) {
        if (iterator != 0) reg.release(iterator);
        iterator = 0;
        break;
      }
    }
  }

  char found[kIceraPaths][kSlotSize] = {};
  size_t count = 0;
  while (iterator != 0) {
    const Handle service = reg.iteratorNext(iterator);
    if (service == 0) break;
    char path[kSlotSize];
    if (calloutPath(reg, service, path) && my_strstr(path, kListAppleUsbModem) != nullptr && count < kIceraPaths) {
      copyField(found[count], kSlotSize, path);
      ++count;
    }
    reg.release(service);
  }

  int result = 0;
  if (count == kIceraPaths) {
    // Sorted by path, the ports come modem, AT, diagnostic; the last also
    // takes the VoUSB slot.
    const char* order[kIceraPaths] = {found[0], found[1], found[2]};
    std::sort(std::begin(order), std::end(order), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    copyToSlot(slots, kSlotModem, length, order[0]);
    copyToSlot(slots, kSlotAt, length, order[1]);
    copyToSlot(slots, kSlotDiag, length, order[2]);
    copyToSlot(slots, kSlotVoUsb, length, order[2]);
  } else if (count == 2) {
    const bool inOrder = std::strcmp(found[0], found[1]) <= 0;
    copyToSlot(slots, kSlotModem, length, inOrder ? found[0] : found[1]);
    copyToSlot(slots, kSlotAt, length, inOrder ? found[1] : found[0]);
  } else {
    result = kNotFound;
  }
  printFoundPorts(slots, length);
  if (iterator != 0) reg.release(iterator);
  return result;
}

void SerialPort::GetPortNameForDevice(char* destination, int type) {
  char storage[kSlotCount][kSlotSize] = {};
  char* slots[kSlotCount] = {storage[0], storage[1], storage[2], storage[3]};
  int result = kNotFound;
  switch (Platform::sharedPlatform()->platform()) {
    case kPlatformIcera:
      result = GetPortNameForIcera(slots, kSlotSize);
      break;
    case kPlatformDefault:
    case kPlatformOther:
      result = GetPortName(slots, kSlotSize);
      break;
    default:
      systemLogf(kLookupFailed, kLookupFailedCode);
      return;
  }
  if (result == kNotFound) {
    systemLogf(kLookupFailed, kLookupFailedCode);
    return;
  }
  if (destination == nullptr || type < 0 || type >= kSlotCount) return;
  copyField(destination, kSlotSize, storage[type]);
}

}  // namespace kovra
