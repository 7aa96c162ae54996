// Dialing the modem as a network service of the system: the dial-up
// service kept for the modem port is started with the call's settings, and
// its counters, address, connection time and status are read back for the
// host, which polls them. One shared dialer per process.
#ifndef KOVRA_NETSETTINGS_SC_DIAL_MANAGER_H
#define KOVRA_NETSETTINGS_SC_DIAL_MANAGER_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "kovra/hostfw.h"
#include "platform/network_connection.h"
#include "platform/uptime.h"

namespace kovra {

// Keys of the call settings besides those of the controller dialing
// (dial/dial_sequence.h).
constexpr const char* kDnsFlagKey = "dnsFlag";
constexpr const char* kDialScriptKey = "DialScript";

// Keys of the status record.
constexpr const char* kReceiveBytesKey = "ReceiveBytes";
constexpr const char* kSendBytesKey = "SendBytes";
constexpr const char* kIPAddressesKey = "IPAddresses";
constexpr const char* kConnectTimeKey = "ConnectTime";
constexpr const char* kConnectStatusKey = "ConnectStatus";
constexpr const char* kNoIPAddress = "00.00.00.00";

// The name the dynamic-store connection is opened with.
constexpr const char* kDialManagerStoreName = "SCDialManager";

// A service identifier is an object of its own: the dialer keeps the
// connection it made until it is handed another identifier object, even one
// of the same text, so identity, not text, is what tells a new request.
// An immutable text behind a shared pointer has that identity, and copying
// the pointer keeps it, as a copy of an immutable text does on the platform.
using ServiceID = std::shared_ptr<const std::string>;

class SCDialManager {
 public:
  // Made on first use, never destroyed. Holders keep a plain pointer and do
  // not own it.
  static SCDialManager* sharedManager();

  // No connection, no settings, an empty status record. Tests make their
  // own.
  SCDialManager();
  ~SCDialManager();
  SCDialManager(const SCDialManager&) = delete;
  SCDialManager& operator=(const SCDialManager&) = delete;

  // Keeps a copy of the settings; null, or the stored settings themselves,
  // change nothing.
  void setPPPConfigration(const Value& settings);
  const Value& getPPPConfigration() const { return pppConfigration_; }  // null when none
  const ServiceID& getPPPServiceID() const { return pppServiceID_; }

  // A new connection for another identifier object; null, or the stored
  // object itself, change nothing.
  void createPPPConnectionWithServiceID(const ServiceID& serviceID);

  static const char* authModeByFlag(int flag);
  // Null when no settings are stored.
  Value createModemOptions() const;
  Value createPPPOptions() const;
  // {Modem: ..., PPP: ...}; empty when no settings are stored.
  Value createUserOptions() const;

  bool startPPPConnection();
  bool stopPPPConnection();

  // A copy of the service's live DNS entity; null when there is none or
  // the store cannot be reached.
  Value getPPPDNSInfoByServeiceID(const ServiceID& serviceID) const;

  // Seconds of up-time since the connect time (an up-time in seconds): a
  // double when positive, else the integer 0; null for a null time.
  Value processConnectTime(const Value& connectTime) const;

  void getPPPTransferData();
  void getPPPConnectionOption();
  // The status record, emptied and refilled: the same object at every call.
  const Value& getPPPConnectionStatus();

  // The system's up-time in the platform's form (positive milliseconds,
  // negative microseconds); tests put a clock of their own in.
  using UpTimeSource = std::function<Duration()>;
  void setUpTimeSource(UpTimeSource source);

 private:
  std::shared_ptr<NetworkConnection> pppConnection_;
  ServiceID pppServiceID_;
  Value pppConfigration_;
  Value pppConnectionStatus_;
  UpTimeSource upTime_;
};

// The shared dialer once it is made; null before.
extern std::atomic<SCDialManager*> gSCDialManager;

}  // namespace kovra

#endif
