#pragma once
// Polling a condition that another thread makes true, for tests without an event loop (the GUI
// tests pump Qt's loop instead: gui_app.h).
#include <chrono>
#include <functional>
#include <thread>

namespace orin::test {

// Polls `done` every few milliseconds until it holds or `limit` passes; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace orin::test
