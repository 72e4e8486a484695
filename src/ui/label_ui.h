#pragma once
// A control that shows its text in a text style (alignment, one line, end ellipsis), colour and
// font, inside its text padding.
#include "ui/control_ui.h"
#include "ui/render_engine.h"

namespace orin {

class CLabelUI : public CControlUI {
  Q_OBJECT
  Q_PROPERTY(QString textColor READ TextColorText WRITE SetTextColorText)
  Q_PROPERTY(QString disabledTextColor READ DisabledTextColorText WRITE SetDisabledTextColorText)
  Q_PROPERTY(int textStyle READ GetTextStyle WRITE SetTextStyle)
  Q_PROPERTY(QString textPadding READ TextPaddingText WRITE SetTextPaddingText)

 public:
  explicit CLabelUI(QWidget* parent = nullptr);

  // UI thread.
  std::string GetClass() const override { return "LabelUI"; }
  unsigned GetTextStyleBits() const { return textStyle_; }
  int GetTextStyle() const { return static_cast<int>(textStyle_); }
  void SetTextStyle(unsigned style);
  void SetTextStyle(int style) { SetTextStyle(static_cast<unsigned>(style)); }
  QColor GetTextColor() const { return textColor_; }
  void SetTextColor(const QColor& color);

  QString TextColorText() const { return textColor_.name(QColor::HexArgb); }
  void SetTextColorText(const QString& text) { SetTextColor(ParseColor(text)); }
  QString DisabledTextColorText() const { return disabledTextColor_.name(QColor::HexArgb); }
  void SetDisabledTextColorText(const QString& text);
  QString TextPaddingText() const;
  void SetTextPaddingText(const QString& text);

  QSize sizeHint() const override;

 protected:
  void PaintText(QPainter& painter) override;
  // The colour of the text in the control's present state.
  virtual QColor CurrentTextColor() const;
  QRect TextRect() const;

 private:
  unsigned textStyle_ = DT_VCENTER | DT_SINGLELINE;
  QColor textColor_ = QColor(0x22, 0x22, 0x22);
  QColor disabledTextColor_ = QColor(0x99, 0x99, 0x99);
  QMargins padding_;
};

}  // namespace orin
