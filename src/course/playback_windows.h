#pragma once
// What playback launch and download management ask of the windows, which live in the UI: the
// window classes they find on the message bus, the payload of the messages that carry a file and
// its course, and the window work they cannot do by posting. The main window's playback routes
// implement IPlaybackWindows (they own the play window, and reach the media server and the
// progress uploader); tests fake it.
//
// Messages go over the message bus instead, so they need no method: UM_FLASH_SET_MOVIE with a
// TextPayload holding the movie address ("<program folder>Flash/X.swf?query") to the Flash
// window; the play window posts UM_PLAY_ITEM (a file chosen in its course list) and
// UM_PLAY_CLOSED to the main window, and the Flash window UM_FLASH_MISSING when a player page is
// missing.
#include <memory>

#include "platform/message_bus.h"
#include "storage/course_file_item.h"

namespace orin {

inline constexpr char kMainWndClass[] = "__op3MainWnd__";
inline constexpr char kPlayWndClass[] = "__OrinPlayerPlayWnd__";
inline constexpr char kFlashWndClass[] = "__OrinPlayerFlashWnd__";
inline constexpr char kFolderWndClass[] = "__OrinPlayerFolderWnd__";

// A file of a course and the course it belongs to, each an owned deep copy: UM_PLAY_ITEM and
// UM_SWITCH_PLAY_FILE carry one.
struct CoursePlayPayload : Payload {
  CoursePlayPayload(const CourseFileItem& file, const CourseFileItem& courseNode)
      : item(file.Clone()), course(courseNode.Clone()) {}
  std::unique_ptr<CourseFileItem> item;    // the file (item type 4)
  std::unique_ptr<CourseFileItem> course;  // the course node with its whole tree
};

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
  // window keeps its own copies of both. False when the window could not be created.
  virtual bool OpenPlayWindow(const CourseFileItem& course, const CourseFileItem& item) = 0;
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
