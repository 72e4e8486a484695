/*
 * Shows a CQLMessageBox only on the application's thread. With no application, or on any other
 * thread, it logs the text and returns the style's default button.
 */
#include "ui/message_box_prompt.h"

#include <QCoreApplication>
#include <QThread>

#include "common/log.h"
#include "ui/ql_message_box.h"

namespace orin {

int CMessageBoxPrompt::Show(WindowHandle owner, const std::string& text, const std::string& caption, uint32_t style) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    Log("Prompt : box asked for off the UI thread, answered by default: %s", text.c_str());
    return DefaultButton(style);
  }
  return CQLMessageBox::Show(WindowImplBase::FromHandle(owner), text, caption, style);
}

}  // namespace orin
