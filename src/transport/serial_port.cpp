// SerialPort's life: the shared instance, the working areas, the receive
// pipeline and the LogicRouter it delivers to.
#include "kovra/serial_port.h"

#include <string_view>

#include "dial/dial_sequence.h"
#include "kovra/engine.h"
#include "transport/reader_threads.h"
#include "transport/receive_pipeline.h"

namespace kovra {

namespace {
// The older transport always puts it in place of a lone +YDONR/+YPASR.
constexpr std::string_view kSubstituteReport = "\r\n+YUSIMR: 2\r\n";
}  // namespace

SerialPort* SerialPort::sharedSerialPort() {
  static SerialPort* instance = new SerialPort();  // lives as long as the process
  return instance;
}

SerialPort::SerialPort()
    : receive_(std::make_unique<ReceivePipeline>(kSubstituteReport)),
      m_dataResDiagBuffer(new char[AT_RECV_BUFFER_SIZE]()),
      m_dataResDiagBuffer_TmpSave(new char[AT_RECV_BUFFER_SIZE]()),
      m_dataResDiagBuffer_TmpSend(new char[AT_RECV_BUFFER_SIZE]()),
      readers_(std::make_unique<ReaderThreads>()) {}

// Closes no port: the ports stay as the host left them. A reader still
// running is stopped and waited for (it ends within one turn). The reference
// of the last dial is closed: nothing could reach it afterwards.
SerialPort::~SerialPort() {
  stopReadSerialDataInBackground();
  waitForReader(std::chrono::seconds(5));
  dial::closeReference(connectHandle);
  dial::wipePassword(m_UserInformation);
}

void SerialPort::Register(LogicRouter* router) { m_LogicRouter.store(router); }

}  // namespace kovra
