#pragma once
// The handler of the client's one browser: creates the browser's widget, keeps the combined
// history (web pages mixed with in-app pages), turns the school's links into messages for the
// main window, captures the sign-in, the service cookie and the "ZODEVA" ticket, and reports to
// the main window through CefDelegate.
//
// Every method runs on the UI thread: QtWebEngine delivers its callbacks there. OnBrowserCreated,
// OnBrowserClosed and OnSignedOut reach the delegate on a later turn of the event loop, so the
// window may load pages, delete cookies or delete this handler in them; ShowPage and
// OnHistoryChanged are called directly.
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "browser/logic/cef_delegate.h"
#include "browser/logic/history_entry.h"
#include "platform/message_bus.h"

namespace orin {

class CBrowserView;
class CCombinedHistory;
class CSignInCapture;

class CefClientHandler : public QObject {
  Q_OBJECT

 public:
  // Opens a share page in the system's browser; true when that worked.
  using ExternalOpener = std::function<bool(const QUrl&)>;

  // `owner` receives UM_PLAY_FROM_WEB and UM_OPEN_DOWNLOAD_SELECTION; UM_SIGNED_IN goes to the
  // window registered as "__op3MainWnd__".
  CefClientHandler(CefDelegate* delegate, WindowHandle owner, QObject* parent = nullptr);
  ~CefClientHandler() override;

  // --- UI thread: life span ---
  // Creates the browser's widget as a child of `parent` and starts loading `startAddress`;
  // OnBrowserCreated follows. False when this handler has a browser already.
  bool CreateBrowser(QWidget* parent, const std::string& startAddress);
  CBrowserView* Browser() const;
  // Asks the browser to close, not forced: the page's unload handlers run, then the closing
  // bit is set (DoClose), the widget goes and OnBrowserClosed follows.
  void RequestClose();
  bool IsClosing() const { return closing_; }
  // The window is going: no delegate call is made any more.
  void DetachDelegate();

  // --- UI thread: pages and history ---
  void LoadPage(const std::string& address);
  std::string GetPageAddress() const;  // "" without a browser
  void AddHistoryEntry(const HistoryEntry& entry, bool notify);
  void HistoryBack();
  void HistoryForward();
  bool CanHistoryForward() const;
  int HistoryIndex() const;
  int HistoryCount() const;
  void ClearHistory();  // sign-out: entries gone, both indexes -1

  // --- UI thread: sign-in ---
  std::string GetSignInTicket() const;
  std::string CookieText() const;  // "name=value;" per cookie of the sign-in host
  void SetSignInResult(bool success, const std::string& userName, int id);
  // Loads the sign-out page with the current address to return to (the sign-in entry page when the
  // current page is an account reply, whose address would sign in again).
  void SignOutWithReturn();
  // True from SignOutWithReturn until the sign-out page's reply has arrived (or did not within a
  // few seconds): loading another page or deleting the cookies before then would keep the
  // sign-out from reaching the service.
  bool SignOutPending() const;
  // Runs `step` once no sign-out is pending: at once, or when the pending one has ended.
  void WhenSignOutDone(std::function<void()> step);
  // Set when the window starts on the remembered account's sign-in address.
  void SetAutoSignIn(bool on) { autoSignIn_ = on; }
  bool AutoSignIn() const { return autoSignIn_; }

  // Tests: share pages go here instead of the system's browser.
  void SetExternalOpener(ExternalOpener opener);
  // Tests: how long a sign-out waits at most for the sign-out page.
  static constexpr int kSignOutWaitMs = 5000;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  bool closing_ = false;
  bool autoSignIn_ = false;
};

// UI thread: deletes every cookie of the browser's profile.
void DeleteAllCookies();

}  // namespace orin
