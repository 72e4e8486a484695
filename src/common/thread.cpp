#include "common/thread.h"

#include <chrono>
#include <system_error>

namespace orin {

CThread::~CThread() { EndThread(false); }

bool CThread::Start() {
  {
    std::lock_guard<std::mutex> lock(state_->lock);
    if (state_->running) return false;
    state_->running = true;
  }
  if (thread_.joinable()) thread_.join();
  try {
    // The new thread starts Run() only once its handle is stored: a Run() that ends (or destroys
    // the task) at once must find thread_ written, not in the middle of being written.
    std::lock_guard<std::mutex> storing(state_->lock);
    thread_ = std::thread([this, state = state_] {
      { std::lock_guard<std::mutex> stored(state->lock); }
      Run();  // may destroy the task: touch only `state` afterwards
      std::lock_guard<std::mutex> lock(state->lock);
      state->running = false;
      state->ended.notify_all();
    });
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->running = false;
    return false;
  }
  return true;
}

bool CThread::Join(bool wait, unsigned timeoutMs) {
  if (!thread_.joinable()) return true;
  if (IsOwnThread()) return false;
  {
    std::unique_lock<std::mutex> lock(state_->lock);
    if (wait) state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !state_->running; });
    if (state_->running) return false;
  }
  thread_.join();
  return true;
}

bool CThread::IsRunning() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->running;
}

void CThread::EndThread(bool stopFirst) {
  if (stopFirst) stop_.store(true);
  if (!thread_.joinable()) return;
  if (IsOwnThread()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

}  // namespace orin
