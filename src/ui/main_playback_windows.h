#pragma once
// The windows as playback launch and download management see them from the main window: the
// main window's handle and Flash flag, the play window, the media server and the progress upload.
#include <functional>

#include "course/playback_windows.h"
#include "ui/play_windows.h"

namespace orin {

class CAppServices;

class CMainPlaybackWindows : public IPlaybackWindows {
 public:
  // `mainWindow` and `services` must outlive the object; `flashPresent` reads the main window's
  // Flash-present flag.
  CMainPlaybackWindows(WindowImplBase* mainWindow, CAppServices& services, std::function<bool()> flashPresent);

  // IPlaybackWindows (UI thread).
  WindowHandle MainWindow() const override;
  bool FlashPresent() const override { return flashPresent_(); }
  bool FlashWindowVisible() const override;
  void OpenPlayWindow(const CourseFileItem& course, const CourseFileItem& item) override;
  void ShowPlayWindow() override { playWindows_.ShowPlayWindow(); }
  int MediaServerPort() const override;
  void CloseAllMediaClients(bool stopTasks) override;
  void StartProgressUpload() override;

 private:
  WindowImplBase* mainWindow_;
  CAppServices& services_;
  std::function<bool()> flashPresent_;
  CPlayWindows playWindows_;
};

}  // namespace orin
