// Port-name patterns: a serial port's path tells its role. The lists are
// exported because the host and the dialer match paths against them too.
#include <cstring>
#include <iterator>

#include "kovra/usb_devices.h"

extern "C" {

// The closing nullptr is what stops the scan in my_strstr, so new patterns go before it.
const char* const Macro_Port_Name_Diags[] = {"/dev/cu.KVRUSBDiagPort_", "/dev/cu.MEROUSBDiagPort_", nullptr};
const char* const Macro_Port_Name_ATs[] = {"/dev/cu.KVRUSBATPort_", "/dev/cu.MEROUSBATPort_", nullptr};
const char* const Macro_Port_Name_Modems[] = {"/dev/cu.KVRUSBModem_", "/dev/cu.MEROUSBModem_", nullptr};
const char* const Macro_Port_Name_AppleUSBModem[] = {"/dev/cu.usbmodem", nullptr};
const char* const Modem_Names[] = {"KVRUSBModem_", "MEROUSBModem_", nullptr};
// A path beginning "/dev/cu.usbmodemfd" also contains the "/dev/cu.usbmodem" pattern, so it
// matches both lists.
const char* const Macro_Port_Name_VoUSBs[] = {"/dev/cu.KVRUSBVoUSB_", "/dev/cu.USBModemVoUSB_", "/dev/cu.usbmodemfd",
                                              nullptr};

// The order is the meaning of listIndex, 0 for the diagnostic ports up to 5 for VoUSB.
const char* const* const Map_Sort_List[] = {
    Macro_Port_Name_Diags, Macro_Port_Name_ATs, Macro_Port_Name_Modems, Macro_Port_Name_AppleUSBModem,
    Modem_Names,           Macro_Port_Name_VoUSBs, nullptr,
};

const char* my_strstr(const char* text, int listIndex) {
  // Seven entries less the closing null leave 6, so index 6 is refused before that null could be
  // dereferenced.
  constexpr int kLists = static_cast<int>(std::size(Map_Sort_List)) - 1;
  if (text == nullptr || listIndex < 0 || listIndex >= kLists) return nullptr;
  for (const char* const* pattern = Map_Sort_List[listIndex]; *pattern != nullptr; ++pattern) {
    // The result points into text: list 4 turns "/dev/cu.KVRUSBModem_1" into "KVRUSBModem_1".
    if (const char* found = std::strstr(text, *pattern)) return found;
  }
  return nullptr;
}

}  // extern "C"
