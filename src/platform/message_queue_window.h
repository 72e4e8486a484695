#pragma once
// A window without a screen: a queue that its owner thread drains. Core code uses it where a
// thread needs posted results without the GUI; tests use it to see what was posted.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/message_bus.h"

namespace orin {

class CMessageQueueWindow : public IMessageReceiver {
 public:
  using Handler = std::function<intptr_t(Message&)>;

  // Registers under `class_name` on `bus`. The constructing thread is the window's own thread.
  explicit CMessageQueueWindow(const std::string& class_name, CMessageBus& bus = GetMessageBus());
  // Closes the window (see Close).
  ~CMessageQueueWindow() override;
  CMessageQueueWindow(const CMessageQueueWindow&) = delete;
  CMessageQueueWindow& operator=(const CMessageQueueWindow&) = delete;

  // Any thread.
  WindowHandle handle() const { return handle_; }
  size_t PendingCount() const;
  // Unregisters the window and destroys every message still queued; later posts fail.
  void Close();

  // The window's own thread.
  // The handler that DispatchPending and SendMessage run; without one a message is dropped with result 0.
  void SetHandler(Handler handler);
  // The oldest queued message, waiting at most `wait` for one to arrive.
  std::optional<Message> TakeMessage(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Runs the handler on every queued message, oldest first; returns how many were handled.
  size_t DispatchPending();

  // IMessageReceiver.
  void Deliver(Message message) override;
  intptr_t Dispatch(Message& message) override;
  bool IsOwnerThread() const override;

 private:
  CMessageBus& bus_;
  const std::thread::id owner_;
  Handler handler_;
  WindowHandle handle_ = kNoWindow;

  mutable std::mutex queue_lock_;  // guards queue_
  std::condition_variable queue_changed_;
  std::deque<Message> queue_;
};

}  // namespace orin
