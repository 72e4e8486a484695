#pragma once
// What playback launch and download management ask of the windows. The main window implements it
// (it owns the play window, the media server and the progress uploader); tests fake it. Messages
// to the Flash window go over the message bus by its class name instead, so they need no method.
#include "course/play_window_host.h"
#include "platform/message_bus.h"
#include "storage/course_file_item.h"

namespace orin {

inline constexpr const char* kMainWndClass = "__op3MainWnd__";

class IPlaybackWindows {
 public:
  virtual ~IPlaybackWindows() = default;

  // All UI thread.
  // The main window: owner of every message box shown here, receiver of the engine's notices of
  // the downloads started here and of UM_DOWNLOAD_RECORD, UM_START_NEXT_DOWNLOAD and
  // UM_REFRESH_DOWNLOAD_LIST.
  virtual WindowHandle MainWindow() const = 0;
  // The main window's Flash-present flag: false once the player pages were found missing.
  virtual bool FlashPresent() const = 0;
  // The Flash window exists and is shown (message boxes then pause its mouse input).
  virtual bool FlashWindowVisible() const = 0;
  // Shows `item` of `course` in the play window: an open play window switches to it (message
  // UM_SWITCH_PLAY_FILE, 2039) and comes to the front; otherwise a new play window for them is
  // created, owned by the main window at its left + 60, top + 60, and brought to the front. The
  // window keeps its own copies of both.
  virtual void OpenPlayWindow(const CourseFileItem& course, const CourseFileItem& item) = 0;
  // Shows the play window (the movie was handed to the Flash window).
  virtual void ShowPlayWindow() = 0;
  // The media server's port, -1 when no server runs.
  virtual int MediaServerPort() const = 0;
  // The media server's CloseAllClients(stopTasks).
  virtual void CloseAllMediaClients(bool stopTasks) = 0;
  // Starts the learning-progress upload (a report was just stored).
  virtual void StartProgressUpload() = 0;
};

}  // namespace orin
