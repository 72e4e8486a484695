#pragma once
// Windows and messages: a window registers under its class name and gets a handle; other code
// finds it by that name and posts numbered messages to it. A posted message is handed to the
// window's receiver, which carries it to the window's own thread (the GUI posts a Qt event; core
// code and tests use CMessageQueueWindow). Results cross threads only this way.
//
// A message owns what it carries: memory a parameter needs travels as a Payload, which the
// receiver frees by destroying the message. A message for a window that is gone, or that is
// still queued when its window closes, is destroyed the same way, so nothing leaks.
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace orin {

// Owned data of one message; derive a small class per kind of parameter.
struct Payload {
  virtual ~Payload() = default;
};

// A text parameter.
struct TextPayload : Payload {
  explicit TextPayload(std::string value) : text(std::move(value)) {}
  std::string text;
};

struct Message {
  Message() = default;
  explicit Message(uint32_t message_id, intptr_t w = 0, intptr_t l = 0, std::unique_ptr<Payload> owned = nullptr)
      : id(message_id), wParam(w), lParam(l), payload(std::move(owned)) {}

  uint32_t id = 0;
  intptr_t wParam = 0;
  intptr_t lParam = 0;
  std::unique_ptr<Payload> payload;
};

// The payload as `T`, or nullptr when there is none or it is of another kind.
template <class T>
T* PayloadAs(const Message& message) {
  return dynamic_cast<T*>(message.payload.get());
}

// Names one registration of a window. Handles are never reused, so a handle kept after its
// window closed can only miss, never reach a newer window.
enum class WindowHandle : uint64_t {};
constexpr WindowHandle kNoWindow{};

// What a window implements to receive messages.
class IMessageReceiver {
 public:
  virtual ~IMessageReceiver() = default;

  // Any thread (the poster's, under the bus's lock): queue the message for the window's own
  // thread and return at once. Calls may come from several threads at a time. Must not call the bus.
  virtual void Deliver(Message message) = 0;

  // The window's own thread: handle the message now and return its result.
  virtual intptr_t Dispatch(Message& message) = 0;

  // Any thread (under the bus's lock): whether the caller runs on the window's own thread.
  virtual bool IsOwnerThread() const = 0;
};

class CMessageBus {
 public:
  CMessageBus() = default;
  CMessageBus(const CMessageBus&) = delete;
  CMessageBus& operator=(const CMessageBus&) = delete;

  // The window's own thread. The receiver must stay alive until UnregisterWindow returns; after
  // that the bus never touches it again. Returns kNoWindow for a null receiver.
  WindowHandle RegisterWindow(const std::string& class_name, IMessageReceiver* receiver);
  // False when the handle names no registered window.
  bool UnregisterWindow(WindowHandle window);

  // Any thread. Class names compare without letter case; with several windows of one class the
  // most recently registered is found. kNoWindow when none is registered.
  WindowHandle FindWindow(const std::string& class_name) const;
  bool IsWindow(WindowHandle window) const;

  // Any thread. Hands the message to the window's receiver; messages of one posting thread keep
  // their order. False when the window is gone: the message and its payload are destroyed at once.
  bool PostMessage(WindowHandle window, Message message);
  bool PostMessage(WindowHandle window, uint32_t id, intptr_t wParam = 0, intptr_t lParam = 0,
                   std::unique_ptr<Payload> payload = nullptr);

  // Only on the window's own thread: a direct call of its handler, which may in turn use the bus
  // (even unregister the window). From any other thread nothing is called and the result is
  // false: across threads a message is always posted. False too when the window is gone.
  bool SendMessage(WindowHandle window, Message message, intptr_t* result = nullptr);

 private:
  struct Window {
    std::string class_key;  // lower-case class name
    IMessageReceiver* receiver;
  };

  mutable std::shared_mutex windows_lock_;  // guards windows_, by_class_ and next_handle_
  std::unordered_map<uint64_t, Window> windows_;
  std::multimap<std::string, uint64_t> by_class_;
  uint64_t next_handle_ = 1;
};

// The process-wide bus (created on first use, thread-safe).
CMessageBus& GetMessageBus();

// The process-wide bus's operations, named as the windows code calls them.
WindowHandle RegisterWindow(const std::string& class_name, IMessageReceiver* receiver);
bool UnregisterWindow(WindowHandle window);
WindowHandle FindWindow(const std::string& class_name);
bool IsWindow(WindowHandle window);
bool PostMessage(WindowHandle window, Message message);
bool PostMessage(WindowHandle window, uint32_t id, intptr_t wParam = 0, intptr_t lParam = 0,
                 std::unique_ptr<Payload> payload = nullptr);
bool SendMessage(WindowHandle window, Message message, intptr_t* result = nullptr);

}  // namespace orin
