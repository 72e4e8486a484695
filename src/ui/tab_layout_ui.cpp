#include "ui/tab_layout_ui.h"

namespace orin {

CTabLayoutUI::CTabLayoutUI(QWidget* parent) : CContainerUI(parent), stack_(new QStackedLayout(this)) {
  stack_->setContentsMargins(0, 0, 0, 0);
}

void CTabLayoutUI::DoInit() {
  // The skin loader made the pages plain children; they become the stack's items in order.
  if (stack_->count() == 0) {
    const QObjectList kids = children();  // a copy: adding to the layout changes the list
    for (QObject* child : kids) {
      auto* page = qobject_cast<CControlUI*>(child);
      if (page && page->parentWidget() == this) stack_->addWidget(page);
    }
  }
  SelectItem(initialSelection_);
}

int CTabLayoutUI::GetCurSel() const { return stack_->count() ? stack_->currentIndex() : initialSelection_; }

bool CTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= stack_->count()) return false;
  stack_->setCurrentIndex(index);
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* item) {
  const int index = stack_->indexOf(item);
  return index >= 0 && SelectItem(index);
}

void CTabLayoutUI::SetSelectedId(int index) {
  initialSelection_ = index;
  if (stack_->count()) SelectItem(index);
}

bool CTabLayoutUI::InsertItem(CControlUI* item, int index) {
  item->setParent(this);
  stack_->insertWidget(index, item);
  return true;
}

}  // namespace orin
