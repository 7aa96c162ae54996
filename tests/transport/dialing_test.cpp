// Dialing on both transports against a scripted PPP controller: the option
// sequence and its bytes, refusals, the reference a dial keeps, the requests
// that follow, and the DNS servers of the call.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "dial/scripted_controller.h"
#include "kovra/dialing.h"
#include "kovra/hostfw.h"
#include "kovra/ppp_client.h"
#include "kovra/serial_manager.h"
#include "kovra/serial_port.h"
#include "kovra/usb_devices.h"
#include "netsettings/sc_preferences_tools.h"
#include "platform/registry.h"
#include "platform/registry_memory.h"

namespace kovra {

struct SerialManagerTestPeer {
  static void setModemPath(SerialManager& m, const std::string& path) {
    m.bsdModemName_ = std::make_unique<std::string>(path);
  }
};

}  // namespace kovra

namespace {

using kovra::Value;
using kovra::test::ControllerReply;
using kovra::test::ControllerRequest;
using kovra::test::ScriptedController;
using kovra::test::u32Bytes;
using kovra::test::Sent;
using kovra::test::kConnect;
using kovra::test::option;
using Texts = std::vector<std::string>;

constexpr const char* kModemPath = "/dev/cu.KVRUSBModem_7";
constexpr const char* kNdisName = "en4";
constexpr const char* kModemService = "svc-modem-0001";
constexpr const char* kNdisService = "svc-ndis-0002";
constexpr const char* kScript = "/etc/ppp/peers/KVR USB MODEM";
constexpr const char* kPassword = "pw-Zq81-secret";
constexpr uint16_t kHasServiceID = 0x8000;
constexpr uint32_t kNoServiceLink = 0xFFFFFFFF;
constexpr uint32_t kAllAlerts = 0xFFFFFFFF;

std::vector<Sent> sentBy(const std::vector<ControllerRequest>& requests) {
  std::vector<Sent> out;
  for (const auto& r : requests) {
    if (r.code == PPP_SETOPTION) {
      out.push_back({r.code, r.option(), r.value()});
    } else {
      out.push_back({r.code, 0, r.data});
    }
  }
  return out;
}

// The network settings as a test has them: interface names with a network
// service, and every lookup and change asked for.
class FakeNetworkSettings : public kovra::SCPreferencesTools {
 public:
  std::map<std::string, std::string> services;
  Texts lookups;
  Texts changes;  // "set ID dns,dns" or "restore ID"

  void reset() {
    services.clear();
    lookups.clear();
    changes.clear();
  }

