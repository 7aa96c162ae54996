// The request/response logic every host needs: a LogicRouter that runs one
// AT request at a time over the transport, waits for its answer with the
// command's own time-out, handles the two-stage send of a message, and hands
// every unsolicited report to a callback.
//
// Threads: any number of host threads may call request(); they take turns.
// The transport's reader thread calls Receive(), and the report callback runs
// there. Register the session with the transport before the reader starts.
#ifndef KOVRA_SESSION_H
#define KOVRA_SESSION_H

#include "kovra/export.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kovra/engine.h"
#include "kovra/logic_router.h"

namespace kovra {

class SerialManager;

// Where the session writes its lines: the transport's SendAtCmd.
class KOVRA_API AtSender {
 public:
  virtual ~AtSender();
  // 0 when the line went out, -1 when it could not be written.
  virtual int SendAtCmd(const char* line) = 0;
};

// The default sender: a SerialManager's AT port.
class KOVRA_API SerialManagerSender : public AtSender {
 public:
  explicit SerialManagerSender(SerialManager& manager) : manager_(manager) {}
  int SendAtCmd(const char* line) override;

 private:
  SerialManager& manager_;
};

class KOVRA_API Session : public LogicRouter {
 public:
  enum class Status {
    kOk,         // OK, or CONNECT for a dial
    kError,      // ERROR
    kCmeError,   // +CME ERROR: code in Result::code
    kCmsError,   // +CMS ERROR: code in Result::code
    kRejected,   // BUSY, NO ANSWER, NO CARRIER, NO DIALTONE, not supported: see record->resultClass
    kTimeout,    // no answer within the command's time-out
    kRefused,    // the engine made no line of the request
    kPortGone,   // the line could not be written, or the port went away
  };

  struct Result {
    Status status = Status::kOk;
    int code = -1;  // the CME/CMS error code; -1 when there is none or it is text
    // The parsed answer, present for every status the modem answered with.
    // About 200 KB, hence on the heap.
    std::unique_ptr<AtResult> record;
    // The responses received for the request (its prompt included), as
    // they came, one after the other.
    std::string text;
    bool ok() const { return status == Status::kOk; }
  };

  // A report as the engine parsed it, and its raw text; both valid only
  // during the call, which is made on the reader thread.
  using ReportHandler = std::function<void(const AtResult& report, const char* text)>;

  // timeScale multiplies every command's time-out (tests shorten them).
  explicit Session(AtSender& sender, double timeScale = 1.0);
  // Writes through the manager (the shared one when null).
  explicit Session(SerialManager* manager = nullptr, double timeScale = 1.0);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Set it before the reader starts.
  void onReport(ReportHandler handler);

  // Sends the request and waits for its answer; a second caller waits until
  // the first one has its answer.
  Result request(const AtRequest& request);
  // Sends the line as it stands (a user's raw command) and matches its
  // answer as request() would match that of `expect`. The wait is the
  // command's own time-out unless one is given (a row that waits for ever).
  Result requestLine(const std::string& line, const AtRequest& expect,
                     std::optional<std::chrono::steady_clock::duration> timeout = std::nullopt);

  // One complete response from the transport (the reader thread).
  void Receive(const char* text) override;

  // The port went away: the pending request and every later one fail with
  // kPortGone until portBack().
  void portGone();
  void portBack();

  static const char* statusName(Status status);

 private:
  enum class Phase { kIdle, kAwaitPrompt, kAwaitAnswer, kDone };

  // A request that timed out while its answer may still come. Modems answer
  // in order, so the first response that the engine matches to it (a named
  // answer by its row's cmdId, a bare final code by being one) is its late
  // answer, and is dropped before the pending request sees it. It is
  // forgotten after its own time-out once more, so that a modem that never
  // answers costs at most one more request.
  struct Owed {
    std::unique_ptr<AtRequest> request;
    std::chrono::steady_clock::time_point until;  // forgotten after this
  };

  std::chrono::steady_clock::duration timeoutOf(uint16_t cmdId) const;
  // Both kinds of request: the engine's line of `req`, or the given one.
  Result run(const AtRequest& req, const std::string* verbatim,
             std::optional<std::chrono::steady_clock::duration> timeout);
  Result wait(std::unique_lock<std::mutex>& lock, Phase until, std::chrono::steady_clock::time_point deadline);
  // Whether the text is the late answer of a timed-out request (dropped).
  bool takenByOwed(const char* text);
  void finish(Status status);

  std::unique_ptr<SerialManagerSender> ownSender_;
  AtSender& sender_;
  const double timeScale_;
  ReportHandler onReport_;

  std::mutex turn_;  // held by the request being run, so callers take turns
  std::mutex receiveMutex_;  // one Receive at a time; guards incoming_

  // Guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  Phase phase_ = Phase::kIdle;
  const AtRequest* pending_ = nullptr;
  std::unique_ptr<AtResult> partial_;  // a matched answer still without its final code
  std::unique_ptr<AtResult> answer_;
  std::string collected_;  // the texts received for the pending request
  Status answerStatus_ = Status::kOk;
  std::deque<Owed> owed_;
  std::atomic<bool> portGone_{false};

  std::unique_ptr<AtResult> incoming_;  // where the reader parses; receiveMutex_
  std::unique_ptr<AtRequest> idle_;     // what a report is parsed against: no command, no command type
};

}  // namespace kovra

#endif
