#pragma once
// The worker-thread base of the tasks, the media server and the updater's download job.
// Stopping is cooperative: Stop() raises a flag that Run() polls between its steps; no thread is
// ever killed. A derived class whose Run() touches its own members must call EndThread() in its
// destructor, before those members are destroyed (the base destructor runs too late for that).
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace orin {

class CThread {
 public:
  CThread() = default;
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Owner thread. Joins a finished earlier run, then runs Run() on a new thread. False when a run
  // is still going or the thread cannot be created.
  bool Start();
  // Any thread. Asks Run() to end at its next check; returns at once.
  virtual void Stop() { stop_.store(true); }
  // Owner thread. Waits up to timeoutMs for the thread to end (not when wait is false, and never
  // from the task's own thread). True when no thread is left running.
  bool Join(bool wait, unsigned timeoutMs);

  bool IsRunning() const;
  bool StopRequested() const { return stop_.load(); }
  bool IsOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 protected:
  virtual void Run() = 0;
  void ClearStop() { stop_.store(false); }
  // Waits without limit for the thread to end (optionally asking it to stop first). From the
  // task's own thread it does not wait on itself: the thread is let go instead.
  void EndThread(bool stopFirst);

 private:
  // Shared with the running thread, which may outlive the task when the task is destroyed from
  // its own Run(): the thread then touches only this.
  struct RunState {
    std::mutex lock;  // guards running
    std::condition_variable ended;
    bool running = false;
  };

  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::shared_ptr<RunState> state_ = std::make_shared<RunState>();
};

}  // namespace orin
