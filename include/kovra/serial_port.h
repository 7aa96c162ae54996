// The older serial transport, which opens a modem port by its type (0 modem,
// 1 diagnostic, 2 AT, 3 VoUSB) and finds the port's path itself by matching
// the serial ports of the supported USB devices against the port-name lists.
// It reads the AT port in the background through the receive pipeline it
// shares with SerialManager, frames what the host reads from the diagnostic
// port, and writes AT and diagnostic commands. Each concern's operations live
// in a source file of their own (serial_port_names.cpp, ...).
#ifndef KOVRA_SERIAL_PORT_H
#define KOVRA_SERIAL_PORT_H

#include "kovra/export.h"

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kovra/hostfw.h"
#include "kovra/logic_router.h"
#include "kovra/ppp_client.h"

namespace kovra {

class ReceivePipeline;
class ReaderThreads;

class KOVRA_API SerialPort {
 public:
  // Made on first use and never destroyed.
  static SerialPort* sharedSerialPort();
  // Public so that a test can have one of its own.
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Not owned.
  void Register(LogicRouter* router);

  // Port-name lookups (serial_port_names.cpp). They keep no state: every
  // call asks the registry afresh. Slots and the destination are 256-byte
  // texts, indexed by port type; a result of 5 means the modem's ports were
  // not found.
  void GetPortNameForDevice(char* destination, int type);
  int GetPortName(char* slots[4], int length);
  int GetPortNameForIcera(char* slots[4], int length);
  // The serial ports of one USB device, as a registry iterator the caller
  // releases; the registry's result.
  int FindDeviceByVenderID_ProductID(uint32_t* iterator, long vendor, long product);

  // The serial line by port type (serial_port_line.cpp). path: at least 256
  // bytes, NUL-terminated. The descriptor, or -1.
  int OpenSerialPort(char* path, int type);
  void CloseSerialPort(int type);

  // Writing (serial_port_channels.cpp): 0, or -1 when the write failed.
  int SendAtCmd(const char* line);
  int SendDiagCmd(const char* bytes, int length);
  int diagFileDescriptor() const { return m_Diag_fileDescriptor; }
  int vousbFileDescriptor() const { return m_vousb_fileDescriptor; }

  // Reading (serial_port_receive.cpp). The reader is a detached thread;
  // waitForReader lets tests and the host's shutdown wait until it ended.
  void startReadSerialDataInBackground();
  void stopReadSerialDataInBackground();
  bool waitForReader(std::chrono::milliseconds timeout);
  void readSerialDataInBackground(void* object);
  void readSerialDataInBackgroundThread(void* object);
  void blockingRead();
  // One block read from the AT port, and bytes the host read from the
  // diagnostic port.
  void On_RecieveAT_SIO(const uint8_t* bytes, std::size_t length);
  void On_RecieveDiag_SIO(const uint8_t* bytes, std::size_t length);
  ReceivePipeline& receivePipeline() { return *receive_; }

  // Dialing on the system's PPP controller (serial_port_dialing.cpp), as
  // SerialManager dials, on the modem port looked up afresh at each dial. A
  // leading ~ of the script path is the user's home folder.
  void PPPInit(const std::string& scriptPath, const Value& settings);
  int createPppConnect();
  int disPppConnect();
  int getPppConnectStatus(ppp_status** status);
  int getPppOption(void** value, uint32_t* length);
  // The interface is the modem port or the device's network interface, as
  // settings module "ConnectType" says (0 or 1).
  void setOrRestorePPPConnectDNS(int restore, const std::vector<std::string>& dnsArray);

 private:
  friend struct SerialPortTestPeer;

  // Read by the reader thread while the host opens and closes.
  std::atomic<int> fileDescriptor{-1};
  std::atomic<int> m_AT_fileDescriptor{-1};
  std::atomic<int> m_Diag_fileDescriptor{-1};
  std::atomic<int> m_vousb_fileDescriptor{-1};
  std::string bsdATName_, bsdDiagName_, bsdModemName_, bsdVoUSBName_;  // not used by the operations
  std::atomic<bool> fStopRequest_{false};
  int connectHandle = -1;  // the controller reference of the last dial; -1 before one
  struct termios gOriginalTTYAttrs {};
  std::vector<uint8_t> lastReceivedChar;  // the last block read
  bool fStop = false;                     // not used by the operations
  // The AT receive buffer, its scratch areas, the split-list state and the
  // substitute report (always "\r\n+YUSIMR: 2\r\n") live in the pipeline
  // shared with SerialManager.
  std::unique_ptr<ReceivePipeline> receive_;
  std::unique_ptr<char[]> m_dataResDiagBuffer;          // 81920 bytes: framed diagnostic text
  std::unique_ptr<char[]> m_dataResDiagBuffer_TmpSave;  // 81920 bytes, not used by the operations
  std::unique_ptr<char[]> m_dataResDiagBuffer_TmpSend;  // 81920 bytes, not used by the operations
  std::atomic<LogicRouter*> m_LogicRouter{nullptr};
  std::string Provider_name_Tag;  // not used by the operations
  // The dialing fields, with connectHandle above.
  std::string m_connectScriptPath;
  Value m_UserInformation;                // the dial-up settings
  std::optional<std::string> serviceID_;  // the modem port's network service at the last dial
  bool bSendIpdpaddrCmd_ = true;          // not used by the operations
  std::unique_ptr<ReaderThreads> readers_;  // the readers still running, to be waited for
};

}  // namespace kovra

#endif
