#pragma once
// Pure parsing of an HTTP reply head, apart from any socket so that it can be tested and fuzzed
// on its own. Header names are matched case-sensitively anywhere in the head, as the service's
// replies have always been read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orin {

// How the body after a head is delimited.
enum class HttpBodyMode : int { NoBody = 1, Chunked = 2, Length = 3, ByteRanges = 4, UntilClose = 5 };

// A head larger than this is refused instead of growing the receive buffer without end.
inline constexpr size_t kMaxReplyHeadBytes = 256 * 1024;

// Where a complete head lies in received bytes: from the first "HTTP" through the first CR LF
// CR LF after it. Bytes before `begin` are noise; bytes from `end` on belong to the body.
struct ReplyHeadSpan {
  bool complete = false;  // false: more bytes are needed
  size_t begin = 0;
  size_t end = 0;
};
ReplyHeadSpan FindReplyHead(std::string_view received);

struct HttpReplyHead {
  int statusCode = 0;
  HttpBodyMode mode = HttpBodyMode::UntilClose;
  uint32_t contentLength = 0;
  // False when the mode is Length but the "Content-Length: " value is not a decimal number of at
  // most 32 bits (negative, too large, empty or with other characters): the body cannot be read.
  bool contentLengthValid = true;
  // Name and value of each "Set-Cookie: " in head order; a later one of the same name wins.
  std::vector<std::pair<std::string, std::string>> cookies;
};

// Any thread. Status from the text between the first and the second space (decimal, as atoi
// reads it; 0 without a second space), cookies, and the body mode with its length.
HttpReplyHead ParseReplyHead(std::string_view head);

// The value of a Content-Length header: blanks around decimal digits, at most 32 bits.
std::optional<uint32_t> ParseContentLength(std::string_view text);

}  // namespace orin
