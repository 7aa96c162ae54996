#include "netsettings/sc_preferences_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dynamic_store_memory.h"
#include "platform/notification_center.h"
#include "platform/preferences_json.h"
#include "platform/preferences_memory.h"
#include "platform/registry_memory.h"

namespace kovra {
struct SCPreferencesToolsTestPeer {
  static bool handleOpen(const SCPreferencesTools& tools) { return tools.prefsRef_ != nullptr; }
  static const std::vector<std::string>& dnsSet(const SCPreferencesTools& tools) { return tools.dnsSet_; }
};
}  // namespace kovra

namespace {

using namespace kovra;
using Peer = SCPreferencesToolsTestPeer;
using Texts = std::vector<std::string>;
using Maybe = std::optional<std::string>;

// One network service of the test's preferences.
struct Service {
  std::string id;
  Value deviceName;       // null: no interface entity
  Value dns = Value();    // null: no DNS entity
  bool linked = true;     // false: the set holds the definition itself, not a link
};

// Preferences whose current set "/Sets/default" orders the services as
// `order` (null: no order at all).
Value document(const std::vector<Service>& services, Value order) {
  Value doc = Value::object();
  doc[kSCPrefCurrentSet] = "/Sets/default";
  Value& network = doc["Sets"]["default"][kSCCompNetwork];
  network[kSCCompGlobal][kSCEntNetIPv4] = Value::object();
  if (!order.is_null()) network[kSCCompGlobal][kSCEntNetIPv4][kSCPropNetServiceOrder] = order;
  network[kSCCompService] = Value::object();
  for (const auto& s : services) {
    Value definition = Value::object();
    if (!s.deviceName.is_null()) definition[kSCEntNetInterface][kSCPropNetInterfaceDeviceName] = s.deviceName;
    if (!s.dns.is_null()) definition[kSCEntNetDNS] = s.dns;
    doc[kSCPrefNetworkServices][s.id] = definition;
    network[kSCCompService][s.id] =
        s.linked ? Value{{kPreferencesLinkKey, "/" + std::string(kSCPrefNetworkServices) + "/" + s.id}} : definition;
  }
  return doc;
}

Value servers(const Texts& addresses) { return Value{{kSCPropNetNetInfoServerAddresses, addresses}}; }

class SCPreferencesToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    usePreferences(prefs_);
    useDynamicStore(store_);
    useNotificationCenter(center_);
    useRegistry(registry_);
  }
  void TearDown() override {
    // Whatever a test called, no lookup leaves a handle open.
    EXPECT_FALSE(Peer::handleOpen(tools_));
    EXPECT_EQ(prefs_->openHandles(), 0);
    EXPECT_EQ(store_->openConnections(), 0);
    useRegistry(nullptr);
    useNotificationCenter(nullptr);
    useDynamicStore(nullptr);
    usePreferences(nullptr);
  }

  // The server lists posted, in order, each checked for its name, object
  // and the service it names.
  std::vector<Value> posts(const std::string& serviceId) {
    std::vector<Value> dns;
    for (const auto& p : center_->posted()) {
      EXPECT_EQ(p.name, "DNSSetting");
      EXPECT_EQ(p.object, "Kovrapanel");
      EXPECT_EQ(p.userInfo.size(), 2u) << p.userInfo.dump();
      EXPECT_EQ(p.userInfo.value("ServiceID", ""), serviceId);
      dns.push_back(p.userInfo.value("DNS", Value()));
    }
    return dns;
  }

  std::shared_ptr<MemoryPreferences> prefs_ = std::make_shared<MemoryPreferences>();
  std::shared_ptr<MemoryDynamicStore> store_ = std::make_shared<MemoryDynamicStore>();
  std::shared_ptr<MemoryNotificationCenter> center_ = std::make_shared<MemoryNotificationCenter>();
  std::shared_ptr<MemoryRegistry> registry_ = std::make_shared<MemoryRegistry>();
  SCPreferencesTools tools_;
};

TEST_F(SCPreferencesToolsTest, ResolveBSDName) {
  struct Case {
    Maybe name, resolved;
  };
  const Case cases[] = {
      {"/dev/cu.abc", "abc"},
      {"en0", "en0"},
      {"/dev/tty.abc", "/dev/tty.abc"},
      {"/dev/cu.", ""},
      {"/dev/cu", "/dev/cu"},
      {"/run/kovra/dev/cu.KVRUSBModem_0", "/run/kovra/dev/cu.KVRUSBModem_0"},
      {"", ""},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tools_.resolveBSDName(c.name), c.resolved) << c.name.value_or("(none)");
  }
}

