/*
 * Create builds a window from its skin, registers it under its class name in a file-local registry
 * and on the message bus, then runs InitWindow, and the first show posts a "windowinit"
 * notification. Messages from any thread arrive through Deliver as queued events and are
 * dispatched on the window's thread to HandleCustomMessage. Close goes through closeEvent, where
 * OnCloseRequest may refuse. An accepted close finalizes once: it unregisters, ends any modal loop
 * with the close code and calls OnFinalMessage. Mouse presses in the skin's caption and size box
 * become system or hand-made moves and resizes.
 */
#include "ui/window_impl_base.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>
#include <QWindow>
#include <map>

#include "common/log.h"
#include "platform/window_messages.h"
#include "ui/control_ui.h"

namespace orin {
namespace {

// A message posted from any thread, carried to the window's thread by Qt's event queue. The
// message (and its payload) dies with the event, also when the window is gone first.
class CMessageEvent : public QEvent {
 public:
  // The type is registered once, on first call, and every later call returns it, so customEvent
  // can recognise these events.
  static QEvent::Type EventType() {
    static const int type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
  }
  explicit CMessageEvent(Message message) : QEvent(EventType()), message_(std::move(message)) {}
  Message& message() { return message_; }

 private:
  Message message_;
};

QEvent::Type WindowInitEventType() {
  static const int type = QEvent::registerEventType();
  return static_cast<QEvent::Type>(type);
}

// A function-local static, so the map exists before first use; only Create, Unregister and
// FromHandle touch it.
std::map<WindowHandle, WindowImplBase*>& Registry() {
  static std::map<WindowHandle, WindowImplBase*> windows;
  return windows;
}

}  // namespace

// The constructing thread becomes the owner thread that IsOwnerThread compares against.
WindowImplBase::WindowImplBase() : manager_(this), ownerThread_(std::this_thread::get_id()) {}

WindowImplBase::~WindowImplBase() { Unregister(); }

bool WindowImplBase::Create(QWidget* owner, const std::string& windowName, Kind kind, bool visible, bool topmost) {
  // A second Create on a created window does nothing and reports success.
  if (created_) return true;
  Qt::WindowFlags flags = Qt::FramelessWindowHint;
  switch (kind) {
    case Kind::Frame: flags |= Qt::Window; break;
    case Kind::Dialog: flags |= Qt::Dialog; break;
    case Kind::Popup: flags |= Qt::Tool | Qt::WindowDoesNotAcceptFocus; break;
    // Child replaces the flags, dropping the frameless hint, so the window becomes a plain
    // embedded widget.
    case Kind::Child: flags = Qt::Widget; break;
  }
  if (topmost) flags |= Qt::WindowStaysOnTopHint;
  setParent(owner, flags);
  setWindowTitle(QString::fromStdString(windowName));

  std::string error;
  // The factory lambda lets the skin loader build subclass controls through CreateControl; on
  // failure `error` holds the reason that is logged.
  QWidget* root = manager_.LoadSkin(
      GetSkinFolder(), GetSkinFile(), [this](const std::string& className) { return CreateControl(className); }, this,
      &error);
  if (!root) {
    Log("Error : cannot create the window %s: %s", GetWindowClassName().c_str(), error.c_str());
    return false;
  }
  // Both are "left,top,right,bottom" strings on the skin's root widget; anything else gives empty
  // margins.
  caption_ = ReadEdgesProperty(root, "caption");
  sizeBox_ = ReadEdgesProperty(root, "sizeBox");
  auto* frame = new QVBoxLayout(this);
  frame->setSpacing(0);
  frame->addWidget(root);
  // Read now so the window can later be sized from the skin's own size plus the layout margins.
  const QSize contentSize = root->size();
  const QSize minimum = root->minimumSize();
  root->setMinimumSize(0, 0);
  root->setMinimumSize(minimum);
  manager_.AddNotifier(this);

  // Registered before InitWindow, so messages the subclass posts or sends from there already have
  // a handle.
  handle_ = RegisterWindow(GetWindowClassName(), this);
  Registry()[handle_] = this;
  created_ = true;

  InitWindow();
  // ApplyShadow sets the layout margins, so the resize must follow it: with a 10-pixel shadow and
  // no offset, a 400x300 skin makes a 420x320 window.
  ApplyShadow();
  const QMargins margins = frame->contentsMargins();
  resize(contentSize.grownBy(margins));
  if (visible) ShowWindow(true);
  return true;
}

void WindowImplBase::ApplyShadow() {
  // The margin is kept only while the window is neither maximized nor full screen, so those states
  // fill the screen with no gap; translucency follows shadow creation alone.
  const bool shown = shadow_.IsCreated() && !isMaximized() && !isFullScreen();
  setAttribute(Qt::WA_TranslucentBackground, shadow_.IsCreated());
  if (layout()) layout()->setContentsMargins(shown ? shadow_.Margins() : QMargins());
  update();
}

QMargins WindowImplBase::ReadEdgesProperty(QWidget* widget, const char* name) {
  // Parts that are not numbers read as 0: "0,0,0,30" is a caption 30 pixels high across the whole
  // width.
  const QStringList parts = widget->property(name).toString().split(',');
  if (parts.size() != 4) return {};
  return QMargins(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt(),
                  parts[3].trimmed().toInt());
}

void WindowImplBase::CenterWindow() {
  QRect area;
  // Centres on the owner's top-level window while it is visible, else on the available area of the
  // window's screen or the primary screen; with neither, the window stays put.
  if (QWidget* owner = parentWidget(); owner && owner->isVisible()) {
    area = owner->window()->frameGeometry();
  } else if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isEmpty()) return;
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void WindowImplBase::ShowWindow(bool show) {
  if (!show) {
    hide();
    return;
  }
  QWidget::show();
  // Windows that must not take focus, such as the Popup kind, are neither raised nor activated, so
  // their owner keeps focus.
  if (!testAttribute(Qt::WA_ShowWithoutActivating) && !(windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
    raise();
    activateWindow();
  }
}

int WindowImplBase::ShowModal() {
  // A window that is not created, or is already closed, returns the last close code without
  // showing.
  if (!created_ || finalized_) return closeCode_;
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  QEventLoop loop;
  modalLoop_ = &loop;
  ShowWindow(true);
  // Blocks in a nested loop until Finalize exits it with the close code.
  const int code = loop.exec(QEventLoop::DialogExec);
  modalLoop_ = nullptr;
  return code;
}

void WindowImplBase::Close(int code) {
  if (finalized_) return;
  // Stored before close() because closeEvent may finalize at once and hand the code to the modal
  // loop.
  closeCode_ = code;
  QWidget::close();
}

void WindowImplBase::closeEvent(QCloseEvent* event) {
  // Once finalized, further close events are accepted without running the hooks again.
  if (finalized_) {
    event->accept();
    return;
  }
  if (!OnCloseRequest()) {
    event->ignore();
    return;
  }
  event->accept();
  Finalize();
}

void WindowImplBase::Finalize() {
  // Set first so that Close and closeEvent do nothing if the steps below start another close;
  // after Unregister, FromHandle no longer finds this window.
  finalized_ = true;
  hide();
  manager_.RemoveNotifier(this);
  Unregister();
  if (modalLoop_) modalLoop_->exit(closeCode_);
  OnFinalMessage();
}

void WindowImplBase::Unregister() {
  // Also called by the destructor after Finalize; the reset handle makes the second call a no-op.
  if (handle_ == kNoWindow) return;
  Registry().erase(handle_);
  UnregisterWindow(handle_);
  handle_ = kNoWindow;
}

WindowImplBase* WindowImplBase::FromHandle(WindowHandle handle) {
  auto found = Registry().find(handle);
  return found == Registry().end() ? nullptr : found->second;
}

bool WindowImplBase::PostMessage(uint32_t id, intptr_t wParam, intptr_t lParam, std::unique_ptr<Payload> payload) {
  return orin::PostMessage(handle_, id, wParam, lParam, std::move(payload));
}

intptr_t WindowImplBase::SendMessage(uint32_t id, intptr_t wParam, intptr_t lParam) {
  intptr_t result = 0;
  orin::SendMessage(handle_, Message{id, wParam, lParam}, &result);
  return result;
}

void WindowImplBase::Deliver(Message message) {
  // Queued to the widget's thread, where customEvent dispatches it.
  QCoreApplication::postEvent(this, new CMessageEvent(std::move(message)));
}

bool WindowImplBase::IsOwnerThread() const { return std::this_thread::get_id() == ownerThread_; }

intptr_t WindowImplBase::Dispatch(Message& message) {
  bool handled = false;
  // Subclasses see every message first; an unhandled WM_CLOSE closes with code 1, and any other
  // unhandled message answers 0.
  const intptr_t result = HandleCustomMessage(message, handled);
  if (handled) return result;
  if (message.id == WM_CLOSE) Close();
  return 0;
}

intptr_t WindowImplBase::HandleCustomMessage(Message&, bool& handled) {
  handled = false;
  return 0;
}

void WindowImplBase::customEvent(QEvent* event) {
  if (event->type() == CMessageEvent::EventType()) {
    Dispatch(static_cast<CMessageEvent*>(event)->message());
    return;
  }
  if (event->type() == WindowInitEventType()) {
    TNotifyUI msg;
    msg.sType = "windowinit";
    Notify(msg);
    return;
  }
  QWidget::customEvent(event);
}

void WindowImplBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!windowInitSent_ && created_) {
    windowInitSent_ = true;
    // Once the window is on screen with its skin laid out, as the toolkit has always done.
    QCoreApplication::postEvent(this, new QEvent(WindowInitEventType()));
  }
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  // Only "click" notifications get default handling; everything else is left to overrides.
  if (msg.sType == "click") OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  // Caption buttons are recognised by the names of the skin's controls.
  const std::string name = msg.pSender->GetName();
  if (name == "closebtn") {
    Close();
  } else if (name == "minbtn") {
    SendSysCommand(SC_MINIMIZE);
  } else if (name == "maxbtn") {
    SendSysCommand(SC_MAXIMIZE);
  } else if (name == "restorebtn") {
    SendSysCommand(SC_RESTORE);
  }
}

