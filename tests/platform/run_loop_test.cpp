/*
 * Drives kovra::RunLoop from its own thread and from others, covering posts, stops, time-outs,
 * watched descriptors and a loop whose thread is gone. Cross-thread tests start a second thread
 * through a helper that hands the loop back by promise and joins when destroyed. The rest use the
 * current thread's loop, so each must consume its stops and tasks and drop its inputs before it
 * ends.
 */
#include "platform/run_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using kovra::RunLoop;
using namespace std::chrono_literals;

// A loop on a thread of its own, reachable from the test's thread.
struct LoopThread {
  std::promise<std::shared_ptr<RunLoop>> ready;
  std::thread thread;
  std::shared_ptr<RunLoop> loop;

  explicit LoopThread(std::function<void(RunLoop&)> body) {
    auto future = ready.get_future();
    thread = std::thread([this, body = std::move(body)] {
      RunLoop& mine = RunLoop::current();
      // Shares ownership of the loop, so that the test can still post to it and query it after the
      // thread has ended.
      ready.set_value(mine.shared_from_this());
      body(mine);
    });
    loop = future.get();
  }
  ~LoopThread() {
    // Joining waits for the body to return, so a test whose body sits in run() must stop that loop
    // first.
    if (thread.joinable()) thread.join();
  }
};

TEST(RunLoop, EachThreadHasItsOwnLoop) {
  RunLoop& mine = RunLoop::current();
  EXPECT_EQ(&mine, &RunLoop::current());
  EXPECT_TRUE(mine.isCurrent());
  LoopThread other([](RunLoop& loop) { loop.runFor(0ms); });
  EXPECT_NE(other.loop.get(), &mine);
  EXPECT_FALSE(other.loop->isCurrent());
}

TEST(RunLoop, APostedTaskRunsOnTheLoopsThreadAndWakesItAtOnce) {
  std::atomic<std::thread::id> ranOn{};
  // run() has no time-out: only the wake-up of the post can end it.
  LoopThread other([](RunLoop& loop) { loop.run(); });
  other.loop->post([&ranOn, loop = other.loop] {
    ranOn = std::this_thread::get_id();
    loop->stop();
  });
  other.thread.join();
  EXPECT_NE(ranOn.load(), std::thread::id{});
  EXPECT_NE(ranOn.load(), std::this_thread::get_id());
}

TEST(RunLoop, ATaskPostedToALoopNobodyRunsWaits) {
  RunLoop& loop = RunLoop::current();
  int runs = 0;
  std::thread poster([&loop, &runs] { loop.post([&runs] { ++runs; }); });
  poster.join();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(loop.pendingTasks(), 1u);
  loop.runFor(0ms);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(loop.pendingTasks(), 0u);
}

TEST(RunLoop, TasksRunInOrderAndARepostWaitsForTheNextTurn) {
  RunLoop& loop = RunLoop::current();
  std::vector<int> order;
  loop.post([&] {
    order.push_back(1);
    loop.post([&] { order.push_back(3); });
  });
  loop.post([&] { order.push_back(2); });
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 3; }, 5s));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoop, StopEndsTheRunOrTheNextOne) {
  RunLoop& loop = RunLoop::current();
  loop.stop();
  loop.run();  // returns at once: the stop was waiting
  LoopThread other([](RunLoop& l) { l.run(); });
  // This may come before the thread has entered run(); the test holds either way, because an early
  // stop is kept for the next run.
  other.loop->stop();
  other.thread.join();
  SUCCEED();
}

TEST(RunLoop, RunUntilReportsTheTimeOutAndTheStop) {
  RunLoop& loop = RunLoop::current();
  EXPECT_FALSE(loop.runUntil([] { return false; }, 20ms));
  loop.post([&] { loop.stop(); });
  // The posted stop ends this wait long before its 10 s; false means only that the predicate was
  // not met.
  EXPECT_FALSE(loop.runUntil([] { return false; }, 10s));
  EXPECT_TRUE(loop.runUntil([] { return true; }, 0ms));
}

TEST(RunLoop, AWatchedDescriptorCallsItsHandlerUntilRemoved) {
  RunLoop& loop = RunLoop::current();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int calls = 0;
  int id = 0;
  // The handler takes id by reference because its value is known only once addInput has returned,
  // and the loop is not run before that.
  id = loop.addInput(fds[0], [&](int fd) {
    char c;
    ASSERT_EQ(read(fd, &c, 1), 1);
    if (++calls == 2) loop.removeInput(id);  // a handler may remove itself
  });
  std::thread writer([&] { ASSERT_EQ(write(fds[1], "ab", 2), 2); });
  writer.join();
  EXPECT_TRUE(loop.runUntil([&] { return calls == 2; }, 5s));
  // This byte stays unread in the pipe, so an input still registered would be called and raise
  // calls to 3.
  ASSERT_EQ(write(fds[1], "c", 1), 1);
  loop.runFor(20ms);
  EXPECT_EQ(calls, 2);
  close(fds[0]);
  close(fds[1]);
}

TEST(RunLoop, ALoopWhoseThreadEndedDropsItsSourcesAndLaterPosts) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::atomic<int> calls{0};
  LoopThread other([&](RunLoop& loop) {
    loop.addInput(fds[0], [&](int) { ++calls; });
    loop.post([] {});
  });
  other.thread.join();
  EXPECT_EQ(other.loop->pendingTasks(), 0u);
  other.loop->post([&] { ++calls; });
  EXPECT_EQ(other.loop->pendingTasks(), 0u);
  EXPECT_EQ(calls.load(), 0);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
