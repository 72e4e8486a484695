/*
 * Splits an installer address into scheme, host, port and path for the updater's own HTTP request,
 * refusing every scheme but plain http. It also derives the local file name that the download is
 * saved under from the address's last segment.
 */
#include "updater/download_url.h"

namespace orin {
namespace {

bool HasBlankOrControl(std::string_view text) {
  for (unsigned char c : text) {
    // Space counts as blank here, so an address with an unescaped space is refused whole.
    if (c <= 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::optional<DownloadUrl> ParseDownloadUrl(std::string_view url) {
  if (url.empty() || HasBlankOrControl(url)) return std::nullopt;
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > kDownloadSchemeLimit) return std::nullopt;
  if (url.substr(colon, 3) != "://") return std::nullopt;
  DownloadUrl parsed;
  parsed.scheme = std::string(url.substr(0, colon));
  if (parsed.scheme != "http" && parsed.scheme != "HTTP") return std::nullopt;

  std::string_view rest = url.substr(colon + 3);
  // The host ends at the first port, path, query or fragment mark, and with none the whole rest is
  // the host; "h?x=1" becomes host "h" and path "/?x=1" below.
  const size_t hostEnd = rest.find_first_of(":/?#");
  parsed.host = std::string(rest.substr(0, hostEnd));
  if (parsed.host.empty() || parsed.host.size() > kDownloadHostLimit) return std::nullopt;
  rest = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);

  if (!rest.empty() && rest[0] == ':') {
    size_t digits = 1;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // digits counts the colon too, so 2 to 6 means one to five port digits; ":" alone or ":123456"
    // is refused before stoi sees it.
    if (digits == 1 || digits > 6) return std::nullopt;
    parsed.port = std::stoi(std::string(rest.substr(1, digits - 1)));
    if (parsed.port < 1 || parsed.port > 65535) return std::nullopt;
    rest = rest.substr(digits);
  }
  if (!rest.empty()) {
    if (rest[0] == '#')
      rest = std::string_view();  // a fragment is never sent
    else if (rest[0] == '/')
      parsed.path = std::string(rest);
    else
      parsed.path = "/" + std::string(rest);
  }
  const size_t fragment = parsed.path.find('#');
  if (fragment != std::string::npos) parsed.path.resize(fragment);
  if (parsed.path.empty()) parsed.path = "/";
  if (parsed.path.size() > kDownloadPathLimit) return std::nullopt;
  return parsed;
}

std::string DownloadTargetPath(const std::string& url, const std::string& tempFolder) {
  const size_t slash = url.rfind('/');
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") name = "QL-Update-installer";
  return tempFolder + name;
}

}  // namespace orin
