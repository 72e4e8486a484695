/*
 * Maps a request target to a file of the Flash folder and picks its content type. The query and
 * fragment are cut from the path after "/Flash/", and the rest is percent-decoded. Only then is it
 * split at '/' and checked segment by segment, so an encoded slash or dot is judged like a literal
 * one.
 */
#include "mediaserver/flash_folder_route.h"

#include <utility>

namespace orin {
namespace {

constexpr std::string_view kPrefix = "/Flash/";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool PercentDecode(std::string_view text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    // A '%' needs two more characters, so "%4" at the end fails the whole decode.
    if (i + 2 >= text.size()) return false;
    int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    // Decoding may produce NUL or control bytes; IsPlainSegment rejects them afterwards.
    if (high < 0 || low < 0) return false;
    *out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

bool IsPlainSegment(std::string_view segment) {
  if (segment.empty() || segment.front() == '.') return false;  // also "." and ".."
  for (char c : segment) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\' || c == ':') return false;
  }
  return true;
}

// Everything before the first '?' or '#'; the whole target when neither occurs.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

}  // namespace

// The comparison is case-sensitive: "/flash/x" is not a Flash target.
bool IsFlashFolderTarget(std::string_view target) { return PathOf(target).substr(0, kPrefix.size()) == kPrefix; }

bool FlashFilePath(std::string_view target, const std::string& flashFolder, std::string* path) {
  if (!IsFlashFolderTarget(target)) return false;
  std::string relative;
  if (!PercentDecode(PathOf(target).substr(kPrefix.size()), &relative)) return false;
  size_t start = 0;
  while (true) {
    // Example: "a/b.swf" gives the segments "a" and "b.swf". "a//b", a trailing "/" and the bare
    // "/Flash/" each yield an empty segment and fail.
    size_t slash = relative.find('/', start);
    std::string_view segment =
        std::string_view(relative).substr(start, slash == std::string::npos ? slash : slash - start);
    if (!IsPlainSegment(segment)) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  *path = flashFolder + relative;
  return true;
}

std::string FlashContentType(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
      {".swf", "application/x-shockwave-flash"},
      {".xml", "text/xml; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
  };
  // The extension runs from the last '.' anywhere in the path and is lower-cased, so "X.SWF"
  // matches ".swf". Anything not listed, or a path with no dot, gets octet-stream.
  size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    std::string extension(path.substr(dot));
    for (char& c : extension) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& [known, type] : kTypes) {
      if (extension == known) return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace orin
