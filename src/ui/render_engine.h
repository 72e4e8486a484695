#pragma once
// Drawing for the controls: images cut from the skin's image files by image descriptions, text in
// the text styles of the skins, lines, frames and colours, all on a QPainter.
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <string>

namespace orin {

class CPaintManagerUI;

// Text style bits (the values the skins and the windows use).
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_NOCLIP = 0x100;  // the text may run out of its rectangle
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

class CRenderEngine {
 public:
  // UI thread. Draws the image of `description` into `item`: the source rectangle (the whole
  // image without one) lands on the destination rectangle, given relative to the item's top-left
  // corner (the whole item without one). `manager` names the skin folder (the program's "Skin"
  // folder when null). False when the description does not parse or the image does not load.
  static bool DrawImage(QPainter& painter, const CPaintManagerUI* manager, const QRect& item,
                        const std::string& description);
  static void DrawColor(QPainter& painter, const QRect& rect, const QColor& color);
  static void DrawLine(QPainter& painter, const QPoint& from, const QPoint& to, int size, const QColor& color);
  static void DrawRect(QPainter& painter, const QRect& rect, int size, const QColor& color);
  static void DrawText(QPainter& painter, const QRect& rect, const std::string& text, const QColor& color,
                       const QFont& font, unsigned style);
  // The size the text takes in `font` (one line unless DT_WORDBREAK with a width).
  static QSize GetTextSize(const QFont& font, const std::string& text, unsigned style, int width = 0);

  // The Qt alignment and flags of a text style.
  static int QtTextFlags(unsigned style);
};

}  // namespace orin
