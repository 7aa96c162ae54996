// The transport of the modem's AT command port. One object, normally the
// shared one, that learns the ports' paths from the device registry, and that
// later reads the AT port in the background and delivers what it reads.
// Each concern's operations live in a source file of their own
// (serial_manager_discovery.cpp, ...); the fields are all here.
#ifndef KOVRA_SERIAL_MANAGER_H
#define KOVRA_SERIAL_MANAGER_H

#include "kovra/export.h"

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kovra/device_observer.h"
#include "kovra/hostfw.h"
#include "kovra/logic_router.h"
#include "kovra/ppp_client.h"

namespace kovra {

using Handle = uint32_t;  // a device registry reference; 0 is none
class NotificationPort;   // the registry's; made and destroyed by it

// Registry callbacks, called on the run loop of the thread that registered.
// refCon is the SerialManager.
KOVRA_API void updateSerial(void* refCon, Handle iterator);
// refCon is the node record of the watched AT port.
KOVRA_API void updateNodeNotify(void* refCon, Handle service, uint32_t messageType, void* argument);

class ReceivePipeline;  // the receive side both transports share
class SCDialManager;    // the dialing of the modem's network service
class ReaderThreads;    // the count of the detached readers

// The handshake command and the answer a modem gives to it.
extern "C" KOVRA_API const char* const kMessageTestCommand;  // "AT\r"
extern "C" KOVRA_API const char* const kMessageOKResponse;   // "AT\r\r\nOK\r\n"

class KOVRA_API SerialManager {
 public:
  // One watched AT port. It holds its own reference to the service, and the
  // notification of the watch; both are released when the record goes.
  struct NodeRecord {
    SerialManager* owner;
    Handle service;  // 0 once released
    Handle notification;
    Value locationID;  // null: the device has none
  };

  // Made on first use, never destroyed.
  static SerialManager* sharedSerialManager();

  // Hosts that want an instance of their own (and tests) may make one.
  SerialManager();
  ~SerialManager();
  SerialManager(const SerialManager&) = delete;
  SerialManager& operator=(const SerialManager&) = delete;

  // Not owned; null unregisters. Register before the reader starts,
  // unregister after it has stopped.
  void registerLogicRouter(LogicRouter* router);

  // The serial line (serial_manager_line.cpp). A descriptor, or -1.
  int openSerialPort(const std::string& path);
  void closeSerialPort(int fd);
  // 0 when all bytes went out, -1 otherwise.
  int sendData(int fd, const void* bytes, int length);
  // The count read; 0 when nothing came within 100 ms; -1 on error.
  int readData(int fd, void* destination, int size);

  // The receive pipeline (serial_manager_receive.cpp). The reader is a
  // detached thread, as the host expects; waitForReceiveRoutine lets the
  // host's shutdown and the tests wait until every reader has ended.
  bool startReceiveRoutine(void* object = nullptr);
  void stopReceiveRoutine();
  bool waitForReceiveRoutine(std::chrono::milliseconds timeout);
  void readSerialDataInBackgroundThread(void* object);
  // One chunk as read from the AT port: the whole pipeline, delivery
  // included, without a port (the reader calls it; so may tests).
  void On_Recieve_SIO(const uint8_t* bytes, std::size_t length);
  ReceivePipeline& receivePipeline() { return *receive_; }

  // Channels and handshake (serial_manager_channels.cpp).
  bool openATPort();
  void closeATPort();
  int sendDataToATPort(const void* bytes, int length);
  int readDataFromATPort(void* destination, int size);
  bool openVoicePort();
  void closeVoicePort();
  int sendDataToVoicePort(const void* bytes, int length);
  int readDataFromVoicePort(void* destination, int size);
  int SendAtCmd(const char* line);
  bool handshake(void* object = nullptr);
  bool handshakeExt(void* object = nullptr);
  bool handshakeWithDevice(void* object = nullptr);

