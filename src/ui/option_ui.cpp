/*
 * Keeps an option's selection, clears the rest of its group through the paint manager, and draws
 * its selected look.
 */
#include "ui/option_ui.h"

#include "ui/paint_manager_ui.h"

namespace orin {

COptionUI::COptionUI(QWidget* parent) : CButtonUI(parent) {}

void COptionUI::Selected(bool selected, bool notify) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
  if (selected && !group_.empty() && GetManager()) {
    for (COptionUI* other : GetManager()->GetOptionGroup(group_)) {
      // Passing notify false means only the newly selected option sends "selectchanged".
      if (other != this) other->Selected(false, false);
    }
  }
  if (notify && (selected || group_.empty())) SendNotify("selectchanged");
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  // Activating a grouped option always selects it; an ungrouped one toggles.
  Selected(group_.empty() ? !selected_ : true);
  return true;
}

void COptionUI::SetSelectedTextColorText(const QString& text) {
  selectedTextColor_ = ParseColor(text);
  update();
}

void COptionUI::PaintStatusImage(QPainter& painter) {
  if (selected_ && !selectedImage_.empty() && DrawImage(painter, selectedImage_)) return;
  CButtonUI::PaintStatusImage(painter);
}

QColor COptionUI::CurrentTextColor() const {
  // The default, fully transparent color means none was set, so the button's color is used.
  if (selected_ && selectedTextColor_.alpha() != 0) return selectedTextColor_;
  return CButtonUI::CurrentTextColor();
}

}  // namespace orin