  std::optional<std::string> getServiceIDOfBSDName(const std::string& name) override {
    lookups.push_back(name);
    const auto it = services.find(name);
    if (it == services.end()) return std::nullopt;
    return it->second;
  }
  void setNetworkServiceId(const std::string& serviceId, const std::vector<std::string>& dns) override {
    std::string joined;
    for (const auto& d : dns) joined += (joined.empty() ? "" : ",") + d;
    changes.push_back("set " + serviceId + " " + joined);
  }
  void restoreDnsForNetworkService(const std::string& serviceId) override {
    changes.push_back("restore " + serviceId);
  }
};

// A supported modem whose modem port is kModemPath and which has a network
// interface of its own.
kovra::UsbDeviceSpec modemDevice() {
  kovra::UsbDeviceSpec usb;
  usb.vendor = sMatchingNumbers[0][0];
  usb.product = sMatchingNumbers[0][1];
  usb.locationId = 0x14200000;
  usb.serialPorts = {{kModemPath, Value(), -1}, {"/dev/cu.KVRUSBATPort_7", Value(), -1}};
  usb.ethernet = {{kNdisName, Value()}};
  return usb;
}

// How each transport comes to know its modem port, and how it differs.
struct ManagerDialer {
  using Transport = kovra::SerialManager;
  static void knowModemPort(Transport& t, kovra::MemoryRegistry&) {
    kovra::SerialManagerTestPeer::setModemPath(t, kModemPath);
  }
  static Texts dialLog(const Texts& serviceLine) {
    Texts lines = serviceLine;
    lines.push_back(std::string("BSDModem: ") + kModemPath);
    return lines;
  }
};
struct PortDialer {
  using Transport = kovra::SerialPort;
  static void knowModemPort(Transport&, kovra::MemoryRegistry& reg) { reg.addUsbDevice(modemDevice()); }
  static Texts dialLog(const Texts& serviceLine) { return serviceLine; }
};

class DialingBase : public ::testing::Test {
 protected:
  void SetUp() override {
    kovra::useRegistry(reg_);
    kovra::SCPreferencesTools::useSCPreferencesTools(&network_);
    kovra::setSystemLogSink([this](const std::string& line) { logs_.push_back(line); });
    settings(Value::object());
  }
  void TearDown() override {
    kovra::setSystemLogSink({});
    kovra::SCPreferencesTools::useSCPreferencesTools(nullptr);
    kovra::ConfigManager::sharedConfigManager()->setSettings(Value::object());
    kovra::useRegistry(nullptr);
  }
  // The test's settings, pointing the client at the scripted controller.
  void settings(Value modules) {
    modules["PPP"] = controller_.settingsModule();
    kovra::ConfigManager::sharedConfigManager()->setSettings(std::move(modules));
  }
  // Settings of a dial that sends every option.
  static Value fullSettings() {
    return {{"TelNumber", "*99#"}, {"UserName", "web"},      {"Password", kPassword},
            {"pppFlag", 2},        {"disableAlertWindow", 0}, {"mtuSize", 1400}};
  }
  static std::vector<Sent> fullSequence() {
    return {option(PPP_OPT_DEV_NAME, kModemPath), option(PPP_OPT_REMOTEADDR, "*99#"),
            option(PPP_OPT_AUTH_NAME, "web"),     option(PPP_OPT_AUTH_PASSWD, kPassword),
            option(PPP_OPT_AUTH_PROTO, 2),        option(PPP_OPT_ALERTENABLE, kAllAlerts),
            option(PPP_OPT_LCP_MTU, 1400),        option(PPP_OPT_CONN_SCRIPT, kScript),
            kConnect};
  }
  std::vector<Sent> sent() const { return sentBy(controller_.requests()); }
  bool anyLogHas(const std::string& text) const {
    for (const auto& line : logs_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Declared first so that it outlives the transports.
  ScriptedController controller_;
  std::shared_ptr<kovra::MemoryRegistry> reg_ = std::make_shared<kovra::MemoryRegistry>();
  FakeNetworkSettings network_;
  Texts logs_;
};

template <typename Dialer>
class Dialing : public DialingBase {
 protected:
  void SetUp() override {
    DialingBase::SetUp();
    network_.services[kModemPath] = kModemService;
    Dialer::knowModemPort(transport_, *reg_);
  }
  int dialWith(const Value& dialSettings, const std::string& script = kScript) {
    transport_.PPPInit(script, dialSettings);
    return transport_.createPppConnect();
  }
  typename Dialer::Transport transport_;
};

using Dialers = ::testing::Types<ManagerDialer, PortDialer>;
class DialerNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, ManagerDialer> ? "SerialManager" : "SerialPort";
  }
};
TYPED_TEST_SUITE(Dialing, Dialers, DialerNames);

TYPED_TEST(Dialing, SendsEveryOptionInOrderWithTheServiceIdentifier) {
  ASSERT_EQ(this->dialWith(this->fullSettings()), 0);
  EXPECT_EQ(this->sent(), this->fullSequence());
  for (const auto& r : this->controller_.requests()) {
    EXPECT_EQ(r.flags, kHasServiceID);
    EXPECT_EQ(r.serviceID, kModemService);
    EXPECT_EQ(r.connection, 0u) << "one reference for the whole dial";
  }
  EXPECT_EQ(this->network_.lookups, Texts{kModemPath});
  EXPECT_EQ(this->logs_, TypeParam::dialLog({std::string("ServiceID: ") + kModemService}));
  EXPECT_FALSE(this->anyLogHas(kPassword));
  EXPECT_FALSE(this->controller_.closedNow(0)) << "the reference stays open for the requests that follow";
}

TYPED_TEST(Dialing, GoesWithoutAnIdentifierWhenThePortHasNoNetworkService) {
  this->network_.services.clear();
  ASSERT_EQ(this->dialWith(this->fullSettings()), 0);
  EXPECT_EQ(this->sent(), this->fullSequence());
  for (const auto& r : this->controller_.requests()) {
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.link, kNoServiceLink);
    EXPECT_EQ(r.serviceID, std::nullopt);
  }
  EXPECT_EQ(this->logs_, TypeParam::dialLog({}));
}

