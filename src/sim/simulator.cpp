// The simulator's life: plugging and unplugging, the AT port's server thread,
// and the faults it puts into what it writes.
#include "sim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "kovra/usb_devices.h"
#include "sim/pdu.h"

namespace kovra::sim {

namespace {

using namespace std::chrono_literals;

constexpr const char* kEthernetPortName = "ecm";
constexpr size_t kReadSize = 1024;
constexpr std::chrono::milliseconds kIdleWait{200};
constexpr int kWriteWaitMs = 50;
constexpr const char* kGarbage = "~#%!&@";
// A Latin-1 letter and a broken two-byte sequence, as modems that mix
// character sets send them.
constexpr const char* kNotUtf8 = "\xE9\xC3\x28";
constexpr const char* kListingReport = "\r\n+CMTI: \"SM\",1\r\n";
constexpr const char* kListingTag = "\r\n+CMGL: ";
constexpr const char* kFinalOk = "\r\nOK\r\n";
constexpr size_t kLargeListingSize = 82 * 1024;
constexpr int kFirstFillerIndex = 1000;
constexpr size_t kMaxChunk = 64;
constexpr const char* kFillerSender = "+15550123";
constexpr const char* kFillerText = "A listing that goes on and on";

// UTF-8 continuation bytes have the top bits 10: of C3 BC, only BC matches.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// Both interpreters start from the same options, but only the AT port's modem gets the loaded SIM.
// `saved_` remembers the state last handed to the file, which schedule() compares against.
Simulator::Simulator(std::shared_ptr<MemoryRegistry> registry, SimulatorOptions options)
    : registry_(std::move(registry)),
      options_(std::move(options)),
      modem_(options_.modem),
      dataModem_(options_.modem),
      random_(options_.seed) {
  // Non-blocking, so that neither wake() nor the server's draining read can hang.
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (!options_.statePath.empty()) {
    saved_ = loadSimState(options_.statePath, options_.freshState, std::cerr);
    if (options_.freshState) saveSimState(options_.statePath, saved_);
    modem_.setSim(saved_);
  }
}

Simulator::~Simulator() {
  unplug();
  if (wakeFd_ != -1) ::close(wakeFd_);
}

bool Simulator::plug() {
  if (plugged_.load()) return true;
  stopServing();  // a server that ended by a pulled cable
  std::lock_guard lock(mutex_);
  auto ports = std::make_unique<PtyPorts>(options_.runDir, options_.number);
  if (!ports->ok()) {
    error_ = ports->error();
    return false;
  }
  const int master = ports->master(PortRole::kAt);
  const int dataMaster = ports->master(PortRole::kModem);
  const int diagMaster = ports->master(PortRole::kDiag);
  const int voiceMaster = ports->master(PortRole::kVoice);
  for (int fd : {master, dataMaster, diagMaster, voiceMaster}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  UsbDeviceSpec usb;
  usb.vendor = sMatchingNumbers[0][0];
  usb.product = sMatchingNumbers[0][1];
  usb.locationId = options_.locationId;
  for (PortRole role : {PortRole::kModem, PortRole::kDiag, PortRole::kAt, PortRole::kVoice}) {
    usb.serialPorts.push_back({ports->linkPath(role), vendorPortName(role)});
  }
  if (options_.ethernet) usb.ethernet.push_back({options_.bsdName, kEthernetPortName});
  ports_ = std::move(ports);
  pending_.clear();
  atMaster_.store(master);
  modemMaster_.store(dataMaster);
  diagMaster_.store(diagMaster);
  voiceMaster_.store(voiceMaster);
  stop_.store(false);
  plugged_.store(true);
  server_ = std::thread([this] { serve(); });
  // Last, so that whoever hears of the device finds it served.
  usbKey_ = registry_->addUsbDevice(usb);
  return true;
}

void Simulator::unplug() {
  // The server first: no thread may be inside a call on a port being closed.
  stopServing();
  std::lock_guard lock(mutex_);
  if (plugged_.load()) pullCable();
}

void Simulator::pullCable() {
  if (!usbKey_.empty()) registry_->removeEntry(usbKey_);
  usbKey_.clear();
  atMaster_.store(-1);
  modemMaster_.store(-1);
  diagMaster_.store(-1);
  voiceMaster_.store(-1);
  ports_.reset();
  pending_.clear();
  plugged_.store(false);
  stop_.store(true);
  wake();
}

void Simulator::stopServing() {
  stop_.store(true);
  wake();
  // A thread that joins itself would deadlock, hence the id test. Callers must not hold mutex_,
  // which the server takes in its loop.
  if (server_.joinable() && server_.get_id() != std::this_thread::get_id()) server_.join();
}

void Simulator::wake() {
  if (wakeFd_ == -1) return;
  const uint64_t one = 1;
  // The result can be ignored: a full counter refuses the write, but is readable already and wakes
  // the poll just the same.
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

std::string Simulator::portPath(PortRole role) const {
  std::lock_guard lock(mutex_);
  return ports_ ? ports_->linkPath(role) : std::string();
}

std::string Simulator::usbKey() const {
  std::lock_guard lock(mutex_);
  return usbKey_;
}

// ------------------------------------------------------------ control

void Simulator::schedule(const Outputs& outputs) {
  // Delays count from the last queued text, so outputs never overtake each other and pending_
  // stays sorted by time. With the last text due in 500 ms, outputs delayed 100 and 50 ms are due
  // in 600 and 650.
  auto due = std::max(Clock::now(), pending_.empty() ? Clock::now() : pending_.back().due);
  for (const Output& o : outputs) {
    due += o.delay;
    // An empty text is not queued, but its delay still pushes back those after it.
    if (!o.text.empty()) pending_.push_back({due, o.text});
  }
  if (!outputs.empty()) wake();
  // Every change to the modem passes through here, so this one comparison catches all SIM changes
  // and spares the file when nothing changed.
  if (!options_.statePath.empty() && modem_.sim() != saved_) {
    saved_ = modem_.sim();
    saveSimState(options_.statePath, saved_);
  }
}

// Like the other injections, it only queues what the modem reports and returns; the server thread
// writes it. Text queued while unplugged is dropped by the next plug(), though a change to the SIM
// stays.
void Simulator::injectMessage(const std::string& from, const std::string& text) {
  std::lock_guard lock(mutex_);
  schedule(modem_.incomingMessage(from, text));
}

void Simulator::injectCall(const std::string& from) {
  std::lock_guard lock(mutex_);
  schedule(modem_.incomingCall(from));
}

void Simulator::endCall() {
  std::lock_guard lock(mutex_);
  schedule(modem_.endCall());
}

void Simulator::injectUssd(const std::string& text) {
  std::lock_guard lock(mutex_);
  schedule(modem_.networkUssd(text));
}

void Simulator::setSignal(int rssi, int ber) {
  std::lock_guard lock(mutex_);
  schedule(modem_.setSignal(rssi, ber));
}

void Simulator::setRegistration(int stat) {
  std::lock_guard lock(mutex_);
  schedule(modem_.setRegistration(stat));
}

void Simulator::sendVendorReport(const std::string& name) {
  std::lock_guard lock(mutex_);
  schedule(modem_.vendorReport(name));
}

// Read when a text is written, not when it is queued, so answers already waiting are affected too.
void Simulator::setFault(Fault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

SimState Simulator::simState() const {
  std::lock_guard lock(mutex_);
  return modem_.sim();
}

void Simulator::setSimState(SimState state) {
  std::lock_guard lock(mutex_);
  modem_.setSim(std::move(state));
  // No output to queue: the call is made for its saving of the changed SIM.
  schedule({});
}

// ------------------------------------------------------------ serving

void Simulator::serve() {
  auto last = Clock::now();
  char buffer[kReadSize];
  while (!stop_.load()) {
    const int master = atMaster_.load();
    if (master == -1) break;
    std::chrono::milliseconds wait = kIdleWait;
    std::vector<std::string> due;
    {
      std::lock_guard lock(mutex_);
      const auto now = Clock::now();
      schedule(modem_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - last)));
      last = now;
      while (!pending_.empty() && pending_.front().due <= now) {
        due.push_back(std::move(pending_.front().text));
        pending_.pop_front();
      }
      if (!pending_.empty()) {
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(pending_.front().due - now));
      }
    }
    for (std::string& text : due) emit(std::move(text));
    if (!due.empty()) continue;

    pollfd fds[5] = {{master, POLLIN, 0},
                     {wakeFd_, POLLIN, 0},
                     {modemMaster_.load(), POLLIN, 0},
                     {diagMaster_.load(), POLLIN, 0},
                     {voiceMaster_.load(), POLLIN, 0}};
    if (::poll(fds, 5, static_cast<int>(wait.count())) < 0 && errno != EINTR) break;
    for (const pollfd& dropped : {fds[3], fds[4]}) {
      if ((dropped.revents & POLLIN) == 0) continue;
      [[maybe_unused]] const ssize_t n = ::read(dropped.fd, buffer, sizeof buffer);
    }
    if ((fds[2].revents & POLLIN) != 0) {
      const ssize_t n = ::read(fds[2].fd, buffer, sizeof buffer);
      std::string answer;
      if (n > 0) {
        std::lock_guard lock(mutex_);
        for (const Output& o : dataModem_.input(std::string_view(buffer, static_cast<size_t>(n)))) answer += o.text;
      }
      writeTo(modemMaster_, answer);
    }
    if ((fds[1].revents & POLLIN) != 0) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
    }
    if ((fds[0].revents & POLLIN) != 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        std::lock_guard lock(mutex_);
        schedule(modem_.input(std::string_view(buffer, static_cast<size_t>(n))));
      }
    } else if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
      break;
    }
  }
}

