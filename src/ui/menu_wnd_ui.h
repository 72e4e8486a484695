#pragma once
// The account menu: a borderless popup under the account button. "settingbtn" asks the main
// window for the settings, "logbtn" for a sign-out (UM_MENU_COMMAND); it closes itself when the
// mouse leaves it or an item was chosen.
#include "platform/window_messages.h"
#include "ui/window_impl_base.h"

namespace orin {

constexpr intptr_t kMenuSettings = 1;
constexpr intptr_t kMenuSignOut = 3;

class CMenuWndUI : public WindowImplBase {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "__OrinPlayerMenuWnd__";
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 67;

  // UI thread. `mainWindow` receives the menu's commands.
  explicit CMenuWndUI(WindowHandle mainWindow);

  std::string GetWindowClassName() const override { return kClassName; }
  std::string GetSkinFile() const override { return "MenuWnd.ui"; }
  // Closes the menu unless the mouse is over it (or over `keepOver`, the button that opened it).
  void CloseUnlessHovered(QWidget* keepOver);

 protected:
  void OnClick(TNotifyUI& msg) override;
  void leaveEvent(QEvent* event) override;
  void OnFinalMessage() override { deleteLater(); }

 private:
  WindowHandle mainWindow_;
};

}  // namespace orin
