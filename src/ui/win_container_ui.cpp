/*
 * Hosts another window's widget as a child and keeps it fitted to the control. SetWindow adopts
 * the widget and resets the ratio. SetAspectRatio and every resize recompute FittedRect and
 * reposition the widget through Fit. Resize and move events both send "poschanged". A widget
 * adopted while the control has no area waits in pendingShow_ until the first resize that gives
 * the control one.
 */
#include "ui/win_container_ui.h"

#include <cmath>

namespace orin {

CWinContainerUI::CWinContainerUI(QWidget* parent) : CControlUI(parent) {}

void CWinContainerUI::SetWindow(QWidget* window) {
  window_ = window;
  // A new window, or none, starts with no ratio and no pending show, so nothing carries over from
  // the previous window.
  ratioWidth_ = ratioHeight_ = 0;
  pendingShow_ = false;
  if (!window_) return;
  window_->setParent(this);
  Fit();
  if (rect().isEmpty()) {
    pendingShow_ = true;  // shown by the first resize that gives the control an area
  } else {
    window_->show();
  }
}

void CWinContainerUI::SetAspectRatio(int width, int height) {
  ratioWidth_ = width;
  ratioHeight_ = height;
  Fit();
}

QRect CWinContainerUI::FittedRect() const {
  const QRect whole = rect();
  if (ratioWidth_ <= 0 || ratioHeight_ <= 0 || whole.isEmpty()) return whole;
  const double ratio = static_cast<double>(ratioWidth_) / ratioHeight_;
  int width = whole.width();
  // The width is fitted first, then the height if it overflows: a 1000x500 control at 16:9 gives
  // height 563 > 500, so height 500 and width 889, centred at x offset 55.
  int height = static_cast<int>(std::lround(width / ratio));
  if (height > whole.height()) {
    height = whole.height();
    width = static_cast<int>(std::lround(height * ratio));
  }
  return QRect(whole.x() + (whole.width() - width) / 2, whole.y() + (whole.height() - height) / 2, width, height);
}

void CWinContainerUI::Fit() {
  if (!window_) return;
  const QRect target = FittedRect();
  if (window_->geometry() != target) window_->setGeometry(target);
}

void CWinContainerUI::resizeEvent(QResizeEvent* event) {
  CControlUI::resizeEvent(event);
  Fit();
  // The area check keeps a resize to an empty rectangle from showing the window too early.
  if (pendingShow_ && window_ && !rect().isEmpty()) {
    pendingShow_ = false;
    window_->show();
  }
  SendNotify("poschanged");
}

void CWinContainerUI::moveEvent(QMoveEvent* event) {
  CControlUI::moveEvent(event);
  SendNotify("poschanged");
}

}  // namespace orin
