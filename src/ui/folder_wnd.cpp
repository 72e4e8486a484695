/*
 * Makes the folding tab see-through and turns its option's selection into UM_FOLD_COURSE_LIST sent
 * to the owner: 0 when selected, 1 when not. Every other notification goes to the base class.
 */
#include "ui/folder_wnd.h"

#include "platform/window_messages.h"
#include "ui/option_ui.h"

namespace orin {

void CFolderWnd::InitWindow() {
  // Everything but the tab's image is see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

void CFolderWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == "selectchanged" && msg.pSender && msg.pSender->GetName() == "foldCourseList") {
    auto* option = qobject_cast<COptionUI*>(msg.pSender);
    if (option) orin::SendMessage(owner_, Message(UM_FOLD_COURSE_LIST, option->IsSelected() ? 0 : 1));
    return;
  }
  WindowImplBase::Notify(msg);
}

}  // namespace orin
