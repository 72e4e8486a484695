/*
 * Computes the margin a window keeps for its shadow and paints the shadow inside it as concentric
 * rounded rings. Both give nothing until Create has been called with a non-zero size.
 */
#include "ui/wnd_shadow.h"

namespace orin {

QMargins CWndShadow::Margins() const {
  if (!created_ || size_ == 0) return {};
  // The offset widens the side it points to: size 10 with offset (3,-2) gives left 10, top 12,
  // right 13, bottom 10.
  return QMargins(size_ + std::max(0, -offset_.x()), size_ + std::max(0, -offset_.y()),
                  size_ + std::max(0, offset_.x()), size_ + std::max(0, offset_.y()));
}

void CWndShadow::Paint(QPainter& painter, const QRect& content) const {
  if (!created_ || size_ == 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  const QRect base = content.translated(offset_);
  for (int ring = 0; ring < size_; ++ring) {
    // Alpha falls off with the square of the distance: at size 10 and darkness 150, ring 0 gets
    // 150 and ring 5 gets 37.
    const double fade = 1.0 - static_cast<double>(ring) / size_;
    QColor shade = color_;
    shade.setAlpha(static_cast<int>(darkness_ * fade * fade));
    painter.setPen(QPen(shade, 1));
    painter.drawRoundedRect(QRectF(base).adjusted(-ring - 0.5, -ring - 0.5, ring + 0.5, ring + 0.5), ring + 1,
                            ring + 1);
  }
  painter.restore();
}

}  // namespace orin
