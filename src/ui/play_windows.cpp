/*
 * Finds the open play window by its window class and either switches it to another file with a
 * message or creates a new one beside the main window. The object keeps only what a new window
 * needs: the main window, the media port source and the player pages' language.
 */
#include "ui/play_windows.h"

#include "common/log.h"
#include "platform/window_messages.h"

namespace orin {
namespace {

// The play window opens this far right of and below the main window's corner.
constexpr int kOffsetFromMain = 60;

// Showing alone can leave the window behind others; raising and activating it also gives it focus.
void BringToFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

CPlayWindows::CPlayWindows(WindowImplBase* mainWindow, CFlashWnd::PortSource mediaPort, std::string pageLanguage)
    : mainWindow_(mainWindow), mediaPort_(std::move(mediaPort)), pageLanguage_(std::move(pageLanguage)) {}

CPlayWnd* CPlayWindows::PlayWindow() const {
  // Yields nullptr when no window of the class exists or the window found is not a CPlayWnd.
  return qobject_cast<CPlayWnd*>(WindowImplBase::FromHandle(FindWindow(kPlayWndClass)));
}

bool CPlayWindows::OpenPlayWindow(const CourseFileItem& course, const CourseFileItem& item) {
  if (CPlayWnd* open = PlayWindow()) {
    // The payload carries the item first and the course second, the order SwitchFile takes them
    // in.
    orin::SendMessage(open->GetHWND(),
                      Message(UM_SWITCH_PLAY_FILE, 0, 0, std::make_unique<CoursePlayPayload>(item, course)));
    BringToFront(open);
    return true;
  }
  // The main window is held by a guarded pointer, so a deleted main window gives no handle instead
  // of a dangling one.
  const WindowHandle main = mainWindow_ ? mainWindow_->GetHWND() : kNoWindow;
  auto* window = new CPlayWnd(main, course, item, mediaPort_);
  if (!window->Create(mainWindow_, "", WindowImplBase::Kind::Frame)) {
    Log("Error : cannot create the play window");
    delete window;
    return false;
  }
  // The language is set only when the window managed to create its player.
  if (CFlashWnd* flash = window->FlashWindow()) flash->SetPageLanguage(pageLanguage_);
  if (mainWindow_) window->move(mainWindow_->pos() + QPoint(kOffsetFromMain, kOffsetFromMain));
  BringToFront(window);
  return true;
}

void CPlayWindows::ShowPlayWindow() {
  if (CPlayWnd* open = PlayWindow()) BringToFront(open);
}

}  // namespace orin