void WindowImplBase::SendSysCommand(int command) {
  bool handled = false;
  // The handled flag is dropped: a command that neither the base nor an override takes does
  // nothing.
  OnSysCommand(command, handled);
}

void WindowImplBase::OnSysCommand(int command, bool& handled) {
  handled = true;
  switch (command) {
    case SC_CLOSE: Close(); break;
    case SC_MINIMIZE: showMinimized(); break;
    case SC_MAXIMIZE: showMaximized(); break;
    case SC_RESTORE: showNormal(); break;
    default: handled = false;
  }
}

void WindowImplBase::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    // Maximizing or going full screen drops the shadow margin, and restoring brings it back.
    ApplyShadow();
    OnWindowStateChanged();
  }
}

void WindowImplBase::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // Nothing is drawn while the margin is zero, as it is when maximized.
  if (!shadow_.IsCreated() || !layout() || layout()->contentsMargins().isNull()) return;
  QPainter painter(this);
  shadow_.Paint(painter, rect().marginsRemoved(layout()->contentsMargins()));
}

QPoint WindowImplBase::ContentPoint(const QPointF& windowPoint) const {
  const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
  // Mouse positions include the shadow margin, but caption and size-box edges are in content
  // coordinates.
  return windowPoint.toPoint() - QPoint(margins.left(), margins.top());
}

