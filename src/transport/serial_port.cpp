#include "kovra/serial_port.h"

namespace kovra {

SerialPort* SerialPort::sharedSerialPort() {
  static SerialPort* instance = new SerialPort();  // lives as long as the process
  return instance;
}

}  // namespace kovra
