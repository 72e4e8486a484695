#pragma once
// A container that lines its items up left to right.
#include "ui/container_ui.h"

namespace orin {

class CHorizontalLayoutUI : public CContainerUI {
  Q_OBJECT

 public:
  explicit CHorizontalLayoutUI(QWidget* parent = nullptr) : CContainerUI(parent) {}
  std::string GetClass() const override { return "HorizontalLayoutUI"; }

 protected:
  QBoxLayout::Direction DefaultDirection() const override { return QBoxLayout::LeftToRight; }
};

}  // namespace orin
