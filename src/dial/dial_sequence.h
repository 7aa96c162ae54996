// What both transports do to dial a data call and to address it later: read
// the dial-up settings, set the connection's options on the PPP controller
// one by one and start it, and send hang-up, status and address requests on
// the reference of the last dial. The transports only say which modem port
// they dial on.
#ifndef KOVRA_DIAL_DIAL_SEQUENCE_H
#define KOVRA_DIAL_DIAL_SEQUENCE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/hostfw.h"
#include "kovra/ppp_client.h"

namespace kovra::dial {

// Keys of the dial-up settings.
constexpr const char* kTelNumberKey = "TelNumber";
constexpr const char* kUserNameKey = "UserName";
constexpr const char* kPasswordKey = "Password";
constexpr const char* kPppFlagKey = "pppFlag";
constexpr const char* kDisableAlertWindowKey = "disableAlertWindow";
constexpr const char* kMtuSizeKey = "mtuSize";
constexpr const char* kPdpTypeKey = "pdpType";

// The reference of a transport that has not dialed (or whose reference could
// not be opened).
constexpr int kNoReference = -1;

// The dictionary's entry for the key; null when the dictionary is not an
// object or has no such key.
const Value* member(const Value& dictionary, const char* key);
// An integer setting as the shared framework reads integers: a number's
// value (a fraction cut toward zero), true 1 and false 0, a text's leading
// decimal integer after any blanks ("1400", " -3x"), anything else 0; values
// beyond 32 bits are held at the nearest bound.
int32_t integerValue(const Value& value);
// The key of a settings dictionary read that way; 0 when the dictionary or
// the key is missing.
int32_t integerSetting(const Value& settings, const char* key);

// The stored settings hold the password: its text is overwritten before the
// settings are replaced (storeSettings) or dropped (wipePassword), so that no
// copy of it stays in freed memory.
void wipePassword(Value& settings);
void storeSettings(Value& stored, const Value& settings);

// A text setting in its 256-byte area: zero-filled, at most 255 bytes of
// text, wiped when the area goes (it may hold the password).
class TextArea {
 public:
  static constexpr std::size_t kSize = 256;

  TextArea() = default;
  ~TextArea();
  TextArea(const TextArea&) = delete;
  TextArea& operator=(const TextArea&) = delete;

  // False, with the area left empty, when the text does not fit: a cut
  // number or password would dial something the user did not ask for.
  bool fill(std::string_view text);
  const char* data() const { return bytes_; }
  uint32_t length() const { return length_; }

 private:
  char bytes_[kSize] = {};
  uint32_t length_ = 0;
};

// The text settings of a dial. A missing text, or a value that is not a
// text, is an empty one.
struct DialTexts {
  TextArea telNumber, userName, password;
  // The key of the first text too long for its area, or null when all fit.
  const char* fill(const Value& settings);
};

// One dial: the modem port's path (the device name), the modem script and
// the dial-up settings.
struct DialRequest {
  std::string_view deviceName;
  const std::string& scriptPath;
  const Value& settings;
  bool logDeviceName;  // SerialManager names the port in the system log
};

// The whole dial after the port is known. The texts are checked first, so a
// refused dial (-1) leaves the last one's reference and identifier in place.
// Then the identifier is looked up afresh, the reference of an earlier dial
// is closed and a new one opened, the options are set and the connection
// started. The first nonzero result is returned unchanged; nothing is undone.
int dial(const DialRequest& request, int& reference, std::optional<std::string>& serviceID);

// The options of a dial, in the controller's order; the first nonzero
// result ends them and is returned.
int setDialOptions(uint32_t reference, const char* serviceID, std::string_view deviceName, const DialTexts& texts,
                   const Value& settings, const std::string& scriptPath);

// Closes the reference, when there is one. A transport that goes closes the
// reference of its last dial, which nothing could reach any more.
void closeReference(int& reference);

// Requests on the reference of the last dial; -1, with nothing sent, before
// the first one.
int hangUp(int reference, const std::optional<std::string>& serviceID);
int connectionStatus(int reference, const std::optional<std::string>& serviceID, ppp_status** status);
int localAddress(int reference, const std::optional<std::string>& serviceID, void** value, uint32_t* length);

// The call's packet-data types whose DNS servers are the call's own: IPv6,
// and IPv4 with IPv6.
bool overridesDns(int32_t pdpType);
// Restore nonzero gives the service its DNS servers back; 0 gives it dns.
// Without an identifier there is no service to change.
void changeDns(const std::optional<std::string>& serviceID, int restore, const std::vector<std::string>& dns);

}  // namespace kovra::dial

#endif
