// SerialPort's receiving: the background reader of the AT port, each block
// it reads handed to the receive pipeline shared with SerialManager, and the
// framing of what the host reads from the diagnostic port.
//
// The host's shutdown waits for the reader: stopReadSerialDataInBackground,
// then waitForReader (true once no reader runs), then CloseSerialPort. A
// reader ends within one turn: a 10 ms wait, the processing of one block, and
// at most the 1-second pause after an error on the port.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "kovra/engine.h"
#include "kovra/hostfw.h"
#include "kovra/serial_port.h"
#include "transport/chunk_text.h"
#include "transport/line_ops.h"
#include "transport/reader_threads.h"
#include "transport/receive_pipeline.h"

namespace kovra {

namespace {

constexpr const char* kReadException = "An error in read.";
constexpr const char* kReadFailed = "Read zero!";
constexpr const char* kReadDump = ">>>\n%s>>>\n";
constexpr int kLogDataRead = 1;

constexpr std::size_t kBlockSize = 1024;
constexpr int kWaitMs = 10;
// POLLERR, POLLHUP and POLLNVAL stand for the exception set; an unplugged
// USB serial port shows up as POLLHUP.
constexpr short kExceptions = POLLERR | POLLHUP | POLLNVAL;
constexpr std::chrono::seconds kExceptionPause{1};
constexpr std::chrono::milliseconds kFailedReadPause{100};

constexpr std::string_view kDiagHead = "@Diag_Head@";
constexpr std::string_view kDiagEnd = "@Diag_End@";
constexpr std::size_t kDiagBufferSize = AT_RECV_BUFFER_SIZE;

}  // namespace

void SerialPort::startReadSerialDataInBackground() {
  if (readers_->mayStart(fStopRequest_)) readSerialDataInBackground(nullptr);
}

void SerialPort::stopReadSerialDataInBackground() { fStopRequest_.store(true); }

bool SerialPort::waitForReader(std::chrono::milliseconds timeout) { return readers_->wait(timeout); }

// The result is dropped: when the system has no thread to give, no reader
// runs and waitForReader sees none.
void SerialPort::readSerialDataInBackground(void* object) {
  readers_->start([this, object] { readSerialDataInBackgroundThread(object); });
}

void SerialPort::readSerialDataInBackgroundThread(void* /*object*/) { blockingRead(); }

void SerialPort::blockingRead() {
  LineOps& ops = lineOps();
  uint8_t area[kBlockSize];
  transport::ReadDump dump;
  while (!fStopRequest_.load()) {
    // poll ignores a descriptor of -1 and only waits, so a closed port idles
    // at one wait a turn.
    const int fd = m_AT_fileDescriptor.load();
    pollfd wait{fd, POLLIN, 0};
    const int ready = ops.poll(&wait, 1, kWaitMs);
    if (ready == 0 || fd == -1) continue;
    // A failed wait tells nothing about the port and counts as an error on
    // it; so does a port that has gone away.
    if (ready < 0 || (wait.revents & kExceptions) != 0) {
      systemLog(kReadException);
      ops.sleepFor(kExceptionPause);
      continue;
    }
    if ((wait.revents & POLLIN) == 0) continue;

    std::memset(area, 0, sizeof area);
    const ssize_t count = ops.read(fd, area, sizeof area);
    // The whole area goes on, the zeros behind the bytes read included;
    // the pipeline takes the text up to the first NUL, whatever its encoding.
    lastReceivedChar.assign(area, area + sizeof area);
    const std::string_view text(reinterpret_cast<const char*>(area), transport::textLength(area, sizeof area));
    DCLog(kLogDataRead, formatText(kReadDump, dump.text(text).c_str()).c_str());
    On_RecieveAT_SIO(lastReceivedChar.data(), lastReceivedChar.size());
    if (count < 0) {
      systemLog(kReadFailed);
      ops.sleepFor(kFailedReadPause);
    }
  }
  fStopRequest_.store(false);
}

void SerialPort::On_RecieveAT_SIO(const uint8_t* bytes, std::size_t length) {
  receive_->On_Recieve_SIO(bytes, length, m_LogicRouter.load());
}

// The diagnostic buffer holds marked hexadecimal text; behind its text it is
// zero. Each frame the framing closed goes to the router as its hex digits.
// Nothing is written outside the buffer for any input: the framing appends
// only what fits, and a frame longer than the buffer is cut (below).
void SerialPort::On_RecieveDiag_SIO(const uint8_t* bytes, std::size_t length) {
  LogicRouter* router = m_LogicRouter.load();
  char* buffer = m_dataResDiagBuffer.get();
  static const uint8_t kNothing = 0;
  const uint8_t* chunk = bytes != nullptr ? bytes : &kNothing;
  // The framing refuses a block whose text does not fit the buffer; no more
  // than the buffer's size is worth handing it.
  const auto size = static_cast<uint32_t>(bytes != nullptr ? std::min(length, kDiagBufferSize) : 0);

  // Hands on the text from `from` to `to` as one frame: the digits behind
  // its head marker. Text that came while no frame was open has no marker
  // and goes on whole.
  std::string frame;
  const auto deliver = [&](std::size_t from, std::size_t to) {
    std::string_view text(buffer + from, to - from);
    if (text.substr(0, kDiagHead.size()) == kDiagHead) text.remove_prefix(kDiagHead.size());
    if (router == nullptr) return;
    frame.assign(text);
    router->Receive(frame.c_str());
  };

  if (Bk_PreProess_SIO_Rdata_Diag(buffer, chunk, size) != 0) {
    // No room: the buffer holds only a frame still open, and one that long
    // could never close within it, so the diagnostic port would be refused
    // for ever. The frame is cut there: what the buffer holds goes on as one
    // frame, the rest follows as the next one, and nothing is lost.
    const std::size_t held = strnlen(buffer, kDiagBufferSize);
    if (held == 0) return;  // the block alone is too large: dropped
    deliver(0, held);
    std::memset(buffer, 0, held);
    if (Bk_PreProess_SIO_Rdata_Diag(buffer, chunk, size) != 0) return;  // too large even alone: dropped
  }

  const std::size_t used = strnlen(buffer, kDiagBufferSize);
  std::size_t cursor = 0;
  while (cursor < used) {
    const char* end = Find_Diag_Res_End_Flg(buffer + cursor);
    if (end == nullptr) break;
    const auto at = static_cast<std::size_t>(end - buffer);
    deliver(cursor, at);
    cursor = at + kDiagEnd.size();
  }
  // The rest (an open frame) moves to the start; behind it all is zero.
  if (cursor > 0) {
    const std::size_t rest = used > cursor ? used - cursor : 0;
    std::memmove(buffer, buffer + cursor, rest);
    std::memset(buffer + rest, 0, used - rest);
  }
}

}  // namespace kovra