// Each case changes the full settings and says how the options after the
// password read then.
TYPED_TEST(Dialing, ReadsTheOptionalSettings) {
  struct Case {
    const char* what;
    Value changes;  // null values remove the key
    std::vector<Sent> tail;
  };
  const auto script = option(PPP_OPT_CONN_SCRIPT, kScript);
  const Case cases[] = {
      {"mtu 0: no MTU option", {{"mtuSize", 0}},
       {option(PPP_OPT_AUTH_PROTO, 2), option(PPP_OPT_ALERTENABLE, kAllAlerts), script}},
      {"mtu absent: no MTU option", {{"mtuSize", nullptr}},
       {option(PPP_OPT_AUTH_PROTO, 2), option(PPP_OPT_ALERTENABLE, kAllAlerts), script}},
      {"mtu as a numeric text", {{"mtuSize", "1500"}},
       {option(PPP_OPT_AUTH_PROTO, 2), option(PPP_OPT_ALERTENABLE, kAllAlerts), option(PPP_OPT_LCP_MTU, 1500),
        script}},
      {"mtu as other text reads 0", {{"mtuSize", "large"}},
       {option(PPP_OPT_AUTH_PROTO, 2), option(PPP_OPT_ALERTENABLE, kAllAlerts), script}},
      {"alerts off", {{"disableAlertWindow", 1}},
       {option(PPP_OPT_AUTH_PROTO, 2), option(PPP_OPT_ALERTENABLE, 0), option(PPP_OPT_LCP_MTU, 1400), script}},
      {"alerts off as true", {{"disableAlertWindow", true}},
       {option(PPP_OPT_AUTH_PROTO, 2), option(PPP_OPT_ALERTENABLE, 0), option(PPP_OPT_LCP_MTU, 1400), script}},
      {"alerts setting absent: all alerts", {{"disableAlertWindow", nullptr}},
       {option(PPP_OPT_AUTH_PROTO, 2), option(PPP_OPT_ALERTENABLE, kAllAlerts), option(PPP_OPT_LCP_MTU, 1400),
        script}},
      {"protocol absent: 0", {{"pppFlag", nullptr}},
       {option(PPP_OPT_AUTH_PROTO, 0), option(PPP_OPT_ALERTENABLE, kAllAlerts), option(PPP_OPT_LCP_MTU, 1400),
        script}},
  };
  for (const auto& c : cases) {
    Value s = this->fullSettings();
    for (const auto& [key, value] : c.changes.items()) {
      if (value.is_null()) {
        s.erase(key);
      } else {
        s[key] = value;
      }
    }
    this->controller_.clearRequests();
    ASSERT_EQ(this->dialWith(s), 0) << c.what;
    const std::vector<Sent> full = this->fullSequence();
    std::vector<Sent> expected(full.begin(), full.begin() + 4);
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    expected.push_back(kConnect);
    EXPECT_EQ(this->sent(), expected) << c.what;
  }
}

// Missing texts, and values that are not texts, go as empty ones.
TYPED_TEST(Dialing, SendsMissingTextsEmpty) {
  ASSERT_EQ(this->dialWith({{"TelNumber", 99}, {"Password", Value::array()}}), 0);
  const std::vector<Sent> expected = {
      option(PPP_OPT_DEV_NAME, kModemPath), option(PPP_OPT_REMOTEADDR, ""),       option(PPP_OPT_AUTH_NAME, ""),
      option(PPP_OPT_AUTH_PASSWD, ""),      option(PPP_OPT_AUTH_PROTO, 0),        option(PPP_OPT_ALERTENABLE, kAllAlerts),
      option(PPP_OPT_CONN_SCRIPT, kScript), kConnect};
  EXPECT_EQ(this->sent(), expected);
}

