#pragma once
// A container that stacks its items top to bottom.
#include "ui/container_ui.h"

namespace orin {

class CVerticalLayoutUI : public CContainerUI {
  Q_OBJECT

 public:
  explicit CVerticalLayoutUI(QWidget* parent = nullptr) : CContainerUI(parent) {}
  std::string GetClass() const override { return "VerticalLayoutUI"; }
};

}  // namespace orin