void Simulator::emit(std::string text) {
  Fault fault;
  {
    std::lock_guard lock(mutex_);
    fault = fault_;
    if (fault == Fault::kUnplugMidAnswer) fault_ = Fault::kNone;
  }
  switch (fault) {
    case Fault::kNone:
      return writeAll(text);
    case Fault::kSilence:
      return;
    case Fault::kGarbage:
      return writeAll(kGarbage + text);
    case Fault::kNonUtf8: {
      // At the end of the first line's text, where a modem's own texts
      // (names, operators) stand; the line's name stays readable.
      const size_t lineEnd = text.find("\r\n", 2);
      const size_t at = lineEnd != std::string::npos ? lineEnd : text.size();
      return writeAll(text.insert(at, kNotUtf8));
    }
    case Fault::kSplitUtf8: {
      // Cut inside the first multi-byte character, if the answer has one.
      size_t cut = 0;
      for (size_t i = 1; i < text.size(); ++i) {
        if (isContinuation(text[i])) {
          cut = i;
          break;
        }
      }
      if (cut == 0) return writeAll(text);
      writeAll(text.substr(0, cut));
      std::this_thread::sleep_for(options_.tricklePause);
      return writeAll(text.substr(cut));
    }
    case Fault::kOneByte:
      for (char c : text) {
        writeAll(std::string(1, c));
        std::this_thread::sleep_for(options_.tricklePause);
      }
      return;
    case Fault::kRandomChunks:
      for (size_t at = 0; at < text.size();) {
        size_t size = 0;
        {
          std::lock_guard lock(mutex_);
          size = std::uniform_int_distribution<size_t>(1, kMaxChunk)(random_);
        }
        writeAll(text.substr(at, size));
        at += size;
        std::this_thread::sleep_for(options_.tricklePause);
      }
      return;
    case Fault::kReportInListing: {
      const size_t first = text.find(kListingTag);
      if (first != std::string::npos) {
        const size_t next = text.find(kListingTag, first + 1);
        if (next != std::string::npos) text.insert(next, kListingReport);
      }
      return writeAll(text);
    }
    case Fault::kLargeListing: {
      const size_t end = text.rfind(kFinalOk);
      if (text.find(kListingTag) != std::string::npos && end != std::string::npos) {
        const std::string pdu = deliverPdu({}, addressOf(kFillerSender), TimeStamp{}, kFillerText);
        const std::string header = ",1,," + std::to_string(tpduLength(pdu)) + "\r\n";
        std::string filler;
        for (int i = kFirstFillerIndex; text.size() + filler.size() < kLargeListingSize; ++i) {
          filler += std::string(kListingTag) + std::to_string(i) + header + pdu + "\r\n";
        }
        text.insert(end, filler);
      }
      return writeAll(text);
    }
    case Fault::kUnplugMidAnswer: {
      writeAll(text.substr(0, text.size() / 2));
      std::this_thread::sleep_for(options_.unplugGrace);
      std::lock_guard lock(mutex_);
      if (plugged_.load()) pullCable();
      return;
    }
  }
}

// Takes the atomic itself and loads it each round, so a descriptor set to -1 ends the writing. A
// partial write resumes where it stopped: after 150 of 200 bytes, the last 50 follow. A stop
// leaves the rest unsent.
void Simulator::writeTo(const std::atomic<int>& port, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && !stop_.load()) {
    const int master = port.load();
    if (master == -1) return;
    pollfd out{master, POLLOUT, 0};
    if (::poll(&out, 1, kWriteWaitMs) <= 0) continue;  // a reader that is behind; the stop flag is checked again
    const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
  }
}

}  // namespace kovra::sim
