#pragma once
// The drop shadow around a frameless window: painted by the window itself in a transparent
// margin of `size` pixels, darkest at the window's edge and fading outwards.
#include <QColor>
#include <QMargins>
#include <QPainter>
#include <QPoint>

namespace orin {

class CWndShadow {
 public:
  // UI thread.
  static void Initialize() {}
  // Attaches the shadow to a window (which then keeps a transparent margin for it).
  void Create() { created_ = true; }
  void Destroy() { created_ = false; }
  bool IsCreated() const { return created_; }
  void SetSize(int size) { size_ = size < 0 ? 0 : size; }
  // Offset of the shadow from the window; the margin grows by it on the far side.
  void SetPosition(int x, int y) { offset_ = QPoint(x, y); }
  void SetColor(const QColor& color) { color_ = color; }
  // 0 (invisible) to 255 (the colour itself at the window's edge).
  void SetDarkness(int darkness) { darkness_ = darkness < 0 ? 0 : darkness > 255 ? 255 : darkness; }

  int Size() const { return size_; }
  int Darkness() const { return darkness_; }
  QColor Color() const { return color_; }
  // The margin the window keeps around its content.
  QMargins Margins() const;
  // Paints the shadow for a window whose content fills `content` inside the widget.
  void Paint(QPainter& painter, const QRect& content) const;

 private:
  bool created_ = false;
  int size_ = 0;
  QPoint offset_;
  QColor color_ = QColor(0, 0, 0);
  int darkness_ = 150;
};

}  // namespace orin
