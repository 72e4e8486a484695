#pragma once
// The parts of an "http://" address that the HTTP client puts on the wire.
#include <optional>
#include <string>
#include <string_view>

namespace orin {

struct HttpUrl {
  std::string host;  // as written (UTF-8); converted to code page 936 for the wire
  unsigned short port = 80;
  std::string object = "/";  // path and query, always beginning with "/"
};

// Any thread. "http://host[:port][/path][?query][#fragment]" with the scheme in any letter case.
// Nothing for another scheme, an empty host, a user-info part, an IPv6 literal, a port that is
// not 1..65535, or a control character anywhere (it would let a caller's text add header lines).
// The fragment is never sent.
std::optional<HttpUrl> ParseHttpUrl(std::string_view url);

}  // namespace orin
