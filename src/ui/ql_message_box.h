#pragma once
// The client's own message box: modal, on top, skinned, taking the system message-box style bits
// (button set, icon, default button, help) and answering with the system button codes. Closing
// it by its close button (or Escape) answers IDOK.
#include <cstdint>
#include <string>

#include "ui/window_impl_base.h"

namespace orin {

class CQLMessageBox : public WindowImplBase {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "CQLMessageBox";
  static constexpr const char* kWindowName = "QLMessageBox";

  CQLMessageBox(std::string text, std::string caption, uint32_t style);

  // UI thread. Shows a box owned by `owner` (may be null), centred, and waits for its answer.
  // A box whose skin cannot be built answers with the style's default button.
  static int Show(QWidget* owner, const std::string& text, const std::string& caption, uint32_t style);

  std::string GetWindowClassName() const override { return kClassName; }
  std::string GetSkinFile() const override { return "QLMessageBox.ui"; }

 protected:
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::string text_;
  std::string caption_;
  uint32_t style_;
  std::string focusButton_;
};

}  // namespace orin
