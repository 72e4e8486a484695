#include "platform/message_bus.h"

#include <mutex>

namespace orin {
namespace {

std::string ClassKey(const std::string& class_name) {
  std::string key = class_name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

uint64_t Raw(WindowHandle window) { return static_cast<uint64_t>(window); }

}  // namespace

WindowHandle CMessageBus::RegisterWindow(const std::string& class_name, IMessageReceiver* receiver) {
  if (!receiver) return kNoWindow;
  std::string key = ClassKey(class_name);
  std::unique_lock<std::shared_mutex> guard(windows_lock_);
  uint64_t handle = next_handle_++;
  windows_.emplace(handle, Window{key, receiver});
  by_class_.emplace(std::move(key), handle);
  return WindowHandle{handle};
}

bool CMessageBus::UnregisterWindow(WindowHandle window) {
  std::unique_lock<std::shared_mutex> guard(windows_lock_);
  auto found = windows_.find(Raw(window));
  if (found == windows_.end()) return false;
  auto [first, last] = by_class_.equal_range(found->second.class_key);
  for (auto it = first; it != last; ++it) {
    if (it->second == Raw(window)) {
      by_class_.erase(it);
      break;
    }
  }
  windows_.erase(found);
  return true;
}

WindowHandle CMessageBus::FindWindow(const std::string& class_name) const {
  std::shared_lock<std::shared_mutex> guard(windows_lock_);
  auto [first, last] = by_class_.equal_range(ClassKey(class_name));
  if (first == last) return kNoWindow;
  return WindowHandle{std::prev(last)->second};  // equal keys keep their insertion order
}

bool CMessageBus::IsWindow(WindowHandle window) const {
  std::shared_lock<std::shared_mutex> guard(windows_lock_);
  return windows_.count(Raw(window)) != 0;
}

bool CMessageBus::PostMessage(WindowHandle window, Message message) {
  {
    // Shared: posters run side by side; registering and unregistering wait for them, so a
    // receiver is never called after UnregisterWindow has returned.
    std::shared_lock<std::shared_mutex> guard(windows_lock_);
    auto found = windows_.find(Raw(window));
    if (found != windows_.end()) {
      found->second.receiver->Deliver(std::move(message));
      return true;
    }
  }
  // The window is gone: the payload dies here, outside the lock, since its destructor may do anything.
  message.payload.reset();
  return false;
}

bool CMessageBus::PostMessage(WindowHandle window, uint32_t id, intptr_t wParam, intptr_t lParam,
                              std::unique_ptr<Payload> payload) {
  return PostMessage(window, Message{id, wParam, lParam, std::move(payload)});
}

bool CMessageBus::SendMessage(WindowHandle window, Message message, intptr_t* result) {
  IMessageReceiver* receiver = nullptr;
  {
    std::shared_lock<std::shared_mutex> guard(windows_lock_);
    auto found = windows_.find(Raw(window));
    if (found != windows_.end() && found->second.receiver->IsOwnerThread()) receiver = found->second.receiver;
  }
  if (!receiver) {
    message.payload.reset();
    return false;
  }
  // The call runs without the lock, so the handler may use the bus. The receiver cannot go away
  // meanwhile: only its own thread, which is this one, unregisters and destroys it.
  intptr_t value = receiver->Dispatch(message);
  if (result) *result = value;
  return true;
}

CMessageBus& GetMessageBus() {
  static CMessageBus bus;
  return bus;
}

WindowHandle RegisterWindow(const std::string& class_name, IMessageReceiver* receiver) {
  return GetMessageBus().RegisterWindow(class_name, receiver);
}
bool UnregisterWindow(WindowHandle window) { return GetMessageBus().UnregisterWindow(window); }
WindowHandle FindWindow(const std::string& class_name) { return GetMessageBus().FindWindow(class_name); }
bool IsWindow(WindowHandle window) { return GetMessageBus().IsWindow(window); }
bool PostMessage(WindowHandle window, Message message) {
  return GetMessageBus().PostMessage(window, std::move(message));
}
bool PostMessage(WindowHandle window, uint32_t id, intptr_t wParam, intptr_t lParam, std::unique_ptr<Payload> payload) {
  return GetMessageBus().PostMessage(window, id, wParam, lParam, std::move(payload));
}
bool SendMessage(WindowHandle window, Message message, intptr_t* result) {
  return GetMessageBus().SendMessage(window, std::move(message), result);
}

}  // namespace orin
