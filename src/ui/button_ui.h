#pragma once
// A clickable label: images for its normal, hot (mouse over), pushed, focused and disabled
// states, and a "click" notification when it is released under the mouse or activated by the
// keyboard (Enter or space while it has the focus).
#include "ui/label_ui.h"

namespace orin {

class CButtonUI : public CLabelUI {
  Q_OBJECT
  Q_PROPERTY(QString normalImage READ NormalImageText WRITE SetNormalImageText)
  Q_PROPERTY(QString hotImage READ HotImageText WRITE SetHotImageText)
  Q_PROPERTY(QString pushedImage READ PushedImageText WRITE SetPushedImageText)
  Q_PROPERTY(QString focusedImage READ FocusedImageText WRITE SetFocusedImageText)
  Q_PROPERTY(QString disabledImage READ DisabledImageText WRITE SetDisabledImageText)
  Q_PROPERTY(QString hotTextColor READ HotTextColorText WRITE SetHotTextColorText)

 public:
  explicit CButtonUI(QWidget* parent = nullptr);

  // UI thread.
  std::string GetClass() const override { return "ButtonUI"; }
  // What a click does: sends "click". False when the button is disabled.
  virtual bool Activate();
  bool IsHot() const { return hot_; }
  bool IsPushed() const { return pushed_; }

  QString NormalImageText() const { return QString::fromStdString(normalImage_); }
  void SetNormalImageText(const QString& text) { SetImage(normalImage_, text); }
  QString HotImageText() const { return QString::fromStdString(hotImage_); }
  void SetHotImageText(const QString& text) { SetImage(hotImage_, text); }
  QString PushedImageText() const { return QString::fromStdString(pushedImage_); }
  void SetPushedImageText(const QString& text) { SetImage(pushedImage_, text); }
  QString FocusedImageText() const { return QString::fromStdString(focusedImage_); }
  void SetFocusedImageText(const QString& text) { SetImage(focusedImage_, text); }
  QString DisabledImageText() const { return QString::fromStdString(disabledImage_); }
  void SetDisabledImageText(const QString& text) { SetImage(disabledImage_, text); }
  QString HotTextColorText() const { return hotTextColor_.name(QColor::HexArgb); }
  void SetHotTextColorText(const QString& text);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void PaintStatusImage(QPainter& painter) override;
  QColor CurrentTextColor() const override;
  void SetImage(std::string& field, const QString& text);

  std::string normalImage_, hotImage_, pushedImage_, focusedImage_, disabledImage_;
  QColor hotTextColor_ = QColor(0, 0, 0, 0);
  bool hot_ = false;
  bool pushed_ = false;
};

}  // namespace orin
