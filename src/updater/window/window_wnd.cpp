/*
 * Gives the updater's windows a message path into the UI thread. The constructor registers the
 * window under its class name and records the creating thread. Deliver posts a Message as a custom
 * Qt event, and customEvent, on the window's thread, hands it to Dispatch. Dispatch offers it to
 * HandleMessage and closes the window for an unhandled WM_CLOSE. CenterWindow places the window in
 * the middle of its screen's available area.
 */
#include "updater/window/window_wnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include "platform/window_messages.h"

namespace orin {
namespace {

// A posted message travelling to the window's thread as a Qt event.
class CPostedMessageEvent : public QEvent {
 public:
  explicit CPostedMessageEvent(Message message) : QEvent(Type()), message_(std::move(message)) {}
  static QEvent::Type Type() {
    // Registered once, on first use, and shared by every posted message.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  Message& message() { return message_; }

 private:
  Message message_;
};

}  // namespace

CWindowWnd::CWindowWnd(const std::string& className) : ownerThread_(std::this_thread::get_id()) {
  handle_ = RegisterWindow(className, this);
}

CWindowWnd::~CWindowWnd() { UnregisterWindow(handle_); }

void CWindowWnd::CenterWindow() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QPoint topLeft(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  // Clamped so a window wider or taller than the area starts at the area's top-left corner.
  topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() - width() + 1)));
  topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() - height() + 1)));
  move(topLeft);
}

void CWindowWnd::Deliver(Message message) {
  // Qt takes ownership of the posted event and deletes it after delivery.
  QCoreApplication::postEvent(this, new CPostedMessageEvent(std::move(message)));
}

intptr_t CWindowWnd::Dispatch(Message& message) {
  bool handled = false;
  const intptr_t result = HandleMessage(message, handled);
  if (handled) return result;
  if (message.id == WM_CLOSE) close();
  return 0;
}

bool CWindowWnd::IsOwnerThread() const { return std::this_thread::get_id() == ownerThread_; }

void CWindowWnd::customEvent(QEvent* event) {
  if (event->type() == CPostedMessageEvent::Type()) {
    Dispatch(static_cast<CPostedMessageEvent*>(event)->message());
    return;
  }
  QWidget::customEvent(event);
}

}  // namespace orin