TYPED_TEST(Dialing, ARefusalEndsTheSequenceWithItsResult) {
  this->controller_.answer([](const ControllerRequest& r) {
    return ControllerReply{r.code == PPP_SETOPTION && r.option() == PPP_OPT_AUTH_NAME ? 22u : 0u, ""};
  });
  EXPECT_EQ(this->dialWith(this->fullSettings()), 22);
  const std::vector<Sent> expected = {option(PPP_OPT_DEV_NAME, kModemPath), option(PPP_OPT_REMOTEADDR, "*99#"),
                                      option(PPP_OPT_AUTH_NAME, "web")};
  EXPECT_EQ(this->sent(), expected);

  // Nothing is undone: the reference stays, and a hang-up goes on it.
  this->controller_.clearRequests();
  EXPECT_EQ(this->transport_.disPppConnect(), 0);
  ASSERT_EQ(this->controller_.requests().size(), 1u);
  EXPECT_EQ(this->controller_.requests()[0].code, PPP_DISCONNECT);
  EXPECT_EQ(this->controller_.requests()[0].connection, 0u);
}

TYPED_TEST(Dialing, ReturnsARefusedConnectRequest) {
  this->controller_.answer([](const ControllerRequest& r) { return ControllerReply{r.code == PPP_CONNECT ? 19u : 0u, ""}; });
  EXPECT_EQ(this->dialWith(this->fullSettings()), 19);
  EXPECT_EQ(this->sent(), this->fullSequence());
}

// A second dial closes the reference of the first, so repeated dials leak
// no descriptor, and the requests that follow go on the new one.
TYPED_TEST(Dialing, ASecondDialClosesTheFirstReference) {
  ASSERT_EQ(this->dialWith(this->fullSettings()), 0);
  ASSERT_EQ(this->transport_.createPppConnect(), 0);
  EXPECT_EQ(this->controller_.accepted(), 2u);
  EXPECT_TRUE(this->controller_.closedByClient(0));
  EXPECT_FALSE(this->controller_.closedNow(1));

  this->controller_.clearRequests();
  EXPECT_EQ(this->transport_.disPppConnect(), 0);
  ASSERT_EQ(this->controller_.requests().size(), 1u);
  EXPECT_EQ(this->controller_.requests()[0].connection, 1u);
}

// A controller that cannot be reached: its error number, and the reference
// of the earlier dial is gone with nothing in its place.
TYPED_TEST(Dialing, ReturnsTheErrorOfAControllerThatCannotBeReached) {
  ASSERT_EQ(this->dialWith(this->fullSettings()), 0);
  kovra::ConfigManager::sharedConfigManager()->setSettings(
      {{"PPP", {{"ControllerSocket", this->controller_.socketPath() + ".absent"}}}});
  EXPECT_EQ(this->transport_.createPppConnect(), ENOENT);
  EXPECT_TRUE(this->controller_.closedByClient(0));

  this->settings(Value::object());
  this->controller_.clearRequests();
  EXPECT_EQ(this->transport_.disPppConnect(), -1);
  EXPECT_EQ(this->controller_.accepted(), 1u);
  EXPECT_TRUE(this->controller_.requests().empty());
}

TYPED_TEST(Dialing, RequestsBeforeTheFirstDialSendNothing) {
  ppp_status* status = reinterpret_cast<ppp_status*>(this);  // must stay as preset
  void* value = this;
  uint32_t length = 77;
  EXPECT_EQ(this->transport_.disPppConnect(), -1);
  EXPECT_EQ(this->transport_.getPppConnectStatus(&status), -1);
  EXPECT_EQ(this->transport_.getPppOption(&value, &length), -1);
  EXPECT_EQ(status, reinterpret_cast<ppp_status*>(this));
  EXPECT_EQ(value, this);
  EXPECT_EQ(length, 77u);
  EXPECT_EQ(this->controller_.accepted(), 0u);
  EXPECT_TRUE(this->logs_.empty());
}

