// The modem scripts, and the one that fits a modem port.
#include <cstring>

#include "kovra/dialing.h"
#include "kovra/usb_devices.h"

extern "C" {

const char* const connectScripts[5] = {"KVR USB MODEM", "MERO USB MODEM", "HSPA USB MODEM", "USB MODEM", nullptr};

const char* my_connectscript(const char* path) {
  if (path == nullptr) return nullptr;
  // Only as many patterns as there are scripts can pair with one.
  constexpr size_t kScripts = sizeof connectScripts / sizeof connectScripts[0] - 1;
  for (size_t i = 0; i < kScripts && Modem_Names[i] != nullptr; ++i) {
    if (std::strstr(path, Modem_Names[i]) != nullptr) return connectScripts[i];
  }
  return nullptr;
}

}  // extern "C"