  // Port discovery. The observer is not owned. Call it on a thread whose run
  // loop the host runs: every notification is delivered there.
  void registerDeviceNotifications(DeviceObserver* observer);
  void addSerialWatcher();
  void updateSerialBSDName(Handle service);
  Value getLocationIDFromService(Handle service);  // null when there is none
  void addNodeWatcher(Handle service);
  void updateNode(NodeRecord* node, Handle service, uint32_t messageType);

  // The stored paths, null until a port of that kind has appeared. A later
  // port of the same kind replaces them, which ends the life of the string
  // returned before.
  const std::string* atBSDPath() const { return bsdATName_.get(); }
  const std::string* diagBSDPath() const { return bsdDiagName_.get(); }
  const std::string* modemBSDPath() const { return bsdModemName_.get(); }
  const std::string* voiceBSDPath() const { return bsdVoiceName_.get(); }

  // Dialing on the system's PPP controller (serial_manager_dialing.cpp).
  // Keeps copies of the modem script's path and of the dial-up settings for
  // the dials that follow; sends nothing.
  void PPPInit(const std::string& scriptPath, const Value& settings);
  // Dials on the modem port: 0 when the controller took the connect
  // request, else the failing step's result; -1 when no modem port is known
  // or a text setting is too long.
  int createPppConnect();
  // Requests on the connection of the last dial; -1 before the first. The
  // status record and the address become the caller's to free.
  int disPppConnect();
  int getPppConnectStatus(ppp_status** status);
  int getPppOption(void** value, uint32_t* length);  // the link's local IP address
  // For an IPv6 or IPv4v6 call, the modem port's network service takes the
  // call's DNS servers (restore 0) or gets its own back (restore nonzero).
  void setOrRestorePPPConnectDNS(int restore, const std::vector<std::string>& dnsArray);

  // Dialing the modem port's network service through the shared dialer
  // (serial_manager_scdial.cpp): its call settings, a start on the modem
  // port's service (false, with nothing changed, when no modem port is
  // known), a stop, and its status record, refilled at each call.
  void setPppConfigraion(const Value& settings);
  bool pppConnectonStart();
  bool pppConnectonStop();
  const Value& getPppSCDialStatus();

 private:
  friend struct SerialManagerTestPeer;
  using NodeList = std::vector<std::unique_ptr<NodeRecord>>;

  // Gives back what discovery still holds, so that no callback reaches a
  // destroyed object.
  void stopDeviceNotifications();

  // Read by the reader thread while the host opens and closes.
  std::atomic<int> atFileDescriptor_{-1};
  std::atomic<int> voiceFileDescriptor_{-1};
  struct termios originalTTYAttrs_ {};
  NotificationPort* notifyPort_ = nullptr;
  Handle notifyIterator_ = 0;
  std::unique_ptr<NodeList> notifyNodes_;  // null while no AT port is watched
  DeviceObserver* notifyObserver_ = nullptr;
  std::atomic<bool> bStopReadThread_{false};
  std::unique_ptr<std::string> bsdATName_;
  std::unique_ptr<std::string> bsdDiagName_;
  std::unique_ptr<std::string> bsdModemName_;
  std::unique_ptr<std::string> bsdVoiceName_;
  std::atomic<LogicRouter*> logicRouter_{nullptr};  // read by the reader thread
  // The receive buffer, its scratch areas, the split-list state and the
  // substitute report (strResAtBuffer_, strResAtBufferTmpSave_,
  // strResAtBufferTmpSend_, bSpecialCatFlag_, saveBytes_, kMastResponse_,
  // lengthMastResponse_) live in the pipeline that SerialPort shares.
  std::unique_ptr<ReceivePipeline> receive_;
  // Readers still running, so that they can be waited for.
  std::unique_ptr<ReaderThreads> readers_;
  // The dialing fields.
  int modemHandle_ = -1;  // the controller reference of the last dial; -1 before one
  std::string connectScriptPath_;
  Value userInformation_;                  // the dial-up settings
  std::optional<std::string> serviceID_;  // the modem port's network service at the last dial
  SCDialManager* pppDialManager_;         // the shared network-service dialer; not owned
};

}  // namespace kovra

#endif