TEST_F(SCPreferencesToolsTest, FindsTheServiceOfAPortOrInterface) {
  prefs_->setDocument(document(
      {
          {"wired", "en2"},
          {"zeta", "en5"},
          {"alpha", "bridge-en5"},
          {"modem", "KVRUSBModem_7"},
          {"usb", "ttyUSB2"},
          {"fullpath", "/dev/ttyACM0"},
          {"inline", "ttyS9", Value(), false},
          {"bare", Value()},
          {"numbered", 7},
      },
      Value{"ghost", "wired", "bare", "numbered", "inline", "zeta", "alpha", "modem", "usb", "fullpath", 42}));
  struct Case {
    const char* what;
    std::string name;
    Maybe service;
  };
  const Case cases[] = {
      {"a modem port path", "/dev/cu.KVRUSBModem_7", "modem"},
      {"the port's interface name", "KVRUSBModem_7", "modem"},
      {"a part of a device name", "Modem_7", "modem"},
      {"an interface name", "en2", "wired"},
      {"two matches: the earlier in service order", "en5", "zeta"},
      {"a Linux device path stands for its node name", "/dev/ttyUSB2", "usb"},
      {"preferences holding the whole path", "/dev/ttyACM0", "fullpath"},
      {"the node name in a whole path", "ttyACM0", "fullpath"},
      {"a set entry that is not a link is passed over", "ttyS9", std::nullopt},
      {"a port no service has", "/dev/cu.KVRUSBModem_8", std::nullopt},
      {"nothing left after the prefix", "/dev/cu.", std::nullopt},
      {"an empty name matches nothing", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tools_.getServiceIDOfBSDName(c.name), c.service) << c.what;
    EXPECT_FALSE(Peer::handleOpen(tools_)) << c.what;
  }
  EXPECT_EQ(prefs_->openedNames().front(), "SCPreferencesTools");
}

TEST_F(SCPreferencesToolsTest, NoServiceWithoutAnOrderOrASet) {
  const std::vector<Service> modem = {{"modem", "KVRUSBModem_7"}};
  Value noSet = document(modem, Value{"modem"});
  noSet.erase(kSCPrefCurrentSet);
  Value setIsALink = document(modem, Value{"modem"});
  setIsALink[kSCPrefCurrentSet] = Value{{kPreferencesLinkKey, "/Sets/default"}};
  struct Case {
    const char* what;
    Value doc;
  };
  const Case cases[] = {
      {"no service order", document(modem, Value())},
      {"a service order that is not a list", document(modem, "modem")},
      {"an empty service order", document(modem, Value::array())},
      {"no current set", noSet},
      {"a current set that is not a path", setIsALink},
      {"empty preferences", Value::object()},
  };
  for (const auto& c : cases) {
    prefs_->setDocument(c.doc);
    EXPECT_EQ(tools_.getServiceIDOfBSDName("/dev/cu.KVRUSBModem_7"), std::nullopt) << c.what;
    EXPECT_FALSE(Peer::handleOpen(tools_)) << c.what;
    EXPECT_EQ(prefs_->openHandles(), 0) << c.what;
  }

  prefs_->setDocument(document(modem, Value{"modem"}));
  prefs_->failNextOpen();
  EXPECT_EQ(tools_.getServiceIDOfBSDName("/dev/cu.KVRUSBModem_7"), std::nullopt) << "unreadable preferences";
  EXPECT_EQ(tools_.getServiceIDOfBSDName("/dev/cu.KVRUSBModem_7"), "modem");
}

TEST_F(SCPreferencesToolsTest, LookupsOnTheOpenHandleOnly) {
  prefs_->setDocument(document({{"modem", "KVRUSBModem_7"}}, Value{"modem"}));
  EXPECT_EQ(tools_.servicesOrder("/Sets/default"), std::nullopt) << "no handle open";
  EXPECT_EQ(tools_.getBSDNameOfService("modem", "/Sets/default"), std::nullopt) << "no handle open";
  ASSERT_TRUE(tools_.SCOpen());
  EXPECT_TRUE(Peer::handleOpen(tools_));
  EXPECT_EQ(tools_.servicesOrder("/Sets/default"), Texts{"modem"});
  EXPECT_EQ(tools_.getBSDNameOfService("modem", "/Sets/default"), "KVRUSBModem_7");
  EXPECT_EQ(tools_.getBSDNameOfService("modem", "/Sets/other"), std::nullopt);
  tools_.SCClose();
}

