// The detached reader threads of one transport, counted so that the host's
// shutdown (and a test) can wait until none runs any more.
#ifndef KOVRA_TRANSPORT_READER_THREADS_H
#define KOVRA_TRANSPORT_READER_THREADS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kovra {

class ReaderThreads {
 public:
  // Whether a reader may start while the transport's stop request stands:
  // the reader that was asked to stop clears the request when it ends, and
  // until then nothing starts. A request that no reader is left to see would
  // keep the reader from ever starting again: it is dropped.
  bool mayStart(std::atomic<bool>& stopRequest);

  // Runs body on a detached thread, counted until body returns. False when
  // the system has no thread to give: no reader runs then.
  bool start(std::function<void()> body);
  // The same when mayStart agrees, asked under the lock the count is kept
  // under, so that no other start comes between; true when it does not.
  bool start(std::atomic<bool>& stopRequest, std::function<void()> body);

  // True once no reader runs, false when the timeout passed first.
  bool wait(std::chrono::milliseconds timeout);

 private:
  bool admit(std::atomic<bool>& stopRequest);  // the lock is held
  bool spawn(std::function<void()> body);      // counted already
  void ended();

  std::mutex mutex_;
  std::condition_variable done_;
  int running_ = 0;
};

}  // namespace kovra

#endif
