#pragma once
// Window-free rules of the play window, the Flash window and the course list beside the player:
// which player page a movie address names and where the media server serves it, what the keys
// do, which top-level item of a course holds a file, the course list's icons and where the
// folding tab sits. Tested without a display.
#include <optional>
#include <string>
#include <string_view>

#include "storage/course_file_item.h"

namespace orin {

// The player page behind a movie address: "…Flash/X.swf?query" (either slash) is served as
// "Flash/X.html?query".
struct PlayerPage {
  std::string page;    // "X.html"
  std::string query;   // everything after the first "?", unchanged; empty without one
  bool blank = false;  // the blank movie "black.swf"
};

inline constexpr char kBlankMovie[] = "Flash/black.swf";
inline constexpr char kVideoPlayerMovie[] = "Flash/QuillonVideoPlayer.swf";

// Any thread. Empty when the address does not name a ".swf" movie directly in a "Flash" folder,
// or the movie's name is not plain (empty, hidden, or holding characters a file name of the
// folder cannot have).
std::optional<PlayerPage> PlayerPageForMovie(std::string_view movie);

// "http://127.0.0.1:<port>/Flash/X.html?query" (no "?" without a query), with "lang=<language>"
// added when `language` is given and the query names no "lang" of its own. Empty for a port
// outside 1..65535 (no media server).
std::string PlayerPageAddress(const PlayerPage& page, int port, std::string_view language = {});

// The language of the player pages' texts for an interface language number: "zh" for Simplified
// Chinese, "en" (the pages' other language) for every other.
std::string PlayerPageLanguage(int languageNumber);

// The media server's target path of a page: "/Flash/X.html".
std::string PlayerPageTarget(const PlayerPage& page);

// What a window does with a key that went down (virtual-key codes).
enum class PlayerKey {
  Pass,     // not ours: the default handling
  Swallow,  // Enter and Esc: nothing happens
  Player,   // space, left, right: the player page's function
};
PlayerKey ClassifyPlayerKey(int virtualKey);

// The player page's function for space, left and right ("spaceInterface", "rewindInterface",
// "windInterface"); nullptr for any other key.
const char* PlayerKeyFunction(int virtualKey);

// Depth-first in item order, descending into chapters and sections: the file (item type 4) with
// `fileId` below `course`, and the top-level item of `course` that is or contains it. nullptr when
// the course holds no such file.
const CourseFileItem* FindCourseFile(const CourseFileItem& course, int fileId);
const CourseFileItem* FindTopLevelItemOf(const CourseFileItem& course, int fileId);
// The file PlayCourseFile plays: FindCourseFile, and for `fileId` 0 the first file of the course
// in the same order, whether it lies at the top level or inside a chapter or section.
const CourseFileItem* FindFileToPlay(const CourseFileItem& course, int fileId);

// The course list's type icon of a file; empty when the file draws none. File type 0 (Flash
// courseware) shows the Flash icon; file type 3 the video icon and 4 the lesson icon.
std::string CourseFileIcon(int fileType);

// "正在播放 : " and the course name.
std::string NowPlayingText(const std::string& courseName);

// Where the folding tab goes, in the play window's coordinates: at the list's left edge (the
// window's right edge when the list is folded), halfway down below the title bar.
struct FolderPlacement {
  int x = 0;
  int y = 0;
};
FolderPlacement PlaceFolderWindow(int windowWidth, int windowHeight, int titleHeight, int listWidth, bool listShown,
                                  int folderWidth, int folderHeight);

}  // namespace orin
