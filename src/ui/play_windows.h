#pragma once
// The one play window beside the main window, as the playback routes open it: a new one, or the
// open one switched to another file.
#include <QPointer>

#include "ui/play_wnd.h"

namespace orin {

class CPlayWindows {
 public:
  // `mainWindow` owns the play window and gets its requests; `mediaPort` names the media server's
  // port; `pageLanguage` is the language of the player pages' texts (see CFlashWnd).
  CPlayWindows(WindowImplBase* mainWindow, CFlashWnd::PortSource mediaPort, std::string pageLanguage = {});

  // UI thread. What IPlaybackWindows::OpenPlayWindow and ShowPlayWindow do.
  bool OpenPlayWindow(const CourseFileItem& course, const CourseFileItem& item);
  void ShowPlayWindow();

  // UI thread: the open play window, nullptr when there is none.
  CPlayWnd* PlayWindow() const;

 private:
  QPointer<WindowImplBase> mainWindow_;
  CFlashWnd::PortSource mediaPort_;
  std::string pageLanguage_;
};

}  // namespace orin
