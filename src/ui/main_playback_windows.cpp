/*
 * Gives playback and download management the main window's view of its windows and services: the
 * main handle, the Flash flags, the play window and the media server. The play windows ask for the
 * server's port through a callback, so a server started after construction is still found; calls
 * that reach the server do nothing when it is absent.
 */
#include "ui/main_playback_windows.h"

#include "mediaserver/local_server_mgr.h"
#include "services/app_services.h"

namespace orin {

// The lambda reads MediaServerPort on every call instead of copying the port, so a server started
// after construction is seen.
CMainPlaybackWindows::CMainPlaybackWindows(WindowImplBase* mainWindow, CAppServices& services,
                                           std::function<bool()> flashPresent)
    : mainWindow_(mainWindow),
      services_(services),
      flashPresent_(std::move(flashPresent)),
      playWindows_(mainWindow, [this] { return MediaServerPort(); }) {}

WindowHandle CMainPlaybackWindows::MainWindow() const { return mainWindow_->GetHWND(); }

bool CMainPlaybackWindows::FlashWindowVisible() const {
  // The Flash window is looked up by its class on each call; it counts as visible only when one
  // exists and is visible.
  WindowImplBase* flash = WindowImplBase::FromHandle(FindWindow(kFlashWndClass));
  return flash && flash->isVisible();
}

void CMainPlaybackWindows::OpenPlayWindow(const CourseFileItem& course, const CourseFileItem& item) {
  playWindows_.OpenPlayWindow(course, item);
}

int CMainPlaybackWindows::MediaServerPort() const {
  CLocalServerMgr* server = services_.MediaServer();
  // -1 stands for "no media server running".
  return server ? server->GetPort() : -1;
}

void CMainPlaybackWindows::CloseAllMediaClients(bool stopTasks) {
  if (CLocalServerMgr* server = services_.MediaServer()) server->CloseAllClients(stopTasks);
}

// Progress is uploaded for whichever user the context names at the moment of the call.
void CMainPlaybackWindows::StartProgressUpload() { services_.StartProgressUpload(services_.Context().UserName()); }

}  // namespace orin
