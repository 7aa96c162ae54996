// The USB modems the library supports, known by vendor and product number:
// the built-in table and the one the settings extend, the port-name patterns
// that sort a modem's serial ports by role, and USB arrival and removal
// notifications for supported devices, reported to the host's control module.
#ifndef KOVRA_USB_DEVICES_H
#define KOVRA_USB_DEVICES_H

#include "kovra/export.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Vendor then product, the maker's 46 modems first, then the second brand's 10.
#define KOVRA_SUPPORTED_DEVICE_COUNT 56
KOVRA_API extern const uint32_t sMatchingNumbers[KOVRA_SUPPORTED_DEVICE_COUNT][2];

// Patterns of port paths, each list ending with a null entry. A path belongs
// to a list when it contains one of the list's patterns.
KOVRA_API extern const char* const Macro_Port_Name_Diags[];
KOVRA_API extern const char* const Macro_Port_Name_ATs[];
KOVRA_API extern const char* const Macro_Port_Name_Modems[];
KOVRA_API extern const char* const Macro_Port_Name_AppleUSBModem[];
KOVRA_API extern const char* const Modem_Names[];
KOVRA_API extern const char* const Macro_Port_Name_VoUSBs[];
// The six lists above in that order, then a null entry.
KOVRA_API extern const char* const* const Map_Sort_List[];

// Where in the text the first pattern of list `listIndex` of Map_Sort_List
// (in list order) occurs; null when none does, for a null text and for an
// index that names no list.
KOVRA_API const char* my_strstr(const char* text, int listIndex);

// Writes the pairs of settings module "Init_AddNewVidPid_ForIcera" after the
// built-in ones; the table must have room for the built-in pairs plus one
// per entry of that module. 1 when every entry was good, else 0.
KOVRA_API int insertVidAndPidFromConfigFileToPidTable(uint32_t (*table)[2]);

#ifdef __cplusplus
}

#include <atomic>
#include <memory>
#include <span>

#include "kovra/hostfw.h"

namespace kovra {

// The maker's USB vendor number: that of the table's first row.
KOVRA_API uint32_t makerVendorId();

// The device table every lookup walks: the built-in pairs, followed by the
// pairs configured in "Init_AddNewVidPid_ForIcera" when all of those are good.
// Built from the settings as they are when it is made; holds its own copy
// only when there are configured pairs, freed with it.
class KOVRA_API DeviceTable {
 public:
  DeviceTable();
  DeviceTable(const DeviceTable&) = delete;
  DeviceTable& operator=(const DeviceTable&) = delete;

  std::span<const uint32_t[2]> pairs() const { return {table_, count_}; }

 private:
  std::unique_ptr<uint32_t[][2]> copy_;
  const uint32_t (*table_)[2] = sMatchingNumbers;
  size_t count_ = KOVRA_SUPPORTED_DEVICE_COUNT;
};

// The host's control module: told of each supported USB device as it is
// found and as it goes, with its USB location ID (a number). Both operations
// are always called.
class KOVRA_API ControlModule {
 public:
  virtual ~ControlModule();
  virtual void DeviceAdd(const Value& locationID) = 0;
  virtual void DeviceRemove(const Value& locationID) = 0;
};

// Watches every pair of the device table for arrivals, on the calling
// thread's run loop, and reports the devices already present before it
// returns. -1 when the registry gives no master port, 0 when the watch could
// not be set up for every pair (the pairs before stay watched), 1 when set up.
KOVRA_API int registerForUSBNotifications(ControlModule* module);

// The registry's callbacks. DeviceAdded takes the notification port to watch
// the new devices on as its reference value; DeviceNotification takes the
// device's record.
KOVRA_API void DeviceAdded(void* port, uint32_t iterator);
KOVRA_API void DeviceNotification(void* record, uint32_t service, uint32_t messageType, void* argument);

// Set by registerForUSBNotifications: the control module told of every
// device (not owned; a later registration replaces it), and the notification
// port, its run loop and its first-match iterator of the last pair set up.
class NotificationPort;
class RunLoop;
KOVRA_API extern std::atomic<ControlModule*> gControlModule;
KOVRA_API extern std::atomic<NotificationPort*> gNotifyPort;
KOVRA_API extern std::atomic<RunLoop*> gRunLoop;
KOVRA_API extern std::atomic<uint32_t> gAddedIter;

}  // namespace kovra
#endif

#endif