TYPED_TEST(Dialing, RequestsAfterADialUseItsReferenceAndIdentifier) {
  ASSERT_EQ(this->dialWith(this->fullSettings()), 0);
  ppp_status record{};
  record.phase = PPP_PHASE_RUNNING;
  record.inBytes = 4242;
  const std::string address("\x0a\x40\x00\x07", 4);
  this->controller_.answer([&](const ControllerRequest& r) {
    if (r.code == PPP_STATUS) return ControllerReply{0, std::string(reinterpret_cast<const char*>(&record), sizeof record)};
    if (r.code == PPP_GETOPTION) return ControllerReply{0, u32Bytes(PPP_OPT_IPCP_LOCALADDR) + address};
    if (r.code == PPP_DISCONNECT) return ControllerReply{5, ""};
    return ControllerReply{};
  });
  this->controller_.clearRequests();

  EXPECT_EQ(this->transport_.disPppConnect(), 5);
  ppp_status* status = nullptr;
  ASSERT_EQ(this->transport_.getPppConnectStatus(&status), 0);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->phase, static_cast<uint32_t>(PPP_PHASE_RUNNING));
  EXPECT_EQ(status->inBytes, 4242u);
  std::free(status);
  void* value = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(this->transport_.getPppOption(&value, &length), 0);
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(std::string(static_cast<const char*>(value), length), address);
  std::free(value);

  const std::vector<Sent> expected = {{PPP_DISCONNECT, 0, ""},
                                      {PPP_STATUS, 0, ""},
                                      {PPP_GETOPTION, 0, u32Bytes(PPP_OPT_IPCP_LOCALADDR)}};
  EXPECT_EQ(this->sent(), expected);
  for (const auto& r : this->controller_.requests()) {
    EXPECT_EQ(r.serviceID, kModemService);
    EXPECT_EQ(r.connection, 0u);
  }
}

// A text too long for its area refuses the dial before anything is sent,
// names the setting and never shows its value; the last dial's reference
// and identifier stay. 255 bytes fit and go whole.
TYPED_TEST(Dialing, RefusesATextTooLongForItsArea) {
  const std::string tooLong = std::string(kPassword) + std::string(256 - std::strlen(kPassword), 'z');
  const std::string fits(255, 'p');
  for (const char* key : {"TelNumber", "UserName", "Password"}) {
    ASSERT_EQ(this->dialWith(this->fullSettings()), 0) << key;
    const size_t current = this->controller_.accepted() - 1;
    this->logs_.clear();
    this->controller_.clearRequests();
    Value s = this->fullSettings();
    s[key] = tooLong;
    EXPECT_EQ(this->dialWith(s), -1) << key;
    EXPECT_TRUE(this->controller_.requests().empty()) << key;
    EXPECT_EQ(this->controller_.accepted(), current + 1) << key;
    ASSERT_EQ(this->logs_.size(), 1u) << key;
    EXPECT_NE(this->logs_[0].find(key), std::string::npos) << this->logs_[0];
    EXPECT_FALSE(this->anyLogHas(kPassword)) << key;

    EXPECT_EQ(this->transport_.disPppConnect(), 0);
    ASSERT_EQ(this->controller_.requests().size(), 1u);
    EXPECT_EQ(this->controller_.requests()[0].connection, current) << key;
    EXPECT_EQ(this->controller_.requests()[0].serviceID, kModemService) << key;

    s[key] = fits;
    this->controller_.clearRequests();
    ASSERT_EQ(this->dialWith(s), 0) << key;
    bool found = false;
    for (const auto& one : this->sent()) found = found || one.value == fits;
    EXPECT_TRUE(found) << key << ": 255 bytes go whole";
  }
}

// The settings and the script path are copies: what the host changes
// afterwards does not reach the dial, and storing them sends nothing.
TYPED_TEST(Dialing, KeepsCopiesOfTheSettings) {
  Value s = this->fullSettings();
  std::string script = kScript;
  this->transport_.PPPInit(script, s);
  EXPECT_EQ(this->controller_.accepted(), 0u);
  s["TelNumber"] = "*98#";
  script = "/elsewhere";
  ASSERT_EQ(this->transport_.createPppConnect(), 0);
  EXPECT_EQ(this->sent(), this->fullSequence());
}

