#pragma once
// The base of every window: a frameless top-level widget whose content is built from its skin,
// registered on the message bus under its window class name so that any thread can post it
// messages (they are handled on the UI thread), with caption dragging, a drop shadow, modal runs
// and the close handshake hooks the windows need.
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <thread>

#include "platform/message_bus.h"
#include "ui/notify_ui.h"
#include "ui/paint_manager_ui.h"
#include "ui/wnd_shadow.h"

namespace orin {

// System commands (the values windows send themselves).
constexpr int SC_MINIMIZE = 0xF020;
constexpr int SC_MAXIMIZE = 0xF030;
constexpr int SC_CLOSE = 0xF060;
constexpr int SC_RESTORE = 0xF120;

class WindowImplBase : public QWidget, public INotifyUI, public IMessageReceiver {
  Q_OBJECT

 public:
  enum class Kind {
    Frame,   // a top-level application window
    Dialog,  // owned by another window, on top of it
    Popup,   // borderless tool window (menus, tips): no task-bar entry, takes no focus from its owner
    Child,   // drawn inside its owner (the player, the folding tab), still reached by its class name
  };

  WindowImplBase();
  ~WindowImplBase() override;

  // --- what each window supplies ---
  virtual std::string GetWindowClassName() const = 0;
  virtual std::string GetSkinFolder() const { return "Skin"; }
  virtual std::string GetSkinFile() const = 0;

  // --- UI thread ---
  // Builds the window from its skin, registers it under its class name and runs InitWindow.
  // `owner` may be null. False (logged) when the skin cannot be built.
  bool Create(QWidget* owner, const std::string& windowName, Kind kind = Kind::Frame, bool visible = false,
              bool topmost = false);
  bool IsCreated() const { return created_; }
  void CenterWindow();
  void ShowWindow(bool show = true);
  // Shows the window modal and returns the code given to Close.
  int ShowModal();
  // Asks the window to close (the close hooks may refuse); `code` is what ShowModal returns.
  void Close(int code = 1);
  WindowHandle GetHWND() const { return handle_; }
  CPaintManagerUI& PaintManager() { return manager_; }
  bool PostMessage(uint32_t id, intptr_t wParam = 0, intptr_t lParam = 0, std::unique_ptr<Payload> payload = nullptr);
  intptr_t SendMessage(uint32_t id, intptr_t wParam = 0, intptr_t lParam = 0);
  // Runs a system command as the window's own caption buttons do.
  void SendSysCommand(int command);

  // UI thread: the window registered under `handle`; nullptr when it is gone.
  static WindowImplBase* FromHandle(WindowHandle handle);

  // --- IMessageReceiver ---
  void Deliver(Message message) override;  // any thread
  intptr_t Dispatch(Message& message) override;
  bool IsOwnerThread() const override;

  // --- INotifyUI (UI thread) ---
  void Notify(TNotifyUI& msg) override;

 protected:
  // UI thread hooks.
  // Once the skin is built, before the "windowinit" notification.
  virtual void InitWindow() {}
  // "click" notifications; the base handles the caption buttons by name.
  virtual void OnClick(TNotifyUI& msg);
  // Posted and sent messages; set `handled` to keep the base's handling away.
  virtual intptr_t HandleCustomMessage(Message& message, bool& handled);
  // The close request: false keeps the window open.
  virtual bool OnCloseRequest() { return true; }
  // The system command; set `handled` to consume it.
  virtual void OnSysCommand(int command, bool& handled);
  // After the window closed for good: unregistered, hidden, modal run ended.
  virtual void OnFinalMessage() {}
  // The control for a class name of the skin the toolkit does not know; nullptr: none.
  virtual QWidget* CreateControl(const std::string& className) {
    (void)className;
    return nullptr;
  }
  virtual void OnWindowStateChanged() {}

  CWndShadow& Shadow() { return shadow_; }
  void ApplyShadow();

  void closeEvent(QCloseEvent* event) override;
  void customEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

  CPaintManagerUI manager_;

 private:
  void Finalize();
  void Unregister();
  QPoint ContentPoint(const QPointF& windowPoint) const;
  bool InCaption(const QPoint& contentPoint) const;
  Qt::Edges SizeBoxEdges(const QPoint& contentPoint) const;
  static QMargins ReadEdgesProperty(QWidget* widget, const char* name);

  WindowHandle handle_ = kNoWindow;
  std::thread::id ownerThread_;
  bool created_ = false;
  bool finalized_ = false;
  bool windowInitSent_ = false;
  int closeCode_ = 1;
  QPointer<QEventLoop> modalLoop_;
  CWndShadow shadow_;
  QMargins caption_;  // left, top, right, bottom of the skin's "caption": bottom is its height
  QMargins sizeBox_;  // widths of the resizing borders
  bool dragging_ = false;
  QPoint dragOffset_;
  bool pressedInCaption_ = false;  // a left press in the caption that has not moved yet
  QPoint pressPoint_;
};

}  // namespace orin
