/*
 * Two flags track the button's state: hot while the mouse is over it, pushed while the left button
 * is held on it. These flags choose the state image and the text colour. A left release inside the
 * button, or Enter, Return or space, calls Activate, which sends "click" through the manager. The
 * property setters store image descriptions and colours, then repaint.
 */
#include "ui/button_ui.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace orin {

CButtonUI::CButtonUI(QWidget* parent) : CLabelUI(parent) {
  SetTextStyle(DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

bool CButtonUI::Activate() {
  // The mouse and the keyboard both come through here, so a hidden or disabled button sends
  // nothing.
  if (!isEnabled() || !isVisible()) return false;
  SendNotify("click");
  return true;
}

void CButtonUI::SetHotTextColorText(const QString& text) {
  hotTextColor_ = ParseColor(text);
  update();
}

void CButtonUI::SetImage(std::string& field, const QString& text) {
  field = text.toStdString();
  update();
}

void CButtonUI::enterEvent(QEnterEvent* event) {
  hot_ = true;
  update();
  CLabelUI::enterEvent(event);
}

void CButtonUI::leaveEvent(QEvent* event) {
  hot_ = false;
  update();
  CLabelUI::leaveEvent(event);
}

void CButtonUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return CLabelUI::mousePressEvent(event);
  pushed_ = true;
  update();
}

void CButtonUI::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return CLabelUI::mouseReleaseEvent(event);
  // The flag is read before it is cleared, so a release with no earlier press on this button does
  // not click.
  const bool wasPushed = pushed_;
  pushed_ = false;
  update();
  // A click needs the press on this button and the release inside its rect, so dragging off before
  // releasing cancels it.
  if (wasPushed && rect().contains(event->position().toPoint())) Activate();
}

void CButtonUI::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: Activate(); return;
    default: CLabelUI::keyPressEvent(event);
  }
}

// The first matching state wins, in the order disabled, pushed, hot, focused. If that state has no
// image or drawing it fails, the normal image is drawn instead.
void CButtonUI::PaintStatusImage(QPainter& painter) {
  if (!isEnabled()) {
    if (!disabledImage_.empty() && DrawImage(painter, disabledImage_)) return;
  } else if (pushed_) {
    if (!pushedImage_.empty() && DrawImage(painter, pushedImage_)) return;
  } else if (hot_) {
    if (!hotImage_.empty() && DrawImage(painter, hotImage_)) return;
  } else if (hasFocus()) {
    if (!focusedImage_.empty() && DrawImage(painter, focusedImage_)) return;
  }
  if (!normalImage_.empty()) DrawImage(painter, normalImage_);
}

QColor CButtonUI::CurrentTextColor() const {
  // An alpha of zero means no hot colour was set (the default, or a string ParseColor rejected),
  // so the label's colour is used.
  if (isEnabled() && (hot_ || pushed_) && hotTextColor_.alpha() != 0) return hotTextColor_;
  return CLabelUI::CurrentTextColor();
}

}  // namespace orin
