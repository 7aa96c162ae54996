// The system's connection to a network service: made for one service
// identifier, started with the user's options for the call, stopped, and
// asked for its byte counters and its state. The dial-up dialer polls it; it
// is never put on a run loop and reports nothing by itself. Two homes: our
// PPP controller (Linux) and memory (tests, the simulator).
#ifndef KOVRA_PLATFORM_NETWORK_CONNECTION_H
#define KOVRA_PLATFORM_NETWORK_CONNECTION_H

#include <memory>
#include <string>

#include "kovra/hostfw.h"

namespace kovra {

// Entities of the user options, of the statistics and of the extended
// status. The IPv4 entity and its address list are the preferences' own
// keys (platform/preferences.h).
constexpr const char* kSCEntNetModem = "Modem";
constexpr const char* kSCEntNetPPP = "PPP";

// Modem entity.
constexpr const char* kSCPropNetModemConnectionScript = "ConnectionScript";

// PPP entity of the user options.
constexpr const char* kSCPropNetPPPCommRemoteAddress = "CommRemoteAddress";
constexpr const char* kSCPropNetPPPAuthProtocol = "AuthProtocol";
constexpr const char* kSCValNetPPPAuthProtocolCHAP = "CHAP";
constexpr const char* kSCValNetPPPAuthProtocolPAP = "PAP";
constexpr const char* kSCPropNetPPPAuthName = "AuthName";
constexpr const char* kSCPropNetPPPAuthPassword = "AuthPassword";
constexpr const char* kSCPropNetPPPLCPMTU = "LCPMTU";
constexpr const char* kSCPropNetPPPIPCPUsePeerDNS = "IPCPUsePeerDNS";
// A number: 0 turns the controller's alerts off, anything else on.
constexpr const char* kPPPAlertEnableKey = "AlertEnable";

// PPP entity of the statistics: byte counters.
constexpr const char* kNetworkStatisticsBytesIn = "BytesIn";
constexpr const char* kNetworkStatisticsBytesOut = "BytesOut";

// PPP entity of the extended status: the up-time in seconds at which the
// link came up (left out while it is not up), and the status below.
constexpr const char* kSCPropNetPPPConnectTime = "ConnectTime";
constexpr const char* kSCPropNetPPPStatus = "Status";

// The link's status numbers. The numbers between connecting and connected
// would name the negotiation steps, which our controller does not report.
enum LinkStatus : int {
  kPPPStatusDisconnected = 0,
  kPPPStatusConnecting = 1,
  kPPPStatusConnected = 8,
  kPPPStatusDisconnecting = 9,
};

class NetworkConnection {
 public:
  virtual ~NetworkConnection() = default;

  // Starts the service with the call's options ({kSCEntNetModem: {...},
  // kSCEntNetPPP: {...}}); lingering keeps the link when the starting
  // process goes. True when the start was taken.
  virtual bool start(const Value& userOptions, bool linger) = 0;
  // Forced: the link goes down at once, whoever else uses it.
  virtual bool stop(bool force) = 0;
  // {kSCEntNetPPP: {BytesIn, BytesOut}}; null when the service cannot tell.
  virtual Value copyStatistics() = 0;
  // {kSCEntNetIPv4: {Addresses: [...]}, kSCEntNetPPP: {ConnectTime,
  // Status}}, each part left out that the service cannot tell; null when it
  // tells nothing.
  virtual Value copyExtendedStatus() = 0;
  // Takes the connection off the calling thread's run loop. No connection
  // is ever put on one (there is no status callback), so there is nothing to
  // do; a holder still asks before it lets a connection go.
  virtual void unscheduleFromRunLoop() {}
};

class NetworkConnections {
 public:
  virtual ~NetworkConnections() = default;
  // Null when no connection can be made for the identifier.
  virtual std::shared_ptr<NetworkConnection> createNetworkConnection(const std::string& serviceId) = 0;
};

// The connections in use: the PPP controller's unless a test or the
// simulator installed others.
NetworkConnections& networkConnections();
void useNetworkConnections(std::shared_ptr<NetworkConnections> replacement);  // null: back to the controller
std::shared_ptr<NetworkConnections> makeControllerNetworkConnections();

// User options hold the password: its text is overwritten before a copy of
// them is dropped, so that none stays in freed memory.
void wipeUserOptionsPassword(Value& userOptions);

}  // namespace kovra

#endif
