// SerialManager's channels: opening, closing, writing and reading the AT and
// voice ports by the paths discovery found, sending one command line, and
// the handshake that waits until the modem answers on the AT port.
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "kovra/hostfw.h"
#include "kovra/serial_manager.h"
#include "transport/line_ops.h"
#include "transport/secrets.h"

namespace kovra {

extern "C" const char* const kMessageTestCommand = "AT\r";
extern "C" const char* const kMessageOKResponse = "AT\r\r\nOK\r\n";

namespace {

constexpr const char* kNoATPath = "Error: AT BSDName is NULL";
constexpr const char* kTryingToOpen = "Trying to open at port: %s\t...";
constexpr int kOpenAttempts = 12;
constexpr std::chrono::seconds kOpenPause{1};

constexpr const char* kClearPortError = "Clear port error!";
constexpr const char* kClearPort = "Clear port:%s";
constexpr const char* kClearPortExt = "Clear port Ext: %s";
constexpr const char* kSendCommand = "Send Command:%s";
constexpr const char* kSendCommandResult = "Send Command:%s Result:%d";
constexpr const char* kReadResponseError = "Read response error!";
constexpr const char* kTryingToGetResponse = "Trying to get response from device...";
constexpr const char* kFirstResponse = "Receive First Response:%s";
constexpr const char* kFirstResponseExt = "Receive First Response: %s";
constexpr const char* kSecondResponse = "Receive Second Response: %s";
constexpr const char* kHandshakeSuccess = "Handshake sucess.";
constexpr const char* kHandshakeGaveUp = "Handshake gave up after %d turns without a response.";
constexpr std::chrono::seconds kHandshakePause{1};

constexpr const char* kHandshakeExtModule = "HandshakeExt";

// A silent modem, or a port that is not open, would keep a handshake turning
// for ever. Module "Handshake", key "MaxTurns" (an integer of 0 or more)
// bounds the one-second turns spent waiting for an answer; when the read
// after the last turn still brings nothing, the handshake gives up and
// returns false. Absent or unusable: 30 turns, about half a minute, longer
// than any modem we know of needs to answer after it appeared.
constexpr const char* kHandshakeModule = "Handshake";
constexpr const char* kMaxTurnsKey = "MaxTurns";
constexpr int kDefaultMaxTurns = 30;

int maxHandshakeTurns() {
  const Value v = ConfigManager::sharedConfigManager()->getConfigurationByModuleAndKey(kHandshakeModule, kMaxTurnsKey);
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= 0) return n > INT_MAX ? INT_MAX : static_cast<int>(n);
  }
  return kDefaultMaxTurns;
}

// The handshake's working area. A read takes at most kAreaSize bytes; the
// byte behind them stays NUL, so the area always prints as a text even when
// a read filled it.
constexpr int kAreaSize = 1024;
struct HandshakeArea {
  char bytes[kAreaSize + 1] = {};
  void clear() { std::memset(bytes, 0, sizeof bytes); }
  bool empty() const { return bytes[0] == 0; }
};

}  // namespace

bool SerialManager::openATPort() {
  const std::string* found = atBSDPath();
  if (found == nullptr) {
    systemLog(kNoATPath);
    return false;
  }
  // A copy: a port discovered meanwhile replaces the stored path.
  const std::string path = *found;
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    const int fd = openSerialPort(path);
    atFileDescriptor_.store(fd);
    if (fd != -1) return true;
    if (attempt < kOpenAttempts) {
      systemLogf(kTryingToOpen, path.c_str());
      lineOps().sleepFor(kOpenPause);
    }
  }
  return false;
}

// The field is cleared before the close, so that nothing reading it can
// meet a descriptor number the system has already handed out again.
void SerialManager::closeATPort() { closeSerialPort(atFileDescriptor_.exchange(-1)); }

int SerialManager::sendDataToATPort(const void* bytes, int length) {
  return sendData(atFileDescriptor_.load(), bytes, length);
}

int SerialManager::readDataFromATPort(void* destination, int size) {
  return readData(atFileDescriptor_.load(), destination, size);
}

