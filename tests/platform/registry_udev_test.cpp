#include "platform/registry_udev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// What sysfs says, independently of libudev.
std::set<std::string> ethernetInterfacesInSysfs() {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/sys/class/net", error)) {
    if (firstLine(entry.path() / "type") == "1") names.insert(entry.path().filename().string());
  }
  return names;
}

size_t usbDevicesInSysfs() {
  size_t n = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/sys/bus/usb/devices", error)) {
    if (fs::exists(entry.path() / "idVendor")) ++n;
  }
  return n;
}

size_t countMatching(kovra::Registry& reg, const char* className) {
  kovra::Matching matching{className};
  kovra::Handle iterator = 0;
  EXPECT_EQ(reg.getMatchingServices(&matching, &iterator), kovra::kRegistrySuccess);
  size_t n = 0;
  while (kovra::Handle service = reg.iteratorNext(iterator)) {
    ++n;
    if (std::string(className) == kovra::kClassUsbDevice) {
      EXPECT_TRUE(reg.property(service, kovra::kKeyLocationId).is_number_unsigned());
    }
    if (std::string(className) == kovra::kClassSerialPort) {
      const auto path = reg.property(service, kovra::kKeyCalloutDevice);
      EXPECT_TRUE(path.is_string() && path.get<std::string>().starts_with("/dev/")) << path;
    }
    reg.release(service);
  }
  reg.release(iterator);
  return n;
}

// This machine may have no USB devices and no udev daemon; a machine with a
// modem plugged in must pass as well, so only what sysfs can confirm is checked.
TEST(UdevRegistry, EnumeratesThisMachine) {
  auto& loop = kovra::RunLoop::current();
  const auto wanted = ethernetInterfacesInSysfs();
  const size_t usb = usbDevicesInSysfs();
  {
    auto reg = std::make_shared<kovra::UdevRegistry>();

    std::set<std::string> found;
    for (const auto& i : reg->networkInterfaces()) {
      found.insert(i.bsdName);
      EXPECT_TRUE(i.type == kovra::kInterfaceTypeEthernet || i.type == kovra::kInterfaceTypeWireless) << i.type;
    }
    // Interfaces may come and go while the test runs; those present in
    // sysfs before and after must be there.
    for (const auto& name : wanted) {
      if (ethernetInterfacesInSysfs().count(name) != 0) {
        EXPECT_TRUE(found.count(name)) << name;
      }
    }
    EXPECT_FALSE(found.count("lo"));
    if (usb == usbDevicesInSysfs()) {
      EXPECT_EQ(countMatching(*reg, kovra::kClassUsbDevice), usb);
    }
    countMatching(*reg, kovra::kClassSerialPort);

    // Watched on a run loop and queried from another thread at once: the
    // monitor is drained under its own lock.
    kovra::NotificationPort* port = reg->createNotificationPort();
    ASSERT_NE(port, nullptr);
    reg->addToRunLoop(port, loop);
    reg->addToRunLoop(port, loop);  // a second time: still one input
    std::thread other([&] {
      for (int i = 0; i < 50; ++i) reg->networkInterfaces();
    });
    for (int i = 0; i < 50; ++i) {
      reg->networkInterfaces();
      loop.runFor(std::chrono::milliseconds(0));
    }
    other.join();
    reg->destroyNotificationPort(port);
    EXPECT_EQ(reg->liveHandles(), 0u);
  }
  // The registry is gone before its input on the loop: the loop goes on.
  loop.runFor(std::chrono::milliseconds(10));
}

TEST(UdevRegistry, DefaultRegistryIsTheUdevOne) {
  auto reg = kovra::makeUdevRegistry();
  ASSERT_NE(dynamic_cast<kovra::UdevRegistry*>(reg.get()), nullptr);
}

}  // namespace
