#pragma once
// HTTP for the demo-school tests beyond a plain GET (support/http_get.h): a raw socket where the
// bytes on the wire matter (GBK request lines, cut replies), datagrams, and the small digests and
// conversions the requests need.
#include <string>

#include "support/http_get.h"

namespace orin::test {

// Sends `request` to 127.0.0.1:port and returns every byte received until the peer closes the
// connection or `timeout_ms` passes without data.
struct RawReply {
  std::string bytes;
  bool closed_by_peer = false;
  std::string Head() const;  // up to and including the blank line
  std::string Body() const;  // after the blank line
};
RawReply RawExchange(int port, const std::string& request, int timeout_ms = 10000);
// A GET request as the client writes it: the target as given (raw bytes), Host with the port.
std::string ClientRequest(int port, const std::string& target, const std::string& cookie = "");

// One UDP datagram to 127.0.0.1:port and the reply ("" when none came within `timeout_ms`).
std::string UdpExchange(int port, const std::string& datagram, int timeout_ms = 2000);

std::string Md5HexUpper(const std::string& bytes);
std::string Utf8ToGbk(const std::string& utf8);
std::string UrlComponent(const std::string& text);  // like encodeURIComponent
std::string ReadBinaryFile(const std::string& path);

// Signs in through /login.do (as the sign-in page does) and returns the "Cookie:" value
// ("JSESSIONID=…; ZODEVA=…"); "" when refused.
std::string SignIn(int http_port, const std::string& username, const std::string& password);

}  // namespace orin::test
