/*
 * Keeps a count of detached threads under one mutex. Both starts raise it and hand the body to
 * spawn; the thread lowers it after the body, which wakes any wait.
 */
#include "transport/reader_threads.h"

#include <system_error>
#include <thread>
#include <utility>

namespace kovra {

bool ReaderThreads::mayStart(std::atomic<bool>& stopRequest) {
  std::lock_guard lock(mutex_);
  return admit(stopRequest);
}

bool ReaderThreads::start(std::function<void()> body) {
  {
    std::lock_guard lock(mutex_);
    // Counted before the thread exists, so a wait right after start cannot see zero too early.
    ++running_;
  }
  return spawn(std::move(body));
}

bool ReaderThreads::start(std::atomic<bool>& stopRequest, std::function<void()> body) {
  {
    std::lock_guard lock(mutex_);
    if (!admit(stopRequest)) return true;
    ++running_;
  }
  return spawn(std::move(body));
}

bool ReaderThreads::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return done_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

bool ReaderThreads::admit(std::atomic<bool>& stopRequest) {
  if (!stopRequest.load()) return true;
  // With running_ at 1 the request stays set for that reader; at 0 it is cleared.
  if (running_ > 0) return false;
  stopRequest.store(false);
  return true;
}

bool ReaderThreads::spawn(std::function<void()> body) {
  try {
    std::thread([this, body = std::move(body)] {
      body();
      // The last this thread does with the transport: the host may destroy
      // it once the wait has seen the count drop.
      ended();
    }).detach();
  } catch (const std::system_error&) {
    // Takes back the caller's increment, or wait could never see zero again.
    ended();
    return false;
  }
  return true;
}

void ReaderThreads::ended() {
  std::lock_guard lock(mutex_);
  --running_;
  // Notified under the lock, so a waiter cannot return and destroy done_ during the call.
  done_.notify_all();
}

}  // namespace kovra
