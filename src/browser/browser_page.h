#pragma once
// The browser's page: refuses navigations that are client commands (the page stays as it was),
// tells which committed navigations were back/forward steps, and loads popups in itself.
#include <QWebEnginePage>
#include <functional>

namespace orin {

class CBrowserPage : public QWebEnginePage {
  Q_OBJECT

 public:
  // True when the address was a client command and has been handled; the navigation is refused.
  using CommandFilter = std::function<bool(const QUrl& url)>;

  // UI thread.
  CBrowserPage(QWebEngineProfile* profile, QObject* parent);

  void SetCommandFilter(CommandFilter filter) { commandFilter_ = std::move(filter); }
  // A main-frame back/forward navigation was accepted and has not committed yet.
  bool BackForwardPending() const { return backForwardPending_; }
  void ClearBackForwardPending() { backForwardPending_ = false; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  // Popups never get a window of their own (see OpenPopupHere).
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  void OpenPopupHere(const QUrl& url);

  CommandFilter commandFilter_;
  bool backForwardPending_ = false;
};

}  // namespace orin
