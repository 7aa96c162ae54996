// A run loop per thread: the thread that asks for notifications runs its loop,
// and the notifications are delivered there, never on the thread that caused
// them. Tasks may be posted from any thread; descriptors are watched by the
// owning thread only.
#ifndef KOVRA_PLATFORM_RUN_LOOP_H
#define KOVRA_PLATFORM_RUN_LOOP_H

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace kovra {

class RunLoop : public std::enable_shared_from_this<RunLoop> {
 public:
  using Task = std::function<void()>;
  using InputHandler = std::function<void(int fd)>;

  // The calling thread's loop, made on first use. It lives until the thread
  // ends; then its sources are dropped and later posts are discarded.
  static RunLoop& current();

  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Any thread. A task waits until the loop runs; it is lost only when the
  // loop's thread has ended.
  void post(Task task);
  // Any thread: ends the run in progress, or the next one when none is.
  void stop();

  // The owning thread only.
  int addInput(int fd, InputHandler handler);  // an id for removeInput
  void removeInput(int id);
  void run();                                   // until stop()
  void runFor(std::chrono::milliseconds duration);
  // True as soon as the predicate holds (checked before each wait), false
  // when the time-out passed first or the loop was stopped.
  bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

  bool isCurrent() const { return std::this_thread::get_id() == owner_; }
  size_t pendingTasks() const;

 private:
  RunLoop();
  friend struct RunLoopHolder;
  using Clock = std::chrono::steady_clock;

  // One pass: the tasks posted so far, then (unless `done` holds by then)
  // one wait for input until the deadline or a wake-up. False when a stop
  // request ended it.
  bool turn(Clock::time_point deadline, const std::function<bool()>* done = nullptr);
  void runTasks();
  void wake();
  void shutdown();

  const std::thread::id owner_;
  int wakeFd_ = -1;  // an eventfd: a post wakes a sleeping loop at once
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  bool ended_ = false;  // the owning thread has ended
  std::atomic<bool> stopRequested_{false};
  std::map<int, std::pair<int, InputHandler>> inputs_;  // id -> (fd, handler)
  int nextInputId_ = 1;
};

}  // namespace kovra

#endif
