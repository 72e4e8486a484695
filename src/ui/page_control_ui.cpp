/*
 * Draws and drives a row of page buttons whose labels, positions and press rules come from the
 * page-control rules functions; this class keeps the total, the labels and the index of the
 * highlighted button, and rebuilds the labels after every page change. SetPage and SetPages clamp
 * their input and route through Relabel, which also refreshes the accessible name and repaints.
 * Mouse presses and the Left, Right, PageUp and PageDown keys all end in PressButton, so a press
 * from either source is checked by the same rule and sends "clickpage" only when the page actually
 * changes.
 */
#include "ui/page_control_ui.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/logic/page_control_rules.h"
#include "ui/render_engine.h"

namespace orin {

CPageControlUI::CPageControlUI(QWidget* parent) : CControlUI(parent) {
  SetFixedHeight(kPageControlHeight);
  setFixedWidth(kInitialWidth);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Builds the first labels for one page, since `total_` starts at 1.
  Relabel(1);
}

void CPageControlUI::SetPages(int total) { SetPage(CurrentPage(), total); }

void CPageControlUI::SetPage(int page, int total) {
  // A total of zero or less is shown as one page; the page is then clamped into 1..total, so
  // SetPage(7, 5) shows page 5.
  total_ = std::max(total, 1);
  setFixedWidth(PageControlWidth(total_));
  Relabel(std::clamp(page, 1, total_));
}

void CPageControlUI::Relabel(int page) {
  labels_ = PageButtonLabels(total_, page);
  current_ = ButtonOfPage(labels_, page);
  UpdateAccessibleName();
  update();
}

int CPageControlUI::CurrentPage() const {
  // The first and last buttons are the previous and next buttons, so a current index on either of
  // them, or outside the labels, reads as page 1.
  if (current_ <= 0 || current_ >= static_cast<int>(labels_.size()) - 1) return 1;
  return std::stoi(labels_[static_cast<size_t>(current_)]);
}

QRect CPageControlUI::ButtonRect(int index) const {
  const PageButtonRect rect = PageButtonRectAt(index, static_cast<int>(labels_.size()), width());
  return QRect(rect.left, 0, rect.right - rect.left, height());
}

void CPageControlUI::PressButton(int index) {
  // An empty result means the press would not move anywhere, so nothing is relabelled and no
  // "clickpage" is sent.
  const std::optional<int> page = PageForPress(labels_, index, CurrentPage(), total_);
  if (!page) return;
  Relabel(*page);
  SendNotify("clickpage");
}

void CPageControlUI::UpdateAccessibleName() {
  setAccessibleName(
      QString::fromStdString("第 " + std::to_string(CurrentPage()) + " 页，共 " + std::to_string(total_) + " 页"));
}

void CPageControlUI::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor border = QColor::fromRgba(kBorderColor);
  const QColor currentFill = QColor::fromRgba(kCurrentColor);
  for (int index = 0; index < static_cast<int>(labels_.size()); ++index) {
    const QRect rect = ButtonRect(index);
    const std::string& label = labels_[static_cast<size_t>(index)];
    const bool current = index == current_;
    // The fill is inset by one pixel so the border drawn next stays visible around the current
    // button.
    if (current) CRenderEngine::DrawColor(painter, rect.adjusted(1, 1, -1, -1), currentFill);
    if (label != kPageGapLabel) CRenderEngine::DrawRect(painter, rect, 1, border);
    CRenderEngine::DrawText(painter, rect, label, current ? QColor(Qt::white) : QColor(0x33, 0x33, 0x33), font(),
                            DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
}

void CPageControlUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return CControlUI::mousePressEvent(event);
  const int index = PageButtonAt(event->position().toPoint().x(), static_cast<int>(labels_.size()), width());
  if (index >= 0) PressButton(index);
}

void CPageControlUI::mouseMoveEvent(QMouseEvent* event) {
  const int index = PageButtonAt(event->position().toPoint().x(), static_cast<int>(labels_.size()), width());
  // Uses the same rule as PressButton, so the hand cursor appears only over buttons whose press
  // would change the page.
  const bool clickable = index >= 0 && PageForPress(labels_, index, CurrentPage(), total_).has_value();
  if (clickable) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  CControlUI::mouseMoveEvent(event);
}

void CPageControlUI::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    // Button 0 is the previous button; PressButton ignores the press when it leads nowhere, for
    // example on page 1.
    case Qt::Key_PageUp: PressButton(0); return;
    case Qt::Key_Right:
    case Qt::Key_PageDown: PressButton(static_cast<int>(labels_.size()) - 1); return;
    default: CControlUI::keyPressEvent(event);
  }
}

}  // namespace orin
