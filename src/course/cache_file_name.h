#pragma once
// The one place that names files in the media cache, for the media server and the downloads alike.
// A name taken from a request path or a download address can never leave the cache folder: it
// holds no "/", "\", NUL or other control byte, is never "." or "..", and stays short enough that
// "<name>.downloadtemp" fits the file system's limit of 255 bytes.
#include <string>
#include <string_view>

namespace orin {

enum class CacheNameKind {
  Video,         // the address (or request path) after its last "/"
  DocumentPage,  // the last two segments of the address joined by "_": /docs/123/page.swf -> 123_page.swf
  LessonXml,     // no text from outside: "<user id>_<file id>.xml"
};

// Longest name CacheFileName returns, so that the ".downloadtemp" suffix still fits in 255 bytes.
inline constexpr size_t kMaxCacheNameLength = 255 - 13;

// Any thread. "%ld_%d_%s" with the user id, the file id and the part of `source` the kind names
// ("%ld_%d.xml" for LessonXml). Empty when `source` yields no name (an empty path, a document
// address with fewer than two "/"): the caller then has no file to ask for.
std::string CacheFileName(long userId, int fileId, CacheNameKind kind, std::string_view source);

// Any thread. True when `name` is one of this user's cache files of the file: "<user id>_<file id>_…"
// (videos and document movies, finished or not) and, for a three-screen lesson,
// "<user id>_<file id>.xml". Only the name's own prefix counts: another file's name that merely
// holds "_<file id>_" further on is not one.
bool IsCacheFileOf(std::string_view name, long userId, int fileId, bool threeScreens);

// Any thread. True when `name` may be used as a file name inside the cache folder as it is.
bool IsSafeCacheName(std::string_view name);

// Any thread. The signed-in user's cache folder, ending with "/": the download options' folder, or
// the data folder's "OPlayerCourses/" when that is empty. PrepareCacheFolder also creates it with
// its missing parents (a failure is logged; the caller goes on, the engine then reports it).
std::string CacheFolderOfUser();
std::string PrepareCacheFolder();
// The same for a configured folder (empty: `defaultFolder`) and a folder at hand.
std::string CacheFolderOf(std::string configured, const std::string& defaultFolder);
std::string PrepareCacheFolder(const std::string& folder);

}  // namespace orin
