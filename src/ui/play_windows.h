#pragma once
// The play window as playback sees it (IPlayWindowHost): opens the one play window beside the
// main window, or switches the open one to another file.
#include <QPointer>

#include "course/play_window_host.h"
#include "ui/play_wnd.h"

namespace orin {

class CPlayWindows : public IPlayWindowHost {
 public:
  // `mainWindow` owns the play window and gets its requests; `mediaPort` names the media server's port.
  CPlayWindows(WindowImplBase* mainWindow, CFlashWnd::PortSource mediaPort);

  // IPlayWindowHost (UI thread).
  bool OpenPlayWindow(const CourseFileItem& course, const CourseFileItem& item) override;
  void ShowPlayWindow() override;

  // UI thread: the open play window, nullptr when there is none.
  CPlayWnd* PlayWindow() const;

 private:
  QPointer<WindowImplBase> mainWindow_;
  CFlashWnd::PortSource mediaPort_;
};

}  // namespace orin
