#pragma once
// A container that shows one of its items at a time. In a skin its pages are its direct
// children, in order; the property "selectedId" names the page shown first.
#include <QStackedLayout>

#include "ui/container_ui.h"

namespace orin {

class CTabLayoutUI : public CContainerUI {
  Q_OBJECT
  Q_PROPERTY(int selectedId READ GetCurSel WRITE SetSelectedId)

 public:
  explicit CTabLayoutUI(QWidget* parent = nullptr);

  // UI thread.
  std::string GetClass() const override { return "TabLayoutUI"; }
  int GetCurSel() const;
  bool SelectItem(int index);
  bool SelectItem(CControlUI* item);
  void SetSelectedId(int index);
  void DoInit() override;

 protected:
  QLayout* Items() const override { return stack_; }
  bool InsertItem(CControlUI* item, int index) override;

 private:
  QStackedLayout* stack_;
  int initialSelection_ = 0;
};

}  // namespace orin
