#pragma once
// The browser's widget: a web view on the client's one persistent profile (CefClientApp), whose
// page turns the school's play, download and share links into client commands instead of
// loading them, and keeps popups in the same view. The main window shows it in "webwnd"; the
// browser handler (CefClientHandler) creates it, owns its life span and reads its events.
#include <QWebEngineView>
#include <string>

namespace orin {

class CBrowserNotice;
class CBrowserPage;

class CBrowserView : public QWebEngineView {
  Q_OBJECT

 public:
  // UI thread. The widget is a child of `parent` (may be null until the window adopts it).
  explicit CBrowserView(QWidget* parent = nullptr);
  ~CBrowserView() override;

  // UI thread.
  CBrowserPage* Page() const { return page_; }
  // Loads an address given as bytes: UTF-8, or code page 936 bytes the service expects raw
  // (each byte above 0x7F travels percent-encoded as it is).
  void LoadAddress(const std::string& address);
  std::string CurrentAddress() const;  // the main frame's address, percent-encoded; "" before any
  void GoBack();                       // the browser's own history
  void GoForward();
  void Reload();
  // The client's own page over the web page ("signing in…", a page that failed to load).
  CBrowserNotice* Notice() const { return notice_; }

 private:
  CBrowserPage* page_;      // child object of this view
  CBrowserNotice* notice_;  // child widget of this view
};

}  // namespace orin
