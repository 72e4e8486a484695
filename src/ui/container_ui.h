#pragma once
// A control that holds other controls in order. The skin gives it its layout; a container made
// in code lays its items out vertically.
#include <QBoxLayout>

#include "ui/control_ui.h"

namespace orin {

class CContainerUI : public CControlUI {
  Q_OBJECT

 public:
  explicit CContainerUI(QWidget* parent = nullptr);

  // UI thread. Added items become children of the container and join its window's manager.
  std::string GetClass() const override { return "ContainerUI"; }
  int GetCount() const;
  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(const CControlUI* item) const;
  bool Add(CControlUI* item);
  bool AddAt(CControlUI* item, int index);
  // Removing deletes the item.
  bool Remove(CControlUI* item);
  bool RemoveAt(int index);
  void RemoveAll();

 protected:
  // The layout the items go into; created as `direction` when the skin gave none.
  QBoxLayout* ItemLayout();
  virtual QBoxLayout::Direction DefaultDirection() const { return QBoxLayout::TopToBottom; }
  // The items' list when the container keeps them in another kind of layout.
  virtual QLayout* Items() const { return layout(); }
  virtual bool InsertItem(CControlUI* item, int index);
};

}  // namespace orin
