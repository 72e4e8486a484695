#pragma once
// What playback needs from the play window, which lives in the UI: the window classes it finds
// on the message bus, the payload of the messages that carry a file and its course, and the
// window work it cannot do by posting (opening the window, bringing it to the front).
//
// Playback itself posts to the windows: UM_FLASH_SET_MOVIE with a TextPayload holding the movie
// address ("<program folder>Flash/X.swf?query" or just "Flash/X.swf?query") to the Flash window;
// the play window posts UM_PLAY_ITEM (a file chosen in its course list) and UM_PLAY_CLOSED to the
// main window, and the Flash window UM_FLASH_MISSING when a player page is missing.
#include <memory>

#include "platform/message_bus.h"
#include "storage/course_file_item.h"

namespace orin {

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

class IPlayWindowHost {
 public:
  virtual ~IPlayWindowHost() = default;

  // UI thread. When the play window exists it switches to `item` (UM_SWITCH_PLAY_FILE) and comes
  // to the front; otherwise the window is created for `course` playing `item`, owned by the main
  // window and placed 60 pixels right of and below it. False when it could not be created.
  virtual bool OpenPlayWindow(const CourseFileItem& course, const CourseFileItem& item) = 0;
  // UI thread. Shows the play window (after its movie was handed over).
  virtual void ShowPlayWindow() = 0;
};

}  // namespace orin
