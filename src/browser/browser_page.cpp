#include "browser/browser_page.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

namespace orin {

CBrowserPage::CBrowserPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  // A page that cannot be loaded is explained by the client's own notice, in the interface
  // language, not by Chromium's English error page.
  settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  // New tabs, background tabs, popups and windows all load here instead: the client shows one page.
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) { OpenPopupHere(request.requestedUrl()); });
}

bool CBrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (commandFilter_ && commandFilter_(url)) return false;
  if (isMainFrame) backForwardPending_ = type == NavigationTypeBackForward;
  return true;
}

QWebEnginePage* CBrowserPage::createWindow(WebWindowType) { return nullptr; }

void CBrowserPage::OpenPopupHere(const QUrl& url) {
  if (url.isEmpty() || !url.isValid()) return;
  load(url);
}

}  // namespace orin