TEST_F(SCPreferencesToolsTest, OverrideThenRestore) {
  const Value configured = {{"ServerAddresses", {"192.0.2.1"}}, {"SearchDomains", {"example.net"}}};
  prefs_->setDocument(document({{"modem", "KVRUSBModem_7", configured}}, Value{"modem"}));

  tools_.setNetworkServiceId("modem", {"192.0.2.53"});
  EXPECT_EQ(Peer::dnsSet(tools_), Texts{"192.0.2.53"});

  // The listener applied the override.
  Value applied = configured;
  applied["ServerAddresses"] = {"192.0.2.1", "192.0.2.53"};
  prefs_->setDocument(document({{"modem", "KVRUSBModem_7", applied}}, Value{"modem"}));
  tools_.restoreDnsForNetworkService("modem");
  EXPECT_EQ(Peer::dnsSet(tools_), Texts{"192.0.2.53"}) << "the restore keeps the override's addresses";

  Value restored = configured;
  EXPECT_EQ(posts("modem"), (std::vector<Value>{applied, restored}))
      << "other entries of the DNS entity are carried along";
}

TEST_F(SCPreferencesToolsTest, RestoreRemovesEveryOccurrenceAndOnlyThose) {
  prefs_->setDocument(document({{"modem", "KVRUSBModem_7", servers({"192.0.2.1"})}}, Value{"modem"}));
  tools_.setNetworkServiceId("modem", {"192.0.2.53", "2001:db8::53"});
  center_ = std::make_shared<MemoryNotificationCenter>();
  useNotificationCenter(center_);

  Value doubled = servers({"192.0.2.53", "192.0.2.1", "2001:db8::53", "192.0.2.53", "192.0.2.54"});
  doubled["ServerAddresses"].push_back(53);  // not a text: never one of the override's
  prefs_->setDocument(document({{"modem", "KVRUSBModem_7", doubled}}, Value{"modem"}));
  tools_.restoreDnsForNetworkService("modem");
  Value expected = servers({"192.0.2.1", "192.0.2.54"});
  expected["ServerAddresses"].push_back(53);
  EXPECT_EQ(posts("modem"), std::vector<Value>{expected});
}

TEST_F(SCPreferencesToolsTest, ADnsEntityWithoutServerList) {
  const Value entity = {{"SearchDomains", {"example.net"}}};
  prefs_->setDocument(document({{"modem", "KVRUSBModem_7", entity}}, Value{"modem"}));
  tools_.setNetworkServiceId("modem", {"192.0.2.53"});
  Value expected = entity;
  expected["ServerAddresses"] = {"192.0.2.53"};
  EXPECT_EQ(posts("modem"), std::vector<Value>{expected}) << "the override's addresses alone";

  tools_.restoreDnsForNetworkService("modem");
  EXPECT_EQ(center_->posted().size(), 1u) << "no server list: nothing to restore";
}

TEST_F(SCPreferencesToolsTest, NoDnsEntityNoPosts) {
  struct Case {
    const char* what;
    Value doc;
  };
  const Case cases[] = {
      {"no DNS entity", document({{"modem", "KVRUSBModem_7"}}, Value{"modem"})},
      {"a DNS entity that is not a dictionary", document({{"modem", "KVRUSBModem_7", Value{"192.0.2.1"}}}, Value{"modem"})},
      {"no such service", document({{"wired", "en0", servers({"192.0.2.1"})}}, Value{"wired"})},
  };
  for (const auto& c : cases) {
    prefs_->setDocument(c.doc);
    tools_.setNetworkServiceId("modem", {"192.0.2.53"});
    tools_.restoreDnsForNetworkService("modem");
    EXPECT_TRUE(center_->posted().empty()) << c.what;
    EXPECT_TRUE(Peer::dnsSet(tools_).empty()) << c.what << ": no override, nothing kept";
  }
  prefs_->failNextOpen();
  tools_.setNetworkServiceId("modem", {"192.0.2.53"});
  EXPECT_TRUE(center_->posted().empty()) << "unreadable preferences";
}

TEST_F(SCPreferencesToolsTest, RestoreBeforeAnyOverridePostsTheConfiguredList) {
  const Value configured = servers({"192.0.2.1", "192.0.2.53"});
  prefs_->setDocument(document({{"modem", "KVRUSBModem_7", configured}}, Value{"modem"}));
  ASSERT_TRUE(Peer::dnsSet(tools_).empty());
  tools_.restoreDnsForNetworkService("modem");
  EXPECT_EQ(posts("modem"), std::vector<Value>{configured});
}

