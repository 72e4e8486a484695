/*
 * Passes the button's mouse entering, mouse leaving and destruction on to whichever menu hooks are
 * set, after the base class has updated its hot state.
 */
#include "ui/button_ex.h"

namespace orin {

CButtonEx::CButtonEx(QWidget* owner) : owner_(owner) { SetTextStyle(DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS); }

CButtonEx::~CButtonEx() {
  if (hooks_.close) hooks_.close();
}

void CButtonEx::enterEvent(QEnterEvent* event) {
  CButtonUI::enterEvent(event);
  if (hooks_.show) hooks_.show();
}

void CButtonEx::leaveEvent(QEvent* event) {
  CButtonUI::leaveEvent(event);
  if (hooks_.hide) hooks_.hide();
}

}  // namespace orin
