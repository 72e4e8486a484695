/*
 * Builds an overlay that sits over its parent and shows either a waiting title or a failure
 * message with a Retry button and an optional second button. Each Show… call resets the callbacks
 * and the visible parts before covering the parent, so nothing from an earlier notice lingers;
 * HideNotice clears everything. A click runs its stored callback only when one is set. While the
 * overlay is visible, an event filter on the parent keeps it the parent's size and raised above
 * any new children.
 */
#include "browser/browser_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orin {
namespace {

// Qt style sheets match a namespaced class by writing "::" as "--". The # names are the object
// names set in the constructor.
const char kStyle[] = R"CSS(
orin--CBrowserNotice { background: #f4f6f9; }
QLabel#noticeTitle { color: #17467d; font-size: 20px; font-weight: bold; }
QLabel#noticeText { color: #333; font-size: 14px; }
QLabel#noticeDetail { color: #889; font-size: 12px; }
QPushButton#noticeRetry { background: #ff7f00; color: white; border: 0; border-radius: 4px;
                          padding: 8px 28px; font-size: 14px; }
QPushButton#noticeRetry:hover { background: #ff9a33; }
QPushButton#noticeSecond { background: white; color: #ff7f00; border: 1px solid #ff7f00; border-radius: 4px;
                           padding: 7px 27px; font-size: 14px; }
QPushButton#noticeSecond:hover { background: #fff3e6; }
)CSS";

}  // namespace

CBrowserNotice::CBrowserNotice(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(this)),
      text_(new QLabel(this)),
      detail_(new QLabel(this)),
      retry_(new QPushButton(this)),
      second_(new QPushButton(this)) {
  setObjectName(QStringLiteral("browserNotice"));
  // Without this attribute, a plain QWidget subclass does not paint the style sheet's background.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QString::fromLatin1(kStyle));
  title_->setObjectName(QStringLiteral("noticeTitle"));
  text_->setObjectName(QStringLiteral("noticeText"));
  detail_->setObjectName(QStringLiteral("noticeDetail"));
  retry_->setObjectName(QStringLiteral("noticeRetry"));
  second_->setObjectName(QStringLiteral("noticeSecond"));
  for (QLabel* label : {title_, text_, detail_}) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Plain text format means an address or error text containing markup is shown exactly as it
    // is.
    label->setTextFormat(Qt::PlainText);
  }
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  for (QPushButton* button : {retry_, second_}) button->setCursor(Qt::PointingHandCursor);
  connect(retry_, &QPushButton::clicked, this, [this] {
    if (onRetry_) onRetry_();
  });
  connect(second_, &QPushButton::clicked, this, [this] {
    if (onSecond_) onSecond_();
  });
  // The second button appears only through ShowSecondAction.
  second_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 40, 40, 40);
  layout->setSpacing(14);
  layout->addStretch(2);
  layout->addWidget(title_);
  layout->addWidget(text_);
  layout->addWidget(detail_);
  layout->addSpacing(8);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(16);
  buttons->addStretch(1);
  buttons->addWidget(retry_);
  buttons->addWidget(second_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->addStretch(3);

  // Watching the parent is what lets eventFilter follow its resizes and its new children.
  if (parent) parent->installEventFilter(this);
  hide();
}

void CBrowserNotice::ShowSigningIn(const QString& text) {
  kind_ = Kind::SigningIn;
  // A signing-in notice has nothing to click, so any earlier Retry action is dropped.
  onRetry_ = nullptr;
  DropSecondAction();
  title_->setText(text);
  text_->hide();
  detail_->hide();
  retry_->hide();
  Cover();
}

void CBrowserNotice::ShowLoadFailed(const QString& title, const QString& text, const QString& detail,
                                    const QString& retryLabel, std::function<void()> retry) {
  kind_ = Kind::LoadFailed;
  onRetry_ = std::move(retry);
  DropSecondAction();
  title_->setText(title);
  text_->setText(text);
  detail_->setText(detail);
  retry_->setText(retryLabel);
  text_->show();
  // An empty detail hides its line rather than leaving a blank gap.
  detail_->setVisible(!detail.isEmpty());
  retry_->show();
  Cover();
}

void CBrowserNotice::ShowSecondAction(const QString& label, std::function<void()> action) {
  // Ignored unless a failure notice is current, so no second button can appear on the signing-in
  // notice or on a hidden one.
  if (kind_ != Kind::LoadFailed) return;
  onSecond_ = std::move(action);
  second_->setText(label);
  second_->show();
}

void CBrowserNotice::DropSecondAction() {
  onSecond_ = nullptr;
  second_->hide();
}

void CBrowserNotice::HideNotice() {
  kind_ = Kind::None;
  onRetry_ = nullptr;
  DropSecondAction();
  hide();
}

QString CBrowserNotice::TitleText() const { return title_->text(); }

QString CBrowserNotice::DetailText() const { return detail_->text(); }

void CBrowserNotice::Cover() {
  // The size is set on every Cover, because the filter follows resizes only while the notice is
  // visible.
  if (QWidget* parent = parentWidget()) setGeometry(parent->rect());
  show();
  raise();
}

bool CBrowserNotice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && isVisible()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The view makes a new widget for the page's rendering now and then; the notice stays on top.
    if (event->type() == QEvent::ChildAdded) QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
  }
  // The base result is returned, so the parent's events are never consumed here.
  return QWidget::eventFilter(watched, event);
}

}  // namespace orin