TEST_F(SCPreferencesToolsTest, AnEmptyOverrideKeepsNothingAndPostsTheConfiguredList) {
  const Value configured = servers({"192.0.2.1"});
  prefs_->setDocument(document({{"modem", "KVRUSBModem_7", configured}}, Value{"modem"}));
  tools_.setNetworkServiceId("modem", {"192.0.2.53"});
  tools_.setNetworkServiceId("modem", {});
  EXPECT_TRUE(Peer::dnsSet(tools_).empty()) << "the last override replaces the kept addresses";
  EXPECT_EQ(posts("modem").back(), configured);
}

TEST_F(SCPreferencesToolsTest, NothingWithoutServiceOrDictionary) {
  prefs_->setDocument(document({{"", "KVRUSBModem_7", servers({"192.0.2.1"})}}, Value{""}));
  tools_.setNetworkServiceId("", {"192.0.2.53"});
  tools_.restoreDnsForNetworkService("");
  tools_.postNotificationWithServiceId("", servers({"192.0.2.1"}));
  tools_.postNotificationWithServiceId("modem", Value());
  EXPECT_TRUE(center_->posted().empty());
  EXPECT_TRUE(prefs_->openedNames().empty()) << "no lookup without an identifier";

  tools_.postNotificationWithServiceId("modem", servers({}));
  EXPECT_EQ(posts("modem"), std::vector<Value>{servers({})}) << "an empty server list is still a dictionary";
}

TEST_F(SCPreferencesToolsTest, CopyDnsSet) {
  tools_.copyDnsSet({"192.0.2.53"});
  EXPECT_EQ(Peer::dnsSet(tools_), Texts{"192.0.2.53"});
  tools_.copyDnsSet(Peer::dnsSet(tools_));
  EXPECT_EQ(Peer::dnsSet(tools_), Texts{"192.0.2.53"}) << "the stored list given back stays";
}

// Live state of three services: both families, IPv4 only, IPv6 only.
void fillStore(MemoryDynamicStore& store) {
  auto set = [&](const std::string& id, const char* entity, Value value) {
    store.setValue(networkServiceEntityKey(kSCDynamicStoreDomainState, id, entity), std::move(value));
  };
  set("both", kSCEntNetIPv4, {{"Addresses", {"10.64.1.2", "10.64.1.3"}}});
  set("both", kSCEntNetIPv6, {{"Addresses", {"2001:db8::2"}}});
  set("v4", kSCEntNetIPv4, {{"Addresses", {"10.64.1.9"}}});
  set("v6", kSCEntNetIPv6, {{"Addresses", {"2001:db8::9"}}});
  set("empty", kSCEntNetIPv4, {{"Addresses", Value::array()}});
  set("nolist", kSCEntNetIPv4, {{"Router", "10.0.0.1"}});
  set("number", kSCEntNetIPv4, {{"Addresses", {7}}});
  set("text", kSCEntNetIPv4, {{"Addresses", "10.64.1.2"}});
}

TEST_F(SCPreferencesToolsTest, AddressOfAService) {
  fillStore(*store_);
  struct Case {
    const char* what;
    Maybe id;
    int type;
    Maybe address;
  };
  const Case cases[] = {
      {"IPv4: the first address", "both", 0, "10.64.1.2"},
      {"IPv6", "both", 2, "2001:db8::2"},
      {"type 3 is not read by identifier", "both", 3, std::nullopt},
      {"type 1 has no use", "both", 1, std::nullopt},
      {"a negative type", "both", -1, std::nullopt},
      {"no IPv6 entity", "v4", 2, std::nullopt},
      {"an empty list", "empty", 0, std::nullopt},
      {"no list", "nolist", 0, std::nullopt},
      {"a first entry that is not a text", "number", 0, std::nullopt},
      {"a list that is not a list", "text", 0, std::nullopt},
      {"a service with no state", "wired", 0, std::nullopt},
      {"no identifier", std::nullopt, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tools_.getIpAddressOfServiceId(c.id, c.type), c.address) << c.what;
  }
  EXPECT_EQ(store_->openedNames().front(), "GetIPSession");

  store_->failNextOpen();
  EXPECT_EQ(tools_.getIpAddressOfServiceId("both", 0), std::nullopt) << "no dynamic store";
}

