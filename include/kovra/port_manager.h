// What the host asks about the modem that is plugged in: is a supported
// device attached, does the current device offer a network interface of its
// own (NDIS) or a dial-up modem port (RAS), and what is the interface's BSD
// name. Every question reads the device registry afresh; the only state is
// the location ID of the device the host works with.
#ifndef KOVRA_PORT_MANAGER_H
#define KOVRA_PORT_MANAGER_H

#include "kovra/export.h"

#include <cstdint>
#include <optional>
#include <string>

#include "kovra/hostfw.h"

namespace kovra {

using Handle = uint32_t;  // a registry handle, as the registry hands them out

class KOVRA_API PortManager {
 public:
  // The one the host uses: made on first use, never destroyed.
  static PortManager* sharedPortManager();

  PortManager() = default;  // public so that tests can have a fresh one

  // A number, or null for none; anything else is taken as none. Host thread.
  void setCurrentDevice(const Value& locationId);
  const Value& currentDevice() const { return currentDevice_; }

  // "locationID" of the service or its ancestors; null when absent.
  Value getLocationIDFromService(Handle service) const;
  // "idVendor" of the service or its ancestors; 0 when absent.
  long getDeviceVendorID(Handle service) const;

  // A service of the class that belongs to the current device and whose
  // port name begins with the prefix (or, for an Ethernet interface, whose
  // USB vendor is the maker's).
  bool checkDevice(const char* className, const std::string& prefix) const;
  bool hasNDISDevice() const;
  bool hasRASDevice() const;

  // A USB device with these numbers is present.
  bool isVidPidAlive(int vendor, int product) const;
  // One of the configured supported devices is present; true when none are
  // configured.
  bool isDeviceAttached() const;

  // "BSD Name" of the service or its descendants.
  std::optional<std::string> getBSDNameOfService(Handle service) const;
  // The first "en" interface below a USB interface.
  std::optional<std::string> getBSDNameOfNDISDeviceNoDriver() const;
  // With the modem's own driver (module "SerialManager" true), the interface
  // whose port name begins with "ecm"; otherwise the driverless way.
  std::optional<std::string> getBSDNameOfNDISDevice() const;

 private:
  bool belongsToCurrentDevice(Handle service) const;

  Value currentDevice_;  // the USB location ID; null until set
};

}  // namespace kovra

#endif
