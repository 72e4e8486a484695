#pragma once
// The installer's address as the updater reads it: "scheme://host[:port][path]" with the scheme
// "http" or "HTTP", the host at most 63 characters, the path at most 255 (default "/"), the port
// 80 when none is written. Pure functions.
#include <optional>
#include <string>
#include <string_view>

namespace orin {

struct DownloadUrl {
  std::string scheme;
  std::string host;
  int port = 80;
  std::string path = "/";
};

inline constexpr size_t kDownloadSchemeLimit = 7;
inline constexpr size_t kDownloadHostLimit = 63;
inline constexpr size_t kDownloadPathLimit = 255;

// Any thread. Nothing for another scheme (https included), a field over its limit, an empty host,
// a port outside 1-65535, or a blank or control character anywhere: the download then fails
// with "cannot parse the download link".
std::optional<DownloadUrl> ParseDownloadUrl(std::string_view url);

// Any thread. `tempFolder` (ending with "/") + the part of the URL after its last "/"; a URL
// that names no file there ("", "." or "..") gets the name "QL-Update-installer".
std::string DownloadTargetPath(const std::string& url, const std::string& tempFolder);

}  // namespace orin