TEST_F(SCPreferencesToolsTest, AddressOfAPort) {
  fillStore(*store_);
  prefs_->setDocument(document({{"both", "KVRUSBModem_1"}, {"v4", "KVRUSBModem_2"}, {"v6", "KVRUSBModem_3"},
                                {"none", "KVRUSBModem_4"}},
                               Value{"both", "v4", "v6", "none"}));
  struct Case {
    const char* what;
    Maybe name;
    int type;
    Maybe address;
  };
  const Case cases[] = {
      {"type 3 with both", "/dev/cu.KVRUSBModem_1", 3, "10.64.1.2\n2001:db8::2"},
      {"type 3 with IPv4 only", "/dev/cu.KVRUSBModem_2", 3, "10.64.1.9"},
      {"type 3 with IPv6 only", "/dev/cu.KVRUSBModem_3", 3, "2001:db8::9"},
      {"type 3 with neither", "/dev/cu.KVRUSBModem_4", 3, std::nullopt},
      {"type 1", "/dev/cu.KVRUSBModem_2", 1, std::nullopt},
      {"type 0", "/dev/cu.KVRUSBModem_1", 0, "10.64.1.2"},
      {"type 2", "/dev/cu.KVRUSBModem_1", 2, "2001:db8::2"},
      {"a port no service has", "/dev/cu.KVRUSBModem_9", 0, std::nullopt},
      {"a port no service has, type 3", "/dev/cu.KVRUSBModem_9", 3, std::nullopt},
      {"no name", std::nullopt, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tools_.getIpAddressOfServiceByBSDName(c.name, c.type), c.address) << c.what;
  }
}

TEST_F(SCPreferencesToolsTest, AddressOfAPortAsksTheOverriddenLookup) {
  // The dialing's own settings class answers for the port.
  struct Fixed : SCPreferencesTools {
    std::optional<std::string> getServiceIDOfBSDName(const std::string&) override { return "v4"; }
  };
  fillStore(*store_);
  Fixed fixed;
  EXPECT_EQ(fixed.getIpAddressOfServiceByBSDName("anything", 0), "10.64.1.9");
}

TEST_F(SCPreferencesToolsTest, WirelessInterface) {
  EXPECT_EQ(tools_.getBSDNameOfAirport(), std::nullopt) << "no interfaces";
  UsbDeviceSpec wired;
  wired.ethernet = {{"enx0a", Value()}};
  registry_->addUsbDevice(wired);
  EXPECT_EQ(tools_.getBSDNameOfAirport(), std::nullopt) << "no wireless interface";
  UsbDeviceSpec wireless;
  wireless.ethernet = {{"", Value(), kInterfaceTypeWireless}, {"wlan1", Value(), kInterfaceTypeWireless},
                       {"wlan2", Value(), kInterfaceTypeWireless}};
  registry_->addUsbDevice(wireless);
  EXPECT_EQ(tools_.getBSDNameOfAirport(), "wlan1") << "the first with a name";
}

TEST(SharedSCPreferencesTools, OneInstanceUnlessATestInstallsItsOwn) {
  SCPreferencesTools* shared = SCPreferencesTools::sharedSCPreferencesTools();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(gSCPreferencesTools.load(), shared);
  EXPECT_EQ(SCPreferencesTools::sharedSCPreferencesTools(), shared);
  SCPreferencesTools mine;
  SCPreferencesTools::useSCPreferencesTools(&mine);
  EXPECT_EQ(SCPreferencesTools::sharedSCPreferencesTools(), &mine);
  SCPreferencesTools::useSCPreferencesTools(nullptr);
  EXPECT_EQ(SCPreferencesTools::sharedSCPreferencesTools(), shared);
}

// The shipped example, read as a machine reads it.
TEST(ShippedPreferences, TheModemPortFindsTheDialUpService) {
  const std::filesystem::path example =
      std::filesystem::path(KOVRA_TEST_DATA_DIR) / ".." / ".." / "data" / "preferences" / "preferences.json";
  ConfigManager::sharedConfigManager()->setSettings(
      Value{{kSystemConfigurationModule, {{kPreferencesPathKey, example.string()}}}});
  usePreferences(nullptr);
  auto center = std::make_shared<MemoryNotificationCenter>();
  useNotificationCenter(center);

  SCPreferencesTools tools;
  EXPECT_EQ(tools.getServiceIDOfBSDName("/dev/ttyUSB2"), "modem");
  EXPECT_EQ(tools.getServiceIDOfBSDName("eth0"), "wired");
  const Value dns = tools.getDnsSetOfServiceId("modem");
  ASSERT_TRUE(dns.is_object());
  EXPECT_TRUE(dns[kSCPropNetNetInfoServerAddresses].is_array());
  EXPECT_TRUE(tools.getDnsSetOfServiceId("wired").is_null());

  useNotificationCenter(nullptr);
  ConfigManager::sharedConfigManager()->setSettings(Value::object());
}

}  // namespace
