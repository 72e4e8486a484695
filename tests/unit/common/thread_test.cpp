/*
 * Checks the CThread base. A subclass supplies Run; Start runs it on a new thread and refuses
 * while a run is active; Stop raises the flag that Run polls through StopRequested; Join waits up
 * to a timeout in milliseconds and reports whether the run ended. Each subclass calls EndThread in
 * its destructor: with true it stops and waits for the run, and with false the task can delete
 * itself from inside Run.
 */
#include "common/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace orin {
namespace {

using namespace std::chrono_literals;

// Counts its runs; with `loop` set it polls the stop flag until stopped.
class CountingTask : public CThread {
 public:
  explicit CountingTask(bool loop) : loop_(loop) {}
  // EndThread(true) stops the polling loop and waits for it, so runs stays valid until Run has
  // returned.
  ~CountingTask() override { EndThread(true); }
  std::atomic<int> runs{0};

 protected:
  void Run() override {
    ++runs;
    while (loop_ && !StopRequested()) std::this_thread::sleep_for(1ms);
  }

 private:
  bool loop_;
};

TEST(Thread, StartAgainAfterAFinishedRunRunsOnceMore) {
  CountingTask task(false);
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(task.Join(true, 5000));
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(task.Join(true, 5000));
  EXPECT_EQ(task.runs.load(), 2);
}

TEST(Thread, StartWhileRunningIsRefusedAndStopEndsTheLoop) {
  CountingTask task(true);
  ASSERT_TRUE(task.Start());
  EXPECT_FALSE(task.Start());
  // 20 ms is not long enough while the loop still polls, so Join reports false and the run goes
  // on.
  EXPECT_FALSE(task.Join(true, 20)) << "a polling task does not end by itself";
  EXPECT_TRUE(task.IsRunning());
  task.Stop();
  EXPECT_TRUE(task.Join(true, 5000));
  EXPECT_FALSE(task.IsRunning());
  EXPECT_EQ(task.runs.load(), 1);
}

TEST(Thread, JoinWithoutWaitDoesNotBlock) {
  CountingTask task(true);
  ASSERT_TRUE(task.Start());
  // Join(false, 0) returns at once with false while the run is still going.
  EXPECT_FALSE(task.Join(false, 0));
  // The destructor's EndThread(true) waits for the loop that Stop has just ended.
  task.Stop();
}

// Destroys itself at the end of its own run: must neither wait on itself nor abort.
class SelfDeletingTask : public CThread {
 public:
  explicit SelfDeletingTask(std::promise<void>& done) : done_(done) {}
  ~SelfDeletingTask() override { EndThread(false); }

 protected:
  void Run() override {
    // done_ is copied out first because the object and its fields are gone after delete this.
    auto& done = done_;
    delete this;
    done.set_value();
  }

 private:
  std::promise<void>& done_;
};

TEST(Thread, DestroyingATaskFromItsOwnThreadDoesNotWaitOnItself) {
  std::promise<void> done;
  auto finished = done.get_future();
  auto* task = new SelfDeletingTask(done);
  ASSERT_TRUE(task->Start());
  // If the destructor waited on its own thread, the promise would never be set and the wait would
  // time out after 5 s.
  EXPECT_EQ(finished.wait_for(5s), std::future_status::ready);
}

// Polls until stopped, then counts its exit in a counter that outlives it.
class ExitCountingTask : public CThread {
 public:
  explicit ExitCountingTask(std::atomic<int>& exits) : exits_(exits) {}
  ~ExitCountingTask() override { EndThread(true); }

 protected:
  void Run() override {
    while (!StopRequested()) std::this_thread::sleep_for(1ms);
    ++exits_;
  }

 private:
  std::atomic<int>& exits_;
};

TEST(Thread, DestroyingBusyTasksStopsAndJoinsEachBeforeReturning) {
  std::atomic<int> exits{0};
  for (int i = 0; i < 200; ++i) {
    // Each task is destroyed at the end of its loop pass while Run still polls, so the destructor
    // must stop it and wait before the next pass.
    ExitCountingTask task(exits);
    ASSERT_TRUE(task.Start());
  }
  EXPECT_EQ(exits.load(), 200) << "every destructor must wait for its run to end";
}

}  // namespace
}  // namespace orin
