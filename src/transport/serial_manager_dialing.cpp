// SerialManager's dialing: a data call on the modem port that discovery
// found, through the system's PPP controller.
#include <string>

#include "dial/dial_sequence.h"
#include "kovra/serial_manager.h"
#include "netsettings/sc_preferences_tools.h"

namespace kovra {

namespace {
constexpr const char* kNoModemPort = "BSDModem is NULL";
constexpr int kNoModem = -1;
}  // namespace

void SerialManager::PPPInit(const std::string& scriptPath, const Value& settings) {
  if (&scriptPath != &connectScriptPath_) connectScriptPath_ = scriptPath;
  if (&settings != &userInformation_) dial::storeSettings(userInformation_, settings);
}

int SerialManager::createPppConnect() {
  if (!bsdModemName_) {
    systemLog(kNoModemPort);
    return kNoModem;
  }
  const dial::DialRequest request{*bsdModemName_, connectScriptPath_, userInformation_, true};
  return dial::dial(request, modemHandle_, serviceID_);
}

int SerialManager::disPppConnect() { return dial::hangUp(modemHandle_, serviceID_); }

int SerialManager::getPppConnectStatus(ppp_status** status) {
  return dial::connectionStatus(modemHandle_, serviceID_, status);
}

int SerialManager::getPppOption(void** value, uint32_t* length) {
  return dial::localAddress(modemHandle_, serviceID_, value, length);
}

void SerialManager::setOrRestorePPPConnectDNS(int restore, const std::vector<std::string>& dnsArray) {
  const int32_t pdpType = dial::integerSetting(userInformation_, dial::kPdpTypeKey);
  if (!bsdModemName_ || !dial::overridesDns(pdpType)) return;
  const auto serviceID = SCPreferencesTools::sharedSCPreferencesTools()->getServiceIDOfBSDName(*bsdModemName_);
  dial::changeDns(serviceID, restore, dnsArray);
}

}  // namespace kovra
