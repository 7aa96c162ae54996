#include "platform/run_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace kovra {

// Owns the thread's loop; its destructor runs when the thread ends. Others
// may still hold the loop (to post to it), so it is shared, and shut down
// here rather than destroyed.
struct RunLoopHolder {
  std::shared_ptr<RunLoop> loop;
  ~RunLoopHolder() {
    if (loop) loop->shutdown();
  }
};

RunLoop& RunLoop::current() {
  thread_local RunLoopHolder holder;
  if (!holder.loop) holder.loop.reset(new RunLoop());
  return *holder.loop;
}

RunLoop::RunLoop() : owner_(std::this_thread::get_id()), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

RunLoop::~RunLoop() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void RunLoop::shutdown() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    dropped.swap(tasks_);
  }
  inputs_.clear();
}

void RunLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    tasks_.push_back(std::move(task));
  }
  wake();
}

void RunLoop::stop() {
  stopRequested_.store(true);
  wake();
}

void RunLoop::wake() {
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  // A full counter already means "wake up"; nothing is lost when this fails.
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

size_t RunLoop::pendingTasks() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

int RunLoop::addInput(int fd, InputHandler handler) {
  const int id = nextInputId_++;
  inputs_.emplace(id, std::make_pair(fd, std::move(handler)));
  return id;
}

void RunLoop::removeInput(int id) { inputs_.erase(id); }

void RunLoop::runTasks() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  // Tasks posted by these tasks wait for the next turn, so that a task that
  // re-posts itself cannot starve the descriptors.
  while (!batch.empty()) {
    Task task = std::move(batch.front());
    batch.pop_front();
    task();
  }
}

bool RunLoop::turn(Clock::time_point deadline, const std::function<bool()>* done) {
  runTasks();
  if (stopRequested_.exchange(false)) return false;
  if (done != nullptr && (*done)()) return true;  // no need to wait any longer

  std::vector<pollfd> fds;
  std::vector<int> ids;
  fds.push_back({wakeFd_, POLLIN, 0});
  for (const auto& [id, input] : inputs_) {
    fds.push_back({input.first, POLLIN, 0});
    ids.push_back(id);
  }
  int timeoutMs = 0;
  if (pendingTasks() == 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    timeoutMs = left <= 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
  }
  const int n = poll(fds.data(), fds.size(), timeoutMs);
  if (n <= 0) return true;  // time-out, or a signal: the caller checks its deadline
  if (fds[0].revents != 0) {
    uint64_t count = 0;
    [[maybe_unused]] ssize_t r = read(wakeFd_, &count, sizeof count);
  }
  for (size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    // A handler may remove its own input or another's.
    const auto it = inputs_.find(ids[i - 1]);
    if (it == inputs_.end()) continue;
    InputHandler handler = it->second.second;
    handler(fds[i].fd);
  }
  return !stopRequested_.exchange(false);
}

void RunLoop::run() {
  while (turn(Clock::time_point::max())) {
  }
}

void RunLoop::runFor(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  do {
    if (!turn(deadline)) return;
  } while (Clock::now() < deadline);
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (predicate()) return true;
    if (Clock::now() >= deadline) return false;
    if (!turn(deadline, &predicate)) return predicate();
  }
}

}  // namespace kovra