// Without a modem port SerialManager refuses before anything else happens.
TEST_F(DialingBase, SerialManagerWithoutAModemPortRefuses) {
  kovra::SerialManager manager;
  manager.PPPInit(kScript, fullSettings());
  EXPECT_EQ(manager.createPppConnect(), -1);
  EXPECT_EQ(logs_, Texts{"BSDModem is NULL"});
  EXPECT_EQ(controller_.accepted(), 0u);
  EXPECT_TRUE(network_.lookups.empty());
}

// A transport that goes closes the reference of its last dial: nothing
// could reach it any more.
TEST_F(DialingBase, ATransportThatGoesClosesItsReference) {
  network_.services[kModemPath] = kModemService;
  reg_->addUsbDevice(modemDevice());
  {
    kovra::SerialManager manager;
    kovra::SerialManagerTestPeer::setModemPath(manager, kModemPath);
    manager.PPPInit(kScript, fullSettings());
    ASSERT_EQ(manager.createPppConnect(), 0);
    EXPECT_FALSE(controller_.closedNow(0));
  }
  EXPECT_TRUE(controller_.closedByClient(0));
  {
    kovra::SerialPort port;
    port.PPPInit(kScript, fullSettings());
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(port.createPppConnect(), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(controller_.closedNow(1));
  }
  EXPECT_TRUE(controller_.closedByClient(1));
}

// SerialPort looks its port up at every dial; without one it dials with an
// empty device name.
TEST_F(DialingBase, SerialPortWithoutAModemPortDialsAnEmptyDevice) {
  kovra::SerialPort port;
  port.PPPInit(kScript, fullSettings());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(port.createPppConnect(), 0);
  ::testing::internal::GetCapturedStdout();
  std::vector<Sent> expected = fullSequence();
  expected[0] = option(PPP_OPT_DEV_NAME, "");
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(network_.lookups, Texts{""});
}

// SerialPort takes a leading ~ as the home folder; SerialManager sends the
// path as it was given.
TEST_F(DialingBase, OnlySerialPortExpandsTheHomeFolder) {
  const char* saved = std::getenv("HOME");
  const std::string oldHome = saved ? saved : "";
  setenv("HOME", "/home/dialer", 1);
  kovra::SerialPort port;
  reg_->addUsbDevice(modemDevice());
  port.PPPInit("~/ppp/KVR USB MODEM", fullSettings());
  kovra::SerialManager manager;
  kovra::SerialManagerTestPeer::setModemPath(manager, kModemPath);
  manager.PPPInit("~/ppp/KVR USB MODEM", fullSettings());
  if (saved) {
    setenv("HOME", oldHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }

  ::testing::internal::CaptureStdout();
  ASSERT_EQ(port.createPppConnect(), 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(manager.createPppConnect(), 0);
  Texts scripts;
  for (const auto& s : sent()) {
    if (s.option == PPP_OPT_CONN_SCRIPT) scripts.push_back(s.value);
  }
  EXPECT_EQ(scripts, (Texts{"/home/dialer/ppp/KVR USB MODEM", "~/ppp/KVR USB MODEM"}));
}

const std::vector<std::string> kDns = {"2001:db8::53", "2001:db8::54"};
const std::string kSetModemDns = std::string("set ") + kModemService + " 2001:db8::53,2001:db8::54";
const std::string kRestoreModemDns = std::string("restore ") + kModemService;

TEST_F(DialingBase, SerialManagerChangesTheDnsOfIpv6Calls) {
  struct Case {
    const char* what;
    bool modemPort;
    bool service;
    Value pdpType;  // null: absent
    int restore;
    Texts changes;
  };
  const Case cases[] = {
      {"IPv4", true, true, 0, 0, {}},
      {"type 1", true, true, 1, 0, {}},
      {"type absent", true, true, Value(), 0, {}},
      {"IPv6, override", true, true, 2, 0, {kSetModemDns}},
      {"IPv4v6, override", true, true, 3, 0, {kSetModemDns}},
      {"IPv4v6, restore", true, true, 3, 1, {kRestoreModemDns}},
      {"IPv4v6 as a text", true, true, "3", 5, {kRestoreModemDns}},
      {"no network service", true, false, 3, 0, {}},
      {"no modem port", false, true, 3, 0, {}},
  };
  for (const auto& c : cases) {
    network_.reset();
    if (c.service) network_.services[kModemPath] = kModemService;
    kovra::SerialManager manager;
    if (c.modemPort) kovra::SerialManagerTestPeer::setModemPath(manager, kModemPath);
    Value s = fullSettings();
    if (!c.pdpType.is_null()) s["pdpType"] = c.pdpType;
    manager.PPPInit(kScript, s);
    manager.setOrRestorePPPConnectDNS(c.restore, kDns);
    EXPECT_EQ(network_.changes, c.changes) << c.what;
    if (!c.modemPort) {
      EXPECT_TRUE(network_.lookups.empty()) << c.what;
    }
  }
  EXPECT_EQ(controller_.accepted(), 0u);
}

TEST_F(DialingBase, SerialPortChangesTheDnsOfTheInterfaceConnectTypeNames) {
  struct Case {
    const char* what;
    Value connectType;  // null: module absent
    int pdpType;
    int restore;
    Texts lookups;
    Texts changes;
  };
  const std::string setNdis = std::string("set ") + kNdisService + " 2001:db8::53,2001:db8::54";
  const Case cases[] = {
      {"module absent: the modem port", Value(), 3, 0, {kModemPath}, {kSetModemDns}},
      {"modem port, restore", 0, 2, 1, {kModemPath}, {kRestoreModemDns}},
      {"modem port, IPv4: looked up, not changed", 0, 0, 0, {kModemPath}, {}},
      {"network interface", 1, 3, 0, {kNdisName}, {setNdis}},
      {"network interface as a text", "1", 2, 0, {kNdisName}, {setNdis}},
      {"another type: no interface", 2, 3, 0, {}, {}},
  };
  reg_->addUsbDevice(modemDevice());
  for (const auto& c : cases) {
    network_.reset();
    network_.services = {{kModemPath, kModemService}, {kNdisName, kNdisService}};
    settings(c.connectType.is_null() ? Value::object() : Value{{"ConnectType", c.connectType}});
    kovra::SerialPort port;
    Value s = fullSettings();
    s["pdpType"] = c.pdpType;
    port.PPPInit(kScript, s);
    ::testing::internal::CaptureStdout();
    port.setOrRestorePPPConnectDNS(c.restore, kDns);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(network_.lookups, c.lookups) << c.what;
    EXPECT_EQ(network_.changes, c.changes) << c.what;
  }

  network_.reset();
  settings({{"ConnectType", 1}});
  kovra::SerialPort port;
  port.PPPInit(kScript, {{"pdpType", 3}});
  port.setOrRestorePPPConnectDNS(0, kDns);
  EXPECT_EQ(network_.lookups, Texts{kNdisName});
  EXPECT_TRUE(network_.changes.empty()) << "no network service: nothing changes";
}

TEST(ConnectScripts, PairWithTheModemPortNames) {
  const struct {
    const char* path;
    const char* script;
  } cases[] = {
      {"/dev/cu.KVRUSBModem_1234", "KVR USB MODEM"},
      {"/dev/cu.MEROUSBModem_1234", "MERO USB MODEM"},
      {"/some/where/cu.MEROUSBModem_1", "MERO USB MODEM"},
      {"/dev/cu.usbmodem1234", nullptr},
      {"/dev/cu.KVRUSBATPort_1", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const char* got = my_connectscript(c.path);
    EXPECT_STREQ(got, c.script) << (c.path ? c.path : "null");
  }
  const Texts names(connectScripts, connectScripts + 4);
  EXPECT_EQ(names, (Texts{"KVR USB MODEM", "MERO USB MODEM", "HSPA USB MODEM", "USB MODEM"}));
  EXPECT_EQ(connectScripts[4], nullptr);
}

}  // namespace
