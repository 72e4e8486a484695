/*
 * Turns clicks on the account menu's two items into UM_MENU_COMMAND posts to the main window.
 * Leaving the menu starts a delayed check that closes it only if the mouse is outside it then.
 */
#include "ui/menu_wnd_ui.h"

#include <QCursor>
#include <QPointer>
#include <QTimer>

#include "ui/control_ui.h"

namespace orin {
namespace {

// Time the mouse has to travel from the account button into the menu.
constexpr int kHoverGraceMs = 300;

}  // namespace

CMenuWndUI::CMenuWndUI(WindowHandle mainWindow) : mainWindow_(mainWindow) {}

void CMenuWndUI::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::string name = msg.pSender->GetName();
  if (name == "settingbtn") {
    orin::PostMessage(mainWindow_, UM_MENU_COMMAND, kMenuSettings, 0);
  } else if (name == "logbtn") {
    orin::PostMessage(mainWindow_, UM_MENU_COMMAND, kMenuSignOut, 0);
  } else {
    // Clicks on any other control post nothing and leave the menu open.
    return;
  }
  Close();
}

void CMenuWndUI::CloseUnlessHovered(QWidget* keepOver) {
  // The guards let the delayed check see that the menu or the button was deleted during the wait.
  QPointer<CMenuWndUI> menu(this);
  QPointer<QWidget> button(keepOver);
  QTimer::singleShot(kHoverGraceMs, this, [menu, button] {
    if (!menu || !menu->isVisible()) return;
    const QPoint mouse = QCursor::pos();
    if (menu->frameGeometry().contains(mouse)) return;
    if (button && QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).contains(mouse)) return;
    menu->Close();
  });
}

void CMenuWndUI::leaveEvent(QEvent* event) {
  WindowImplBase::leaveEvent(event);
  CloseUnlessHovered(nullptr);
}

}  // namespace orin
