#include "course/cache_file_name.h"

#include <cerrno>
#include <cstdio>

#include "app/app_context.h"
#include "common/conversions.h"
#include "common/format_text.h"
#include "common/log.h"
#include "platform/folders.h"

namespace orin {
namespace {

// Bytes that would make a path of the name or hide part of it: separators, NUL and the other
// control bytes.
bool IsForbiddenByte(unsigned char c) { return c == '/' || c == '\\' || c < 0x20 || c == 0x7F; }

std::string ReplaceForbiddenBytes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (IsForbiddenByte(static_cast<unsigned char>(c))) c = '_';
  }
  return out;
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view CutAtCharacter(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Keeps an over-long name unique and recognisable: its beginning, a digest of the whole name and
// its extension (when the extension is short).
std::string Shorten(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  std::string extension;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && name.size() - dot <= 10) extension = name.substr(dot);
  std::string tag = "~" + Md5Hex(name).substr(0, 16);
  size_t keep = limit - tag.size() - extension.size();
  return std::string(CutAtCharacter(name, keep)) + tag + extension;
}

std::string VideoPart(std::string_view source) {
  size_t slash = source.rfind('/');
  return std::string(slash == std::string_view::npos ? source : source.substr(slash + 1));
}

// "/docs/123/page.swf" -> "123_page.swf"; empty with fewer than two "/".
std::string DocumentPart(std::string_view source) {
  size_t last = source.rfind('/');
  if (last == std::string_view::npos || last == 0) return {};
  size_t before = source.rfind('/', last - 1);
  if (before == std::string_view::npos) return {};
  std::string part(source.substr(before + 1));
  part[last - before - 1] = '_';
  return part;
}

}  // namespace

std::string CacheFileName(long userId, int fileId, CacheNameKind kind, std::string_view source) {
  char prefix[48];
  if (kind == CacheNameKind::LessonXml) {
    std::snprintf(prefix, sizeof prefix, "%ld_%d.xml", userId, fileId);
    return prefix;
  }
  std::string part = kind == CacheNameKind::Video ? VideoPart(source) : DocumentPart(source);
  if (part.empty()) return {};
  std::snprintf(prefix, sizeof prefix, "%ld_%d_", userId, fileId);
  // The prefix already keeps the name from being "." or "..".
  return Shorten(prefix + ReplaceForbiddenBytes(part), kMaxCacheNameLength);
}

bool IsSafeCacheName(std::string_view name) {
  if (name.empty() || name.size() > kMaxCacheNameLength || name == "." || name == "..") return false;
  for (char c : name) {
    if (IsForbiddenByte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool IsCacheFileOf(std::string_view name, long userId, int fileId, bool threeScreens) {
  const std::string prefix = FormatText("%ld_%d_", userId, fileId);
  if (name.rfind(prefix, 0) == 0) return true;
  return threeScreens && name.rfind(FormatText("%ld_%d.xml", userId, fileId), 0) == 0;
}

std::string CacheFolderOf(std::string configured, const std::string& defaultFolder) {
  if (configured.empty()) configured = defaultFolder;
  if (configured.back() != '/') configured += '/';
  return configured;
}

std::string CacheFolderOfUser() {
  return CacheFolderOf(GetContext().GetDownloadOptions().cachepath, DataFolder() + "OPlayerCourses/");
}

std::string PrepareCacheFolder() { return PrepareCacheFolder(CacheFolderOfUser()); }

std::string PrepareCacheFolder(const std::string& folder) {
  if (!CreateFolders(folder)) {
    Log("Error : When download file, the cache folder is not existed and Create Folder Failed! the path is : %s. "
        "Error Code = %d",
        folder.c_str(), errno);
  }
  return folder;
}

}  // namespace orin
