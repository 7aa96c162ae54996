// One request at a time over the AT port: the line out, the answer back, the
// reports aside.
#include "kovra/session.h"

#include <algorithm>
#include <cstring>

#include "kovra/serial_manager.h"

namespace kovra {

namespace {

constexpr const char* kPrompt = "> ";
// Ends the modem's message input once we have given up waiting for its prompt.
constexpr const char* kCancelInput = "\x1b";
// A command that "waits for ever" still gets a deadline the clock can hold.
constexpr double kLongestWaitSeconds = 1e6;
// Timed-out requests whose late answers are still expected; older ones are
// forgotten, as a modem that owes that many answers has lost some.
constexpr std::size_t kMostOwed = 8;

bool isTwoStage(uint16_t cmdId) { return BK_AT_GetCurrentStatus(0, cmdId) == 2; }

// Whether a result class ends the request, and with what.
bool finalStatus(uint8_t resultClass, Session::Status* status) {
  switch (resultClass) {
    case AT_CLASS_OK:
    case AT_CLASS_CONNECT: *status = Session::Status::kOk; return true;
    case AT_CLASS_ERROR: *status = Session::Status::kError; return true;
    case AT_CLASS_CME_ERROR: *status = Session::Status::kCmeError; return true;
    case AT_CLASS_CMS_ERROR: *status = Session::Status::kCmsError; return true;
    case AT_CLASS_BUSY:
    case AT_CLASS_NO_ANSWER:
    case AT_CLASS_NO_CARRIER:
    case AT_CLASS_NO_DIALTONE:
    case AT_CLASS_NOT_SUPPORTED: *status = Session::Status::kRejected; return true;
    default: return false;
  }
}

// The number an error answer carries in its data ("10" of "+CME ERROR: 10");
// -1 when the modem gave a text instead (verbose error mode).
int errorCode(const AtResult& record) {
  const std::size_t length = std::min<std::size_t>(record.dataLen, AT_DATA_SIZE);
  std::size_t i = 0;
  while (i < length && record.data[i] == ' ') ++i;
  if (i == length) return -1;
  const std::size_t first = i;
  long code = 0;
  for (; i < length && record.data[i] >= '0' && record.data[i] <= '9'; ++i) {
    code = code * 10 + (record.data[i] - '0');
    if (code > 0xFFFF) return -1;  // no error code is that long
  }
  if (i == first) return -1;
  while (i < length && (record.data[i] == ' ' || record.data[i] == '\r' || record.data[i] == '\n')) ++i;
  return i == length ? static_cast<int>(code) : -1;
}

void clearRecord(AtResult& record) { std::memset(&record, 0, sizeof record); }

}  // namespace

AtSender::~AtSender() = default;

int SerialManagerSender::SendAtCmd(const char* line) { return manager_.SendAtCmd(line); }

Session::Session(AtSender& sender, double timeScale)
    : sender_(sender),
      timeScale_(timeScale),
      incoming_(std::make_unique<AtResult>()),
      idle_(std::make_unique<AtRequest>()) {}

Session::Session(SerialManager* manager, double timeScale)
    : ownSender_(std::make_unique<SerialManagerSender>(manager != nullptr ? *manager
                                                                          : *SerialManager::sharedSerialManager())),
      sender_(*ownSender_),
      timeScale_(timeScale),
      incoming_(std::make_unique<AtResult>()),
      idle_(std::make_unique<AtRequest>()) {}

Session::~Session() = default;

void Session::onReport(ReportHandler handler) {
  std::lock_guard lock(receiveMutex_);
  onReport_ = std::move(handler);
}

const char* Session::statusName(Status status) {
  switch (status) {
    case Status::kOk: return "ok";
    case Status::kError: return "error";
    case Status::kCmeError: return "CME error";
    case Status::kCmsError: return "CMS error";
    case Status::kRejected: return "rejected";
    case Status::kTimeout: return "time-out";
    case Status::kRefused: return "refused";
    case Status::kPortGone: return "port gone";
  }
  return "unknown";
}

std::chrono::steady_clock::duration Session::timeoutOf(uint16_t cmdId) const {
  const double seconds = std::clamp(BK_AT_GetOverTimer_Interval(cmdId) * timeScale_, 0.0, kLongestWaitSeconds);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

Session::Result Session::request(const AtRequest& req) { return run(req, nullptr, std::nullopt); }

Session::Result Session::requestLine(const std::string& line, const AtRequest& expect,
                                     std::optional<std::chrono::steady_clock::duration> timeout) {
  return run(expect, &line, timeout);
}

Session::Result Session::run(const AtRequest& req, const std::string* verbatim,
                             std::optional<std::chrono::steady_clock::duration> timeout) {
  std::lock_guard turn(turn_);
  Result out;
  if (portGone_) {
    out.status = Status::kPortGone;
    return out;
  }
  char line[AT_LINE_SIZE];
  char second[AT_SECOND_SEND_SIZE];
  // A raw line carries its own text: no second stage is made for it.
  const bool twoStage = verbatim == nullptr && isTwoStage(req.cmdId);
  if (verbatim != nullptr) {
    if (verbatim->empty() || verbatim->size() >= sizeof line || verbatim->find('\0') != std::string::npos) {
      out.status = Status::kRefused;
      return out;
    }
    std::memcpy(line, verbatim->c_str(), verbatim->size() + 1);
  } else if (Bk_Generate_At_Cmd_Line(line, &req) != 0 ||
             (twoStage && BK_AT_SetSecondSend_Content(second, &req) < 0)) {
    out.status = Status::kRefused;
    return out;
  }
  const auto waitFor = timeout ? *timeout : timeoutOf(req.cmdId);

  std::unique_lock lock(mutex_);
  pending_ = &req;
  phase_ = twoStage ? Phase::kAwaitPrompt : Phase::kAwaitAnswer;
  partial_.reset();
  answer_.reset();
  collected_.clear();
  lock.unlock();
  // The answer may come before the call returns: the reader finds the
  // request pending already.
  const bool sent = sender_.SendAtCmd(line) == 0;
  lock.lock();
  if (!sent) {
    pending_ = nullptr;
    phase_ = Phase::kIdle;
    out.status = Status::kPortGone;
    return out;
  }

  auto deadline = std::chrono::steady_clock::now() + waitFor;
  if (twoStage) {
    out = wait(lock, Phase::kAwaitAnswer, deadline);
    if (out.status != Status::kOk || phase_ != Phase::kAwaitAnswer) {  // no prompt: an answer, a time-out, no port
      pending_ = nullptr;
      phase_ = Phase::kIdle;
      out.text = std::move(collected_);
      if (out.status == Status::kTimeout) {
        // Whatever the modem makes of the line, it must not wait for text.
        lock.unlock();
        sender_.SendAtCmd(kCancelInput);
      }
      return out;
    }
    lock.unlock();
    const bool pduSent = sender_.SendAtCmd(second) == 0;
    lock.lock();
    if (!pduSent) {
      pending_ = nullptr;
      phase_ = Phase::kIdle;
      out.status = Status::kPortGone;
      return out;
    }
    // Sending to the network takes its own time, counted from the text on.
    deadline = std::chrono::steady_clock::now() + waitFor;
  }
  out = wait(lock, Phase::kDone, deadline);
  pending_ = nullptr;
  phase_ = Phase::kIdle;
  partial_.reset();
  out.text = std::move(collected_);
  collected_.clear();
  return out;
}

// Called with mutex_ held. Waits until the phase reaches `until` (the prompt,
// or the answer), the deadline passes, or the port goes.
Session::Result Session::wait(std::unique_lock<std::mutex>& lock, Phase until,
                              std::chrono::steady_clock::time_point deadline) {
  Result out;
  const auto reached = [&] { return phase_ == until || phase_ == Phase::kDone || portGone_; };
  const bool done = changed_.wait_until(lock, deadline, reached);
  if (phase_ == Phase::kDone) {
    out.status = answerStatus_;
    out.record = std::move(answer_);
    if (out.status == Status::kCmeError || out.status == Status::kCmsError) out.code = errorCode(*out.record);
    return out;
  }
  if (portGone_) {
    out.status = Status::kPortGone;
    return out;
  }
  if (!done) {
    out.status = Status::kTimeout;
    if (owed_.size() == kMostOwed) owed_.pop_front();
    owed_.push_back({std::make_unique<AtRequest>(*pending_),
                     std::chrono::steady_clock::now() + timeoutOf(pending_->cmdId)});
  }
  return out;
}

// Called with mutex_ held.
bool Session::takenByOwed(const char* text) {
  const auto now = std::chrono::steady_clock::now();
  while (!owed_.empty() && owed_.front().until < now) owed_.pop_front();
  if (owed_.empty()) return false;
  const AtRequest& late = *owed_.front().request;
  clearRecord(*incoming_);
  incoming_->cmdType = late.cmdType;
  uint32_t matched = 0;
  if (Bk_Parse_At_Res_Message(incoming_.get(), &matched, text, &late) != 0) {
    // A late prompt: the cancel sent at the time-out deals with it.
    return isTwoStage(late.cmdId) && std::strstr(text, kPrompt) != nullptr;
  }
  if (matched != 1) return false;
  Status status = Status::kOk;
  if (finalStatus(incoming_->resultClass, &status)) owed_.pop_front();
  return true;
}

void Session::finish(Status status) {
  answerStatus_ = status;
  phase_ = Phase::kDone;
  changed_.notify_all();
}

void Session::Receive(const char* text) {
  if (text == nullptr) return;
  std::lock_guard receiving(receiveMutex_);
  {
    std::lock_guard lock(mutex_);
    if (takenByOwed(text)) return;
    const bool waiting = phase_ == Phase::kAwaitPrompt || phase_ == Phase::kAwaitAnswer;
    const AtRequest& against = waiting ? *pending_ : *idle_;
    clearRecord(*incoming_);
    incoming_->cmdType = against.cmdType;  // a report's parse reads it
    uint32_t matched = 0;
    if (Bk_Parse_At_Res_Message(incoming_.get(), &matched, text, &against) != 0) {
      if (phase_ == Phase::kAwaitPrompt && std::strstr(text, kPrompt) != nullptr) {
        collected_ += text;
        phase_ = Phase::kAwaitAnswer;
        changed_.notify_all();
      }
      return;  // neither an answer nor a report the engine knows
    }
    if (matched == 1) {
      // A final code nothing asked for is dropped, but a NO CARRIER: the
      // other side ended a call.
      if (!waiting && incoming_->resultClass != AT_CLASS_NO_CARRIER) return;
    }
    if (matched == 1 && waiting) {
      collected_ += text;
      Status status = Status::kOk;
      if (!finalStatus(incoming_->resultClass, &status)) {
        // The data lines came on their own; the final code follows.
        partial_ = std::move(incoming_);
        incoming_ = std::make_unique<AtResult>();
        return;
      }
      // The final OK alone carries nothing of the answer: the parse of the
      // data lines stands.
      if (partial_ != nullptr && status == Status::kOk) {
        partial_->resultClass = incoming_->resultClass;
        answer_ = std::move(partial_);
      } else {
        answer_ = std::move(incoming_);
        incoming_ = std::make_unique<AtResult>();
      }
      finish(status);
      return;
    }
    if (waiting) {
      // A report while a request waits: its record is read as a report's,
      // not in the light of the pending command.
      clearRecord(*incoming_);
      Bk_Parse_At_Res_Message(incoming_.get(), &matched, text, idle_.get());
    }
  }
  if (onReport_) onReport_(*incoming_, text);
}

void Session::portGone() {
  portGone_ = true;
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void Session::portBack() { portGone_ = false; }

}  // namespace kovra
