// The older serial transport, which opens a modem port by its type (0 modem,
// 1 diagnostic, 2 AT, 3 VoUSB) and finds the port's path itself by matching
// the serial ports of the supported USB devices against the port-name lists.
#ifndef KOVRA_SERIAL_PORT_H
#define KOVRA_SERIAL_PORT_H

#include <cstdint>

namespace kovra {

class SerialPort {
 public:
  // Made on first use and never destroyed.
  static SerialPort* sharedSerialPort();
  // Public so that a test can have one of its own.
  SerialPort() = default;

  // Port-name lookups. They keep no state: every call asks the registry
  // afresh. Slots and the destination are 256-byte texts, indexed by port
  // type; a result of 5 means the modem's ports were not found.
  void GetPortNameForDevice(char* destination, int type);
  int GetPortName(char* slots[4], int length);
  int GetPortNameForIcera(char* slots[4], int length);
  // The serial ports of one USB device, as a registry iterator the caller
  // releases; the registry's result.
  int FindDeviceByVenderID_ProductID(uint32_t* iterator, long vendor, long product);

  // The transport's fields (descriptors, saved line attributes, receive
  // state) and its open, read and write operations come with the transport
  // itself; the lookups above need none of them.
};

}  // namespace kovra

#endif
