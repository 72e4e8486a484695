/*
 * Turns the skins' drawing requests into QPainter calls. Image descriptions are parsed, then the
 * named image is cut from the skin folder's files. Text-style bits are translated into Qt
 * alignment flags, and frames, lines and fills are drawn directly. Each method that changes the
 * pen, brush or font saves and restores the painter, so the caller's painter state is left as it
 * was.
 */
#include "ui/render_engine.h"

#include <QFontMetrics>

#include "ui/logic/image_description.h"
#include "ui/paint_manager_ui.h"

namespace orin {
namespace {

// Converts the edge form of an ImageRect into Qt's position-plus-size form, using the ImageRect's
// own Width and Height.
QRect ToQRect(const ImageRect& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

}  // namespace

bool CRenderEngine::DrawImage(QPainter& painter, const CPaintManagerUI* manager, const QRect& item,
                              const std::string& description) {
  const std::optional<ImageDescription> image = ParseImageDescription(description);
  if (!image) return false;
  // Without a manager the default skin path is searched, so the same description can be drawn
  // outside any window.
  const QPixmap pixmap =
      CPaintManagerUI::GetImage(manager ? manager->SkinPath() : CPaintManagerUI::DefaultSkinPath(), image->file);
  if (pixmap.isNull()) return false;
  const QRect source = image->source ? ToQRect(*image->source) : pixmap.rect();
  // The destination is relative to the item. A dest whose left and top are 2 in an item at
  // (100,50) starts at (102,52).
  const QRect dest = image->dest ? ToQRect(*image->dest).translated(item.topLeft()) : item;
  // An empty rectangle on either side draws nothing and is reported as failure, the same as an
  // unparsable description or an image that does not load.
  if (source.isEmpty() || dest.isEmpty()) return false;
  painter.drawPixmap(dest, pixmap, source);
  return true;
}

void CRenderEngine::DrawColor(QPainter& painter, const QRect& rect, const QColor& color) {
  // Only fully transparent colours are skipped; a partly transparent colour is still filled.
  if (color.alpha() == 0) return;
  painter.fillRect(rect, color);
}

void CRenderEngine::DrawLine(QPainter& painter, const QPoint& from, const QPoint& to, int size, const QColor& color) {
  painter.save();
  painter.setPen(QPen(color, size));
  painter.drawLine(from, to);
  painter.restore();
}

void CRenderEngine::DrawRect(QPainter& painter, const QRect& rect, int size, const QColor& color) {
  if (size <= 0 || color.alpha() == 0) return;
  painter.save();
  QPen pen(color, size);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The pen straddles the rectangle's edge, so the rectangle is pulled inward by half the pen
  // width. The extra size % 2 covers odd widths: size 3 moves the top and left in by 1 and the
  // right and bottom by 2.
  const int inset = size / 2;
  painter.drawRect(rect.adjusted(inset, inset, -inset - (size % 2), -inset - (size % 2)));
  painter.restore();
}

int CRenderEngine::QtTextFlags(unsigned style) {
  int flags = 0;
  // Centre wins over right, and left is the fallback because DT_LEFT is zero. The vertical bits
  // follow the same order, with top as the fallback.
  if (style & DT_CENTER) {
    flags |= Qt::AlignHCenter;
  } else if (style & DT_RIGHT) {
    flags |= Qt::AlignRight;
  } else {
    flags |= Qt::AlignLeft;
  }
  if (style & DT_VCENTER) {
    flags |= Qt::AlignVCenter;
  } else if (style & DT_BOTTOM) {
    flags |= Qt::AlignBottom;
  } else {
    flags |= Qt::AlignTop;
  }
  // Wrapping is dropped when DT_SINGLELINE is also set, so DT_WORDBREAK | DT_SINGLELINE gives one
  // line.
  if ((style & DT_WORDBREAK) && !(style & DT_SINGLELINE)) flags |= Qt::TextWordWrap;
  if (style & DT_SINGLELINE) flags |= Qt::TextSingleLine;
  if (style & DT_NOCLIP) flags |= Qt::TextDontClip;
  return flags;
}

void CRenderEngine::DrawText(QPainter& painter, const QRect& rect, const std::string& text, const QColor& color,
                             const QFont& font, unsigned style) {
  if (text.empty() || rect.isEmpty()) return;
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  QString shown = QString::fromStdString(text);
  if (style & DT_END_ELLIPSIS) {
    // The ellipsis is computed with the same font the text is drawn in, so the elided string fits
    // the rectangle's width.
    shown = QFontMetrics(font).elidedText(shown, Qt::ElideRight, rect.width());
  }
  painter.drawText(rect, QtTextFlags(style), shown);
  painter.restore();
}

QSize CRenderEngine::GetTextSize(const QFont& font, const std::string& text, unsigned style, int width) {
  const QFontMetrics metrics(font);
  const QString value = QString::fromStdString(text);
  if ((style & DT_WORDBREAK) && !(style & DT_SINGLELINE) && width > 0) {
    // Wrapped text is measured in a box of the given width and a height tall enough not to limit
    // it, so the returned height grows with the number of lines.
    return metrics.boundingRect(QRect(0, 0, width, 100000), QtTextFlags(style), value).size();
  }
  return QSize(metrics.horizontalAdvance(value), metrics.height());
}

}  // namespace orin
