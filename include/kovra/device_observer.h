// The host's device observer: told when the modem's AT port appears and when
// it goes, with the USB location ID of the device (a number, or null when the
// registry has none). Either operation may be left empty, and an empty one is
// simply not called.
#ifndef KOVRA_DEVICE_OBSERVER_H
#define KOVRA_DEVICE_OBSERVER_H

#include <functional>

#include "kovra/hostfw.h"

namespace kovra {

struct DeviceObserver {
  std::function<void(const Value& locationID)> DeviceAdd;
  std::function<void(const Value& locationID)> DeviceRemove;
};

}  // namespace kovra

#endif