bool WindowImplBase::InCaption(const QPoint& point) const {
  // A caption with no height turns off caption dragging and double-click maximizing.
  if (caption_.bottom() <= 0) return false;
  const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
  const int contentWidth = width() - margins.left() - margins.right();
  // The right edge excludes caption_.right pixels: with a content width of 400 and "0,0,100,30", x
  // from 0 to 299 drags and the last 100 pixels stay free for buttons.
  return point.y() >= caption_.top() && point.y() < caption_.bottom() && point.x() >= caption_.left() &&
         point.x() < contentWidth - caption_.right();
}

Qt::Edges WindowImplBase::SizeBoxEdges(const QPoint& point) const {
  Qt::Edges edges;
  // No resizing borders while maximized or when the skin declares none.
  if (isMaximized() || sizeBox_.isNull()) return edges;
  const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
  const QSize content = size().shrunkBy(margins);
  // The edges combine: with 4-pixel borders, a point at (2,2) gives Left and Top, a diagonal
  // resize.
  if (point.x() < sizeBox_.left()) edges |= Qt::LeftEdge;
  if (point.x() >= content.width() - sizeBox_.right()) edges |= Qt::RightEdge;
  if (point.y() < sizeBox_.top()) edges |= Qt::TopEdge;
  if (point.y() >= content.height() - sizeBox_.bottom()) edges |= Qt::BottomEdge;
  return edges;
}

void WindowImplBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint point = ContentPoint(event->position());
  const Qt::Edges edges = SizeBoxEdges(point);
  // When the platform takes the resize, the press goes no further; otherwise a press in the
  // caption only arms a move.
  if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) return;
  if (!InCaption(point)) return QWidget::mousePressEvent(event);
  // The move starts once the mouse moves: a window manager's move that starts on the press takes
  // the mouse, and the caption would never see the second click of a double-click.
  pressedInCaption_ = true;
  pressPoint_ = event->globalPosition().toPoint();
  // The press position relative to the window's top-left corner, kept so a hand-made drag moves
  // the window without a jump.
  dragOffset_ = pressPoint_ - pos();
}

void WindowImplBase::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    move(event->globalPosition().toPoint() - dragOffset_);
    return;
  }
  if (pressedInCaption_ && (event->buttons() & Qt::LeftButton) &&
      (event->globalPosition().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
    pressedInCaption_ = false;
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    // No window manager to move it (or one that refuses): follow the mouse ourselves.
    dragging_ = !isMaximized();
    if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void WindowImplBase::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  pressedInCaption_ = false;
  QWidget::mouseReleaseEvent(event);
}

void WindowImplBase::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only windows that have a size box toggle maximize from a caption double-click.
  if (event->button() == Qt::LeftButton && InCaption(ContentPoint(event->position())) && !sizeBox_.isNull()) {
    SendSysCommand(isMaximized() ? SC_RESTORE : SC_MAXIMIZE);
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

}  // namespace orin
