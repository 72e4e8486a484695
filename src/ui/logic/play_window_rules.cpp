/*
 * Turns a Flash movie address into the player page the local media server serves and that page's
 * full address, sorts the keys a player window sees, searches a course tree for files, and gives
 * the course list's icons and the folding tab's position. Case is folded byte by byte with ASCII
 * rules. The three tree searches share one depth-first walk, FindFileBelow; they differ only in
 * whether any file matches and in whether the file itself or the top-level item holding it is
 * returned.
 */
#include "ui/logic/play_window_rules.h"

#include <cctype>

#include "app/language.h"
#include "common/format_text.h"
#include "platform/window_messages.h"

namespace orin {
namespace {

// Strings of different lengths never match; otherwise each byte is compared after tolower on its
// unsigned value, so only ASCII letters fold.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  // Only the last tail.size() bytes are compared, so "Intro.SWF" ends with ".swf"; a text shorter
  // than the tail never does.
  return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

// Letters, digits, "-", "_" and "." (not leading): the names of the player pages.
bool IsPlainName(std::string_view name) {
  // A leading dot rejects hidden names as well as "." and ".."; an empty stem, as from a movie
  // named just ".swf", fails here too.
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

// `anyFile`: the first file at all, whatever its id.
const CourseFileItem* FindFileBelow(const CourseFileItem& node, int fileId, bool anyFile = false) {
  // Children are tried in order, and a matching lesson is returned before any later sibling's
  // subtree is searched. Null children are skipped, and items of any other type are neither
  // matched nor searched.
  for (const auto& child : node.children) {
    if (!child) continue;
    if (child->itemtype == kLessonItem && (anyFile || child->fileid == fileId)) return child.get();
    if (child->itemtype == kChapterItem || child->itemtype == kSectionItem) {
      if (const CourseFileItem* found = FindFileBelow(*child, fileId, anyFile)) return found;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<PlayerPage> PlayerPageForMovie(std::string_view movie) {
  // The query is cut off first, so a slash inside it is never taken for the folder separator.
  const size_t mark = movie.find('?');
  const std::string_view path = movie.substr(0, mark);
  const size_t slash = path.find_last_of("/\\");
  // An address without any slash has no folder, so it names no player page.
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view name = path.substr(slash + 1);
  const std::string_view folderPath = path.substr(0, slash);
  const size_t folderStart = folderPath.find_last_of("/\\");
  // With only one slash, the whole part before it is the folder: "Flash/a.swf" gives the folder
  // "Flash".
  const std::string_view folder =
      folderStart == std::string_view::npos ? folderPath : folderPath.substr(folderStart + 1);
  // Example: "D:\x\Flash\Intro.swf?id=7" gives the name "Intro.swf" and the folder "Flash", so the
  // page is "Intro.html" with the query "id=7".
  if (!EqualsNoCase(folder, "Flash") || !EndsWithNoCase(name, ".swf")) return std::nullopt;
  // This drops exactly the four bytes of ".swf" that EndsWithNoCase has just checked.
  const std::string_view stem = name.substr(0, name.size() - 4);
  if (!IsPlainName(stem)) return std::nullopt;

  PlayerPage page;
  page.page = std::string(stem) + ".html";
  if (mark != std::string_view::npos) page.query = std::string(movie.substr(mark + 1));
  // The test ignores case, so "Black.swf" is blank too.
  page.blank = EqualsNoCase(stem, "black");
  return page;
}

std::string PlayerPageTarget(const PlayerPage& page) { return "/Flash/" + page.page; }

std::string PlayerPageAddress(const PlayerPage& page, int port, std::string_view language) {
  // A port outside 1..65535 means there is no server to address, and callers get an empty text.
  if (port <= 0 || port > 65535) return "";
  std::string query = page.query;
  // "lang" counts only at the query's start or after "&": with the query "id=5" and language "zh"
  // the result ends "?id=5&lang=zh", while "lang=en" stays as it is and "xlang=1" still gets
  // "&lang=zh" added.
  const bool namesLanguage = query.rfind("lang=", 0) == 0 || query.find("&lang=") != std::string::npos;
  if (!language.empty() && !namesLanguage) query += (query.empty() ? "lang=" : "&lang=") + std::string(language);
  std::string address = FormatText("http://127.0.0.1:%d", port) + PlayerPageTarget(page);
  if (!query.empty()) address += "?" + query;
  return address;
}

// Every language number other than Simplified Chinese maps to "en".
std::string PlayerPageLanguage(int languageNumber) { return languageNumber == CLanguage::kSimpleChinese ? "zh" : "en"; }

PlayerKey ClassifyPlayerKey(int virtualKey) {
  switch (virtualKey) {
    case VK_RETURN:
    // Enter and Esc are claimed, so the window's default handling never sees them.
    case VK_ESCAPE: return PlayerKey::Swallow;
    case VK_SPACE:
    case VK_LEFT:
    case VK_RIGHT: return PlayerKey::Player;
    default: return PlayerKey::Pass;
  }
}

const char* PlayerKeyFunction(int virtualKey) {
  switch (virtualKey) {
    case VK_SPACE: return "spaceInterface";
    case VK_LEFT: return "rewindInterface";
    case VK_RIGHT: return "windInterface";
    default: return nullptr;
  }
}

// With anyFile false, only a lesson whose fileid equals fileId matches, so fileId 0 finds only a
// file whose id really is 0.
const CourseFileItem* FindCourseFile(const CourseFileItem& course, int fileId) { return FindFileBelow(course, fileId); }

const CourseFileItem* FindFileToPlay(const CourseFileItem& course, int fileId) {
  // A fileId of 0 turns on anyFile, so the first lesson in depth-first order is played.
  return FindFileBelow(course, fileId, fileId == 0);
}

const CourseFileItem* FindTopLevelItemOf(const CourseFileItem& course, int fileId) {
  // The first top-level child in order wins: a top-level lesson matches on its own id, and a
  // chapter or section matches when the id lies anywhere beneath it.
  for (const auto& top : course.children) {
    if (!top) continue;
    if (top->itemtype == kLessonItem && top->fileid == fileId) return top.get();
    if ((top->itemtype == kChapterItem || top->itemtype == kSectionItem) && FindFileBelow(*top, fileId))
      return top.get();
  }
  return nullptr;
}

std::string CourseFileIcon(int fileType) {
  // The Flash icon stood also for two numeric web types of an older service; our web types are
  // the texts "oc" and "sc", so only the file type decides.
  switch (fileType) {
    // Each icon is a 28-pixel square cut from OrinPlayer.png and drawn at the same destination, 10
    // pixels down.
    case 3: return "file='OrinPlayer.png' source='30,0,58,28' dest='0,10,28,38'";
    case 4: return "file='OrinPlayer.png' source='90,0,118,28' dest='0,10,28,38'";
    case 0: return "file='OrinPlayer.png' source='390,30,418,58' dest='0,10,28,38'";
    default: return "";
  }
}

std::string NowPlayingText(const std::string& courseName) { return "正在播放 : " + courseName; }

FolderPlacement PlaceFolderWindow(int windowWidth, int windowHeight, int titleHeight, int listWidth, bool listShown,
                                  int folderWidth, int folderHeight) {
  FolderPlacement place;
  // Example: for a 1000-wide window, a 20-wide tab and a shown 300-wide list, x is 1000 − 20 − 300
  // = 680; with the list folded it is 980.
  place.x = windowWidth - folderWidth - (listShown ? listWidth : 0);
  // Example: for a window 600 high, a 30-high title bar and a 40-high tab, y is 30 + 285 − 20 =
  // 295, centred in the area below the title.
  place.y = titleHeight + (windowHeight - titleHeight) / 2 - folderHeight / 2;
  return place;
}

}  // namespace orin
