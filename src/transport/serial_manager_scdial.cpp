// SerialManager's dialing of the modem port's network service: forwards to
// the shared dialer.
#include <memory>
#include <string>

#include "kovra/serial_manager.h"
#include "netsettings/sc_dial_manager.h"
#include "netsettings/sc_preferences_tools.h"

namespace kovra {

namespace {
constexpr const char* kNoModemPort = "BSDModem is NULL";
}  // namespace

void SerialManager::setPppConfigraion(const Value& settings) { pppDialManager_->setPPPConfigration(settings); }

// The controller dialing's identifier is let go: this call is the
// service's, not the controller's. Each start looks the service up afresh
// and hands the dialer a new identifier object, so a found service always
// gets a new connection; without one, the dialer starts the connection it
// has, if any.
bool SerialManager::pppConnectonStart() {
  if (!bsdModemName_) {
    systemLog(kNoModemPort);
    return false;
  }
  serviceID_.reset();
  const auto found = SCPreferencesTools::sharedSCPreferencesTools()->getServiceIDOfBSDName(*bsdModemName_);
  pppDialManager_->createPPPConnectionWithServiceID(found ? std::make_shared<const std::string>(*found)
                                                          : ServiceID());
  return pppDialManager_->startPPPConnection();
}

bool SerialManager::pppConnectonStop() { return pppDialManager_->stopPPPConnection(); }

const Value& SerialManager::getPppSCDialStatus() { return pppDialManager_->getPPPConnectionStatus(); }

}  // namespace kovra
