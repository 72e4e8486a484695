#include "net/http_url.h"

#include <cctype>

namespace orin {
namespace {

bool HasControlCharacter(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool StartsWithHttpScheme(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (url.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  return true;
}

std::optional<unsigned short> ParsePort(std::string_view digits) {
  // Five digits at most keeps the value within unsigned range. 0 and values above 65535 are
  // refused, so "70000" fails once its digits are read.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<unsigned short>(value);
}

}  // namespace

std::optional<HttpUrl> ParseHttpUrl(std::string_view url) {
  if (!StartsWithHttpScheme(url) || HasControlCharacter(url)) return std::nullopt;
  std::string_view rest = url.substr(7);
  size_t fragment = rest.find('#');
  // The fragment is dropped and never reaches the request line.
  if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);

  // The authority ends at the first "/" or "?"; with neither, the whole rest is the authority.
  size_t authority_end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view object = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  // Refusing "@" and brackets leaves out user info and bracketed hosts; a space is refused as
  // well.
  if (authority.empty() || authority.find_first_of("@[] ") != std::string_view::npos) return std::nullopt;

  HttpUrl parsed;
  size_t colon = authority.find(':');
  if (colon != std::string_view::npos) {
    std::optional<unsigned short> port = ParsePort(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    parsed.port = *port;
    authority = authority.substr(0, colon);
    if (authority.empty()) return std::nullopt;
  }
  parsed.host = std::string(authority);
  if (object.empty()) {
    parsed.object = "/";
  } else if (object.front() == '?') {
    parsed.object = "/" + std::string(object);
  } else {
    parsed.object = std::string(object);
  }
  return parsed;
}

}  // namespace orin
