#pragma once
// What the browser handler tells the main window. The main window implements it; every call
// arrives on the UI thread (QtWebEngine's callbacks run there). OnBrowserCreated, OnBrowserClosed
// and OnSignedOut come on a later turn of the event loop than the browser event behind them, so
// the window may load pages, delete cookies or release the handler in them.
#include <string>

#include "browser/logic/history_entry.h"

namespace orin {

class CBrowserView;  // the browser's widget (src/browser/browser_view.h)

class CefDelegate {
 public:
  virtual ~CefDelegate() = default;

  // UI thread.
  // The browser's widget exists; the window puts it into its "webwnd" container.
  virtual void OnBrowserCreated(CBrowserView* browser) = 0;
  // The browser has closed (after RequestClose) and its widget is about to be deleted; the
  // window closes for good unless it is closing already.
  virtual void OnBrowserClosed(CBrowserView* browser) = 0;
  // The service signed the user out; `pushedOut`: the account was signed in elsewhere.
  virtual void OnSignedOut(bool pushedOut) = 0;
  // Shows the page of a history entry; false when the window has no such page.
  virtual bool ShowPage(const HistoryEntry& entry) = 0;
  virtual void OnHistoryChanged() = 0;
  // The main frame could not load `address` (the client's own notice is shown in its place).
  virtual void OnPageLoadFailed(const std::string& /*address*/) {}
};

}  // namespace orin
