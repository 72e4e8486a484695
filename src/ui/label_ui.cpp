/*
 * Paints the label's text in its style and in the colour for its enabled state, inside the padded
 * rectangle, and sizes itself from the measured text plus padding. The skin sets the colours,
 * style and padding through the text setters.
 */
#include "ui/label_ui.h"

#include <QStringList>

namespace orin {

CLabelUI::CLabelUI(QWidget* parent) : CControlUI(parent) {}

void CLabelUI::SetTextStyle(unsigned style) {
  textStyle_ = style;
  update();
}

void CLabelUI::SetTextColor(const QColor& color) {
  textColor_ = color;
  update();
}

void CLabelUI::SetDisabledTextColorText(const QString& text) {
  disabledTextColor_ = ParseColor(text);
  update();
}

QString CLabelUI::TextPaddingText() const {
  return QString("%1,%2,%3,%4").arg(padding_.left()).arg(padding_.top()).arg(padding_.right()).arg(padding_.bottom());
}

void CLabelUI::SetTextPaddingText(const QString& text) {
  const QStringList parts = text.split(',');
  // Padding needs exactly four comma-separated numbers in left, top, right, bottom order; any
  // other count leaves the padding unchanged.
  if (parts.size() != 4) return;
  padding_ = QMargins(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt(),
                      parts[3].trimmed().toInt());
  updateGeometry();
  update();
}

QSize CLabelUI::sizeHint() const {
  const QSize text = CRenderEngine::GetTextSize(font(), GetText(), textStyle_);
  // For example, 80x16 text with padding 5,2,5,2 gives a hint of 94x24.
  return QSize(text.width() + padding_.left() + padding_.right() + 4,
               text.height() + padding_.top() + padding_.bottom() + 4);
}

QRect CLabelUI::TextRect() const { return rect().marginsRemoved(padding_); }

QColor CLabelUI::CurrentTextColor() const { return isEnabled() ? textColor_ : disabledTextColor_; }

void CLabelUI::PaintText(QPainter& painter) {
  CRenderEngine::DrawText(painter, TextRect(), GetText(), CurrentTextColor(), font(), textStyle_);
}

}  // namespace orin
