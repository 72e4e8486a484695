/*
 * Keeps the items in a box layout and gives indexes only to widgets that are controls, so spacers
 * and other widgets are skipped. Add goes through the virtual InsertItem, then attaches the item
 * to the manager and shows it. Remove takes the item out of the layout and deletes it later.
 */
#include "ui/container_ui.h"

#include "ui/paint_manager_ui.h"

namespace orin {

CContainerUI::CContainerUI(QWidget* parent) : CControlUI(parent) {}

QBoxLayout* CContainerUI::ItemLayout() {
  if (auto* box = qobject_cast<QBoxLayout*>(layout())) return box;
  if (layout()) return nullptr;  // some other layout: subclasses insert themselves
  // Made on first use. Creating it with this container as parent installs it, so later calls find
  // it through layout().
  auto* box = new QBoxLayout(DefaultDirection(), this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  return box;
}

int CContainerUI::GetCount() const {
  QLayout* items = Items();
  if (!items) return 0;
  int count = 0;
  for (int i = 0; i < items->count(); ++i) {
    if (qobject_cast<CControlUI*>(items->itemAt(i)->widget())) ++count;
  }
  return count;
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  QLayout* items = Items();
  if (!items || index < 0) return nullptr;
  int seen = 0;
  for (int i = 0; i < items->count(); ++i) {
    auto* control = qobject_cast<CControlUI*>(items->itemAt(i)->widget());
    if (!control) continue;
    if (seen++ == index) return control;
  }
  return nullptr;
}

int CContainerUI::GetItemIndex(const CControlUI* item) const {
  // Each GetItemAt rescans the layout. Returns -1 when the item is not among the controls.
  for (int i = 0, n = GetCount(); i < n; ++i) {
    if (GetItemAt(i) == item) return i;
  }
  return -1;
}

bool CContainerUI::Add(CControlUI* item) { return AddAt(item, GetCount()); }

bool CContainerUI::AddAt(CControlUI* item, int index) {
  // An index equal to the count appends. With 3 items, AddAt(x, 3) puts x last and AddAt(x, 4)
  // fails.
  if (!item || index < 0 || index > GetCount()) return false;
  if (!InsertItem(item, index)) return false;
  if (GetManager()) GetManager()->AttachControls(item);
  item->show();
  return true;
}

bool CContainerUI::InsertItem(CControlUI* item, int index) {
  QBoxLayout* box = ItemLayout();
  if (!box) return false;
  // Layout positions count spacers too: insert before the item now at `index`.
  CControlUI* before = GetItemAt(index);
  int position = before ? box->indexOf(before) : box->count();
  item->setParent(this);
  box->insertWidget(position, item);
  return true;
}

bool CContainerUI::Remove(CControlUI* item) {
  const int index = GetItemIndex(item);
  return index >= 0 && RemoveAt(index);
}

bool CContainerUI::RemoveAt(int index) {
  CControlUI* item = GetItemAt(index);
  if (!item) return false;
  Items()->removeWidget(item);
  item->hide();
  // deleteLater frees the item once control returns to the event loop, not while the caller's
  // stack may still use it.
  item->deleteLater();
  return true;
}

void CContainerUI::RemoveAll() {
  while (GetCount() > 0) RemoveAt(0);
}

}  // namespace orin
