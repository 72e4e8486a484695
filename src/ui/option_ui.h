#pragma once
// A button that stays selected. Options of one group in a window are exclusive: selecting one
// clears the others. Selecting sends "selectchanged" (an option without a group also on being
// cleared).
#include "ui/button_ui.h"

namespace orin {

class COptionUI : public CButtonUI {
  Q_OBJECT
  Q_PROPERTY(QString group READ GroupText WRITE SetGroupText)
  Q_PROPERTY(bool selected READ IsSelected WRITE SetSelectedProperty)
  Q_PROPERTY(QString selectedImage READ SelectedImageText WRITE SetSelectedImageText)
  Q_PROPERTY(QString selectedTextColor READ SelectedTextColorText WRITE SetSelectedTextColorText)

 public:
  explicit COptionUI(QWidget* parent = nullptr);

  // UI thread.
  std::string GetClass() const override { return "OptionUI"; }
  std::string GetGroup() const { return group_; }
  void SetGroup(const std::string& group) { group_ = group; }
  bool IsSelected() const { return selected_; }
  void Selected(bool selected, bool notify = true);
  bool Activate() override;

  QString GroupText() const { return QString::fromStdString(group_); }
  void SetGroupText(const QString& text) { group_ = text.toStdString(); }
  // From the skin: no notification.
  void SetSelectedProperty(bool selected) { Selected(selected, false); }
  QString SelectedImageText() const { return QString::fromStdString(selectedImage_); }
  void SetSelectedImageText(const QString& text) { SetImage(selectedImage_, text); }
  QString SelectedTextColorText() const { return selectedTextColor_.name(QColor::HexArgb); }
  void SetSelectedTextColorText(const QString& text);

 protected:
  void PaintStatusImage(QPainter& painter) override;
  QColor CurrentTextColor() const override;

 private:
  std::string group_;
  bool selected_ = false;
  std::string selectedImage_;
  QColor selectedTextColor_ = QColor(0, 0, 0, 0);
};

}  // namespace orin
