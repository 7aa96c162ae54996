// SerialPort's dialing: the same data call as SerialManager's, on the modem
// port it looks up itself at every dial.
#include <cstring>
#include <optional>
#include <string>

#include "dial/dial_sequence.h"
#include "hostfw/home_folder.h"
#include "kovra/port_manager.h"
#include "kovra/serial_port.h"
#include "netsettings/sc_preferences_tools.h"

namespace kovra {

namespace {

constexpr int kModemPortType = 0;
constexpr size_t kPathAreaSize = 256;

// Settings module "ConnectType", read whole: how the device reaches the
// network.
constexpr const char* kConnectTypeModule = "ConnectType";
constexpr int32_t kConnectByModemPort = 0;
constexpr int32_t kConnectByNetworkInterface = 1;

}  // namespace

void SerialPort::PPPInit(const std::string& scriptPath, const Value& settings) {
  if (&scriptPath != &m_connectScriptPath) m_connectScriptPath = expandTilde(scriptPath);
  if (&settings != &m_UserInformation) dial::storeSettings(m_UserInformation, settings);
}

int SerialPort::createPppConnect() {
  // An empty area when no modem port is found: the dial goes on with an
  // empty device name and the controller decides.
  char path[kPathAreaSize] = {};
  GetPortNameForDevice(path, kModemPortType);
  const std::string_view device(path, strnlen(path, sizeof path));
  const dial::DialRequest request{device, m_connectScriptPath, m_UserInformation, false};
  return dial::dial(request, connectHandle, serviceID_);
}

int SerialPort::disPppConnect() { return dial::hangUp(connectHandle, serviceID_); }

int SerialPort::getPppConnectStatus(ppp_status** status) {
  return dial::connectionStatus(connectHandle, serviceID_, status);
}

int SerialPort::getPppOption(void** value, uint32_t* length) {
  return dial::localAddress(connectHandle, serviceID_, value, length);
}

void SerialPort::setOrRestorePPPConnectDNS(int restore, const std::vector<std::string>& dnsArray) {
  const int32_t pdpType = dial::integerSetting(m_UserInformation, dial::kPdpTypeKey);
  // A missing module reads as 0, the modem port.
  const int32_t connectType =
      dial::integerValue(ConfigManager::sharedConfigManager()->getConfigurationByModule(kConnectTypeModule));
  std::optional<std::string> name;
  if (connectType == kConnectByModemPort) {
    char path[kPathAreaSize] = {};
    GetPortNameForDevice(path, kModemPortType);
    name.emplace(path, strnlen(path, sizeof path));
  } else if (connectType == kConnectByNetworkInterface) {
    name = PortManager::sharedPortManager()->getBSDNameOfNDISDevice();
  }
  if (!name) return;
  const auto serviceID = SCPreferencesTools::sharedSCPreferencesTools()->getServiceIDOfBSDName(*name);
  if (!dial::overridesDns(pdpType)) return;
  dial::changeDns(serviceID, restore, dnsArray);
}

}  // namespace kovra
