/*
 * Finds and parses an HTTP reply head held as text. FindReplyHead locates the head within received
 * bytes. ParseReplyHead takes the status, the Set-Cookie pairs and the body mode from it with
 * plain substring searches. Nothing here touches a socket.
 */
#include "net/http_reply_head.h"

#include "platform/leading_int.h"

namespace orin {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

int StatusCode(std::string_view head) {
  size_t first = head.find(' ');
  if (first == std::string_view::npos) return 0;
  size_t second = head.find(' ', first + 1);
  if (second == std::string_view::npos) return 0;
  // For "HTTP/1.1 200 OK" the text between the spaces is "200". A status line without a second
  // space gives 0.
  return LeadingInt(head.substr(first + 1, second - first - 1), IntRule::kAtoi);
}

// Each "Set-Cookie: name=value;" gives name and value. The value ends at the first ";" or at the
// end of its line (a cookie without attributes must not swallow the following header lines); a
// part without "=" is skipped.
std::vector<std::pair<std::string, std::string>> Cookies(std::string_view head) {
  constexpr std::string_view marker = "Set-Cookie: ";
  std::vector<std::pair<std::string, std::string>> cookies;
  size_t at = head.find(marker);
  while (at != std::string_view::npos) {
    size_t start = at + marker.size();
    // Ending at CR or LF as well keeps a cookie without attributes inside its own line. A cookie
    // with no terminator after it ends the whole search.
    size_t end = head.find_first_of(";\r\n", start);
    if (end == std::string_view::npos) break;
    std::string_view part = head.substr(start, end - start);
    size_t equals = part.find('=');
    if (equals != std::string_view::npos) {
      cookies.emplace_back(std::string(part.substr(0, equals)), std::string(part.substr(equals + 1)));
    }
    // Searching on from the value's end finds the next Set-Cookie.
    at = head.find(marker, end);
  }
  return cookies;
}

std::string_view ContentLengthText(std::string_view head, size_t marker_end) {
  std::string_view rest = head.substr(marker_end);
  size_t line_end = rest.find(kLineEnd);
  // The value runs to its line's CR LF, or to the end of the head when there is none.
  return line_end == std::string_view::npos ? rest : rest.substr(0, line_end);
}

}  // namespace

ReplyHeadSpan FindReplyHead(std::string_view received) {
  size_t begin = received.find("HTTP");
  if (begin == std::string_view::npos) return {};
  // The search starts after "HTTP", and end includes the four-byte blank line, so end is where the
  // body begins.
  size_t blank_line = received.find("\r\n\r\n", begin + 4);
  if (blank_line == std::string_view::npos) return {};
  return {true, begin, blank_line + 4};
}

std::optional<uint32_t> ParseContentLength(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after every digit, so a long digit string stops before the 64-bit value can
    // overflow. "4294967296" fails at its last digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

HttpReplyHead ParseReplyHead(std::string_view head) {
  HttpReplyHead parsed;
  parsed.statusCode = StatusCode(head);
  parsed.cookies = Cookies(head);

  constexpr std::string_view length_marker = "Content-Length: ";
  size_t length_at = head.find(length_marker);
  // The checks run in order. No-body statuses win over every header, chunking wins over
  // Content-Length, and byteranges applies only without a length. Status 0 from an unreadable line
  // also counts as no body.
  if (parsed.statusCode < 200 || parsed.statusCode == 204 || parsed.statusCode == 304) {
    parsed.mode = HttpBodyMode::NoBody;
  } else if (Contains(head, "Transfer-Encoding") && !Contains(head, "Transfer-Encoding: identity")) {
    parsed.mode = HttpBodyMode::Chunked;
  } else if (length_at != std::string_view::npos) {
    parsed.mode = HttpBodyMode::Length;
    std::optional<uint32_t> length = ParseContentLength(ContentLengthText(head, length_at + length_marker.size()));
    parsed.contentLengthValid = length.has_value();
    parsed.contentLength = length.value_or(0);
  } else if (Contains(head, "Content-Type: multipart/byteranges")) {
    parsed.mode = HttpBodyMode::ByteRanges;
  } else {
    parsed.mode = HttpBodyMode::UntilClose;
  }
  return parsed;
}

}  // namespace orin
