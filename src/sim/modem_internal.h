// What the parts of the simulated modem share: the parameter fields, the
// error codes, and the few facts of the device and its network that more
// than one concern answers with. Private to src/sim/modem*.cpp.
#ifndef KOVRA_SIM_MODEM_INTERNAL_H
#define KOVRA_SIM_MODEM_INTERNAL_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::sim::modem {

constexpr const char* kManufacturer = "Kovra";
constexpr const char* kModel = "KVR-3G Simulator";
constexpr const char* kRevision = "1.0.0";
constexpr const char* kSmsc = "+15550199";

constexpr int kCmeNotAllowed = 3, kCmeNotSupported = 4, kCmeSimPin = 11, kCmeSimPuk = 12, kCmeSimFailure = 13,
              kCmeWrongPassword = 16, kCmeMemoryFull = 20, kCmeInvalidIndex = 21, kCmeNotFound = 22,
              kCmeTextTooLong = 24, kCmeInvalidText = 25, kCmeNumberTooLong = 26;
constexpr int kCmsNotSupported = 303, kCmsInvalidPdu = 304, kCmsInvalidText = 305, kCmsSimPin = 311,
              kCmsInvalidIndex = 321, kCmsMemoryFull = 322;

// The +CME and +CMS texts that +CMEE=2 gives a code; nullptr for none.
const char* cmeText(int code);
const char* cmsText(int code);

std::string upper(std::string_view text);

// A field of a parameter list: split at commas outside quotes, quotes taken
// off, the blanks around an unquoted field too.
struct Field {
  std::string text;
  bool quoted = false;
};
std::vector<Field> fields(std::string_view args);

// An integer field; none when it is missing, empty or not a number.
std::optional<int> number(const std::vector<Field>& f, size_t i);

std::string quoted(std::string_view text);
int numberType(std::string_view number);
bool dialable(std::string_view number);

}  // namespace kovra::sim::modem

#endif
