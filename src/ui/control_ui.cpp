/*
 * Holds the state that all skin controls share and paints it in a fixed order, each step a virtual
 * that subclasses replace. The manager is held through a QPointer, so once the manager is
 * destroyed, notifications, timer cleanup and image drawing get no manager.
 */
#include "ui/control_ui.h"

#include <QPainter>

#include "ui/paint_manager_ui.h"
#include "ui/render_engine.h"

namespace orin {

CControlUI::CControlUI(QWidget* parent) : QWidget(parent) {}

CControlUI::~CControlUI() {
  // Removes the timers the manager keeps for this control before the control goes.
  if (manager_) manager_->KillTimers(this);
}

void CControlUI::SetText(const std::string& text) {
  // Unchanged text skips the relayout and the repaint.
  if (text_ == text) return;
  text_ = text;
  updateGeometry();
  update();
}

void CControlUI::SetEnabled(bool enabled) {
  setEnabled(enabled);
  update();
}

void CControlUI::SetFixedHeight(int height) {
  fixedHeight_ = height;
  // Zero or a negative value is stored but leaves the widget's height constraint as it was.
  if (height > 0) setFixedHeight(height);
}

void CControlUI::SetBkImage(const std::string& description) {
  bkImage_ = description;
  update();
}

void CControlUI::SetBkColor(const QColor& color) {
  bkColor_ = color;
  update();
}

void CControlUI::SetBorderColorText(const QString& text) {
  borderColor_ = ParseColor(text);
  update();
}

void CControlUI::SetBorderSize(int size) {
  borderSize_ = size;
  update();
}

QRect CControlUI::GetPos() const {
  const QWidget* top = window();
  // Maps the origin up to the top-level window. A control at (5,5) inside a panel at (10,20) gives
  // (15,25).
  return QRect(mapTo(top, QPoint(0, 0)), size());
}

void CControlUI::SetManager(CPaintManagerUI* manager) { manager_ = manager; }

void CControlUI::SendNotify(const std::string& type, intptr_t wParam, intptr_t lParam) {
  if (manager_) manager_->SendNotify(this, type, wParam, lParam);
}

QColor CControlUI::ParseColor(const QString& text) {
  QColor color = QColor::fromString(text.trimmed());
  // An invalid string becomes transparent black, whose zero alpha the buttons read as no colour
  // set.
  return color.isValid() ? color : QColor(0, 0, 0, 0);
}

void CControlUI::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  PaintBkColor(painter);
  PaintBkImage(painter);
  PaintStatusImage(painter);
  PaintText(painter);
  PaintBorder(painter);
}

void CControlUI::PaintBkColor(QPainter& painter) { CRenderEngine::DrawColor(painter, rect(), bkColor_); }

void CControlUI::PaintBkImage(QPainter& painter) {
  if (!bkImage_.empty()) DrawImage(painter, bkImage_);
}

void CControlUI::PaintBorder(QPainter& painter) { CRenderEngine::DrawRect(painter, rect(), borderSize_, borderColor_); }

bool CControlUI::DrawImage(QPainter& painter, const std::string& description) {
  return CRenderEngine::DrawImage(painter, manager_, rect(), description);
}

}  // namespace orin
