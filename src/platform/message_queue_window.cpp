#include "platform/message_queue_window.h"

namespace orin {

CMessageQueueWindow::CMessageQueueWindow(const std::string& class_name, CMessageBus& bus)
    : bus_(bus), owner_(std::this_thread::get_id()) {
  handle_ = bus_.RegisterWindow(class_name, this);
}

CMessageQueueWindow::~CMessageQueueWindow() { Close(); }

size_t CMessageQueueWindow::PendingCount() const {
  std::lock_guard<std::mutex> guard(queue_lock_);
  return queue_.size();
}

void CMessageQueueWindow::Close() {
  // Once unregistered no poster can reach the queue any more, so what it holds is final.
  bus_.UnregisterWindow(handle_);
  std::deque<Message> dropped;
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    dropped.swap(queue_);
  }
  // `dropped` frees the payloads here, outside the lock.
}

void CMessageQueueWindow::SetHandler(Handler handler) { handler_ = std::move(handler); }

std::optional<Message> CMessageQueueWindow::TakeMessage(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> guard(queue_lock_);
  if (!queue_changed_.wait_for(guard, wait, [this] { return !queue_.empty(); })) return std::nullopt;
  Message message = std::move(queue_.front());
  queue_.pop_front();
  return message;
}

size_t CMessageQueueWindow::DispatchPending() {
  size_t handled = 0;
  // One at a time, without the lock: a handler may post to this window or close it.
  while (std::optional<Message> message = TakeMessage()) {
    Dispatch(*message);
    ++handled;
  }
  return handled;
}

void CMessageQueueWindow::Deliver(Message message) {
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    queue_.push_back(std::move(message));
  }
  queue_changed_.notify_all();
}

intptr_t CMessageQueueWindow::Dispatch(Message& message) { return handler_ ? handler_(message) : 0; }

bool CMessageQueueWindow::IsOwnerThread() const { return std::this_thread::get_id() == owner_; }

}  // namespace orin
