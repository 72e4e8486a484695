/*
 * Client helpers that reach the demo school over loopback. RawExchange and UdpExchange open a
 * socket through ConnectLoopback, send the bytes as given and collect what arrives until a poll
 * time-out. ClientRequest builds the GET text that RawExchange usually carries, and RawReply
 * splits the collected bytes at the first blank line. Md5HexUpper, Utf8ToGbk and UrlComponent are
 * pure conversions for building request fields. SignIn uses UrlComponent and HttpGet to turn an
 * account into a Cookie header value.
 */
#include "demo_http.h"

#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

#include "support/temp_folders.h"

namespace orin::test {
namespace {

int ConnectLoopback(int port, int type) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string RawReply::Head() const {
  size_t end = bytes.find("\r\n\r\n");
  // With no blank line the whole reply counts as head and Body() is empty. The +4 keeps the
  // "\r\n\r\n" in the head.
  return end == std::string::npos ? bytes : bytes.substr(0, end + 4);
}

std::string RawReply::Body() const {
  size_t end = bytes.find("\r\n\r\n");
  return end == std::string::npos ? "" : bytes.substr(end + 4);
}

RawReply RawExchange(int port, const std::string& request, int timeout_ms) {
  RawReply reply;
  int fd = ConnectLoopback(port, SOCK_STREAM);
  if (fd < 0) return reply;
  // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE, which
  // would end the test process.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[65536];
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    // Each wait restarts the time-out, so a reply that keeps trickling in can take longer than
    // timeout_ms in total. A silent gap of timeout_ms ends the read with closed_by_peer left
    // false.
    if (poll(&p, 1, timeout_ms) <= 0) break;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // recv returns 0 on an orderly close; an error is counted the same way.
    if (n <= 0) {
      reply.closed_by_peer = true;
      break;
    }
    reply.bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

std::string ClientRequest(int port, const std::string& target, const std::string& cookie) {
  // "Connection: close" asks the server to close after one reply, so RawExchange normally returns
  // on the close instead of waiting out its time-out. The target is pasted unchanged, so raw bytes
  // such as GBK text or "../" reach the server as written.
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nAccept: */*\r\nUser-Agent: OrinPlayerBrowser(quillonapp)\r\nConnection: close\r\n";
  if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
  return request + "\r\n";
}

std::string UdpExchange(int port, const std::string& datagram, int timeout_ms) {
  int fd = ConnectLoopback(port, SOCK_DGRAM);
  if (fd < 0) return "";
  send(fd, datagram.data(), datagram.size(), 0);
  std::string reply;
  pollfd p = {fd, POLLIN, 0};
  // At most one datagram of up to 2048 bytes is read. A time-out or a failed recv leaves the reply
  // empty.
  if (poll(&p, 1, timeout_ms) > 0) {
    char buffer[2048];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) reply.assign(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

std::string Md5HexUpper(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first, so byte 0x3A becomes "3A" and the 16-byte MD5 digest becomes 32
    // upper-case hex characters.
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 15];
  }
  return out;
}

std::string Utf8ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  // GBK needs at most 2 bytes per character where UTF-8 needs 1 to 4, so twice the input size plus
  // slack always fits.
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* target = out.data();
  size_t out_left = out.size();
  // The return value is not checked. On an unconvertible sequence iconv stops, and the result
  // holds only what was written before that point.
  iconv(cd, &in, &in_left, &target, &out_left);
  iconv_close(cd);
  // Keeps only the bytes iconv wrote; out_left is the untouched tail of the buffer.
  out.resize(out.size() - out_left);
  return out;
}

std::string UrlComponent(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // The cast to unsigned char keeps isalnum defined for bytes of 0x80 and above. The listed
    // characters are the ones encodeURIComponent leaves alone, so every UTF-8 byte is escaped on
    // its own. For example, "p@ss word&1" becomes "p%40ss%20word%261".
    if (std::isalnum(b) || std::string("-_.!~*'()").find(c) != std::string::npos) {
      out += c;
    } else {
      out += '%';
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
  }
  return out;
}

std::string ReadBinaryFile(const std::string& path) { return ReadFile(path); }

std::string SignIn(int http_port, const std::string& username, const std::string& password) {
  HttpReply reply =
      HttpGet("http://127.0.0.1:" + std::to_string(http_port) + "/login.do?j_username=" + UrlComponent(username) +
              "&j_password=" + UrlComponent(password) + "&_acegi_security_remember_me=off");
  // A missing "success" member defaults to false, so both a refused sign-in and a non-JSON reply
  // give "".
  if (!reply.JsonBody().get("success", false).asBool()) return "";
  std::string cookie;
  for (const std::string& value : reply.Headers("Set-Cookie")) {
    // Keeps each Set-Cookie value up to its first ';' and joins the parts with "; ". For example,
    // "JSESSIONID=a; Path=/" and "ZODEVA=b; Path=/" give "JSESSIONID=a; ZODEVA=b".
    cookie += (cookie.empty() ? "" : "; ") + value.substr(0, value.find(';'));
  }
  return cookie;
}

}  // namespace orin::test
