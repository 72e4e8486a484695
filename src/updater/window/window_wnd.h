#pragma once
// A minimal window base for the Update program: a top-level Qt widget registered on the message
// bus under its class name, so the download thread can post to it. Messages it does not handle
// go to the default handling (a WM_CLOSE closes the window).
#include <QWidget>
#include <string>
#include <thread>

#include "platform/message_bus.h"

namespace orin {

class CWindowWnd : public QWidget, public IMessageReceiver {
 public:
  explicit CWindowWnd(const std::string& className);
  ~CWindowWnd() override;

  WindowHandle Handle() const { return handle_; }
  // Centres the window on the available area of its screen, kept inside that area.
  void CenterWindow();

  // IMessageReceiver.
  void Deliver(Message message) override;
  intptr_t Dispatch(Message& message) override;
  bool IsOwnerThread() const override;

 protected:
  // UI thread. Sets handled when the message was this window's.
  virtual intptr_t HandleMessage(Message& message, bool& handled) = 0;
  void customEvent(QEvent* event) override;

 private:
  WindowHandle handle_ = kNoWindow;
  std::thread::id ownerThread_;
};

}  // namespace orin