bool SerialManager::openVoicePort() {
  const std::string* found = voiceBSDPath();
  if (found == nullptr) return false;
  const std::string path = *found;
  const int fd = openSerialPort(path);
  voiceFileDescriptor_.store(fd);
  return fd != -1;
}

void SerialManager::closeVoicePort() { closeSerialPort(voiceFileDescriptor_.exchange(-1)); }

int SerialManager::sendDataToVoicePort(const void* bytes, int length) {
  return sendData(voiceFileDescriptor_.load(), bytes, length);
}

int SerialManager::readDataFromVoicePort(void* destination, int size) {
  return readData(voiceFileDescriptor_.load(), destination, size);
}

int SerialManager::SendAtCmd(const char* line) {
  if (line == nullptr) return -1;
  // Logged before it goes out, so the log shows a line that hangs the port.
  DCLog(0, maskedCommandLine(line).c_str());
  const std::size_t length = std::strlen(line);
  if (length > static_cast<std::size_t>(INT_MAX)) return -1;
  return sendDataToATPort(line, static_cast<int>(length)) != -1 ? 0 : -1;
}

bool SerialManager::handshake(void* /*object*/) {
  HandshakeArea area;
  if (readDataFromATPort(area.bytes, kAreaSize) == -1) {
    systemLog(kClearPortError);
    return false;
  }
  systemLogf(kClearPort, area.bytes);

  // The answer tells whether the command went out; the send result does not.
  sendDataToATPort(kMessageTestCommand, static_cast<int>(std::strlen(kMessageTestCommand)));
  systemLogf(kSendCommand, kMessageTestCommand);

  const int maxTurns = maxHandshakeTurns();
  area.clear();
  int result = readDataFromATPort(area.bytes, kAreaSize);
  for (int turns = 0; area.empty(); ++turns) {
    if (result == -1) {
      systemLog(kReadResponseError);
      return false;
    }
    if (turns >= maxTurns) {
      systemLogf(kHandshakeGaveUp, turns);
      return false;
    }
    systemLog(kTryingToGetResponse);
    lineOps().sleepFor(kHandshakePause);
    area.clear();
    result = readDataFromATPort(area.bytes, kAreaSize);
  }

  systemLogf(kFirstResponse, area.bytes);
  area.clear();
  readDataFromATPort(area.bytes, kAreaSize);
  systemLogf(kSecondResponse, area.bytes);
  systemLog(kHandshakeSuccess);
  return true;
}

bool SerialManager::handshakeExt(void* /*object*/) {
  HandshakeArea area;
  if (readDataFromATPort(area.bytes, kAreaSize) == -1) {
    systemLog(kClearPortError);
    return false;
  }
  systemLogf(kClearPortExt, area.bytes);

  const int maxTurns = maxHandshakeTurns();
  for (int turns = 0;; ++turns) {
    // Sent again every turn: a modem that was still starting lost the last one.
    const int sent = sendDataToATPort(kMessageTestCommand, static_cast<int>(std::strlen(kMessageTestCommand)));
    systemLogf(kSendCommandResult, kMessageTestCommand, sent);
    area.clear();
    if (readDataFromATPort(area.bytes, kAreaSize) == -1) {
      systemLog(kReadResponseError);
      return false;
    }
    if (!area.empty()) break;
    if (turns >= maxTurns) {
      systemLogf(kHandshakeGaveUp, turns);
      return false;
    }
    systemLog(kTryingToGetResponse);
    lineOps().sleepFor(kHandshakePause);
  }

  systemLogf(kFirstResponseExt, area.bytes);
  area.clear();
  readDataFromATPort(area.bytes, kAreaSize);
  systemLogf(kSecondResponse, area.bytes);
  systemLog(kHandshakeSuccess);
  return true;
}

bool SerialManager::handshakeWithDevice(void* object) {
  const bool ext = boolValue(ConfigManager::sharedConfigManager()->getConfigurationByModule(kHandshakeExtModule));
  return ext ? handshakeExt(object) : handshake(object);
}

}  // namespace kovra
