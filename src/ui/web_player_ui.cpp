/*
 * Hosts a web page inside a control. An off-the-record profile and a margin-free view fill the
 * control. Full-screen requests from the page are handled by moving the view out of the layout
 * into its own top-level window and back again. An optional input filter is installed on the view
 * and follows the child widgets it creates.
 */
#include "ui/web_player_ui.h"

#include <QChildEvent>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace orin {

CWebPlayerUI::CWebPlayerUI(QWidget* parent) : CControlUI(parent) {
  profile_ = new QWebEngineProfile(this);  // no storage name: off the record, nothing kept on disk
  view_ = new QWebEngineView(this);
  view_->setPage(new QWebEnginePage(profile_, view_));
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  view_->page()->setBackgroundColor(Qt::black);
  QWebEngineSettings* settings = view_->page()->settings();
  settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  // Media in the page may start playing without a click or key press first.
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  connect(view_->page(), &QWebEnginePage::fullScreenRequested, this, &CWebPlayerUI::OnFullScreenRequest);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->addWidget(view_);
}

CWebPlayerUI::~CWebPlayerUI() {
  // The page must go before its profile.
  delete view_;
  // The pointer is nulled so the null checks in the other methods treat the view as gone.
  view_ = nullptr;
}

void CWebPlayerUI::Load(const QString& address) {
  if (view_) view_->load(QUrl(address));
}

QString CWebPlayerUI::CurrentAddress() const { return view_ ? view_->url().toString() : QString(); }

void CWebPlayerUI::RunScript(const QString& script, std::function<void(const QVariant&)> done) {
  if (!view_) return;
  if (done) {
    // The callback is moved into the lambda, which runs it with the script's result.
    view_->page()->runJavaScript(script, [done = std::move(done)](const QVariant& value) { done(value); });
  } else {
    view_->page()->runJavaScript(script);
  }
}

void CWebPlayerUI::ExitFullScreen() {
  if (fullScreen_ && view_) view_->page()->triggerAction(QWebEnginePage::ExitFullScreen);
}

void CWebPlayerUI::OnFullScreenRequest(QWebEngineFullScreenRequest request) {
  // A request for the state already in effect, or one arriving with no view, is rejected.
  if (!view_ || request.toggleOn() == fullScreen_) {
    request.reject();
    return;
  }
  request.accept();
  fullScreen_ = request.toggleOn();
  if (fullScreen_) {
    // Removed from the layout and unparented, the view becomes a top-level window that can go full
    // screen.
    layout_->removeWidget(view_);
    view_->setParent(nullptr);
    view_->showFullScreen();
  } else {
    view_->showNormal();
    // Back in the control, the view rejoins the layout and is shown again, since reparenting hides
    // it.
    view_->setParent(this);
    layout_->addWidget(view_);
    view_->show();
  }
  view_->setFocus();
}

void CWebPlayerUI::SetInputFilter(QObject* filter) {
  inputFilter_ = filter;
  if (!view_) return;
  // The player itself watches the view, so eventFilter can extend the input filter to children
  // added later.
  view_->installEventFilter(this);
  WatchChildren();
}

void CWebPlayerUI::WatchChildren() {
  if (!view_ || !inputFilter_) return;
  view_->installEventFilter(inputFilter_);
  for (QWidget* child : view_->findChildren<QWidget*>()) {
    child->removeEventFilter(inputFilter_);  // once each
    child->installEventFilter(inputFilter_);
  }
}

bool CWebPlayerUI::eventFilter(QObject* watched, QEvent* event) {
  // The view makes a new widget for its pages now and then: the filter follows.
  if (watched == view_ && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)) {
    WatchChildren();
  }
  return CControlUI::eventFilter(watched, event);
}

}  // namespace orin
