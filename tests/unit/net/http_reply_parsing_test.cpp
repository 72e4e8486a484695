/*
 * Pins how a reply head is found in received bytes and read into a status, a body mode, a content
 * length and cookies. It also pins how a chunked body decodes however its bytes are split across
 * feeds, and how an http address splits into host, port and object. Each test walks a table of
 * named cases, and SCOPED_TRACE tags every failure with the case's name. The chunked tests go
 * through Decode, which feeds one decoder piece after piece and adds up what each step consumed,
 * so consumed counts are offsets into the whole input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/chunked_decoder.h"
#include "net/http_reply_head.h"
#include "net/http_url.h"

namespace orin {
namespace {

// The head starts at the first "HTTP" and ends just past the first blank line after it. In "noise
// first" the four bytes "xx\r\n" come first, so begin is 4 and end is 4 + 19 = 23. A blank line
// that lies only before "HTTP" does not count.
TEST(ReplyHead, FoundFromTheFirstHttpThroughTheBlankLine) {
  struct Case {
    const char* name;
    std::string received;
    bool complete;
    size_t begin, end;
  } cases[] = {
      {"plain", "HTTP/1.1 200 OK\r\n\r\nbody", true, 0, 19},
      {"noise first", "xx\r\nHTTP/1.1 200 OK\r\n\r\n", true, 4, 23},
      {"no blank line yet", "HTTP/1.1 200 OK\r\nA: b\r\n", false, 0, 0},
      {"no HTTP", "GARBAGE\r\n\r\n", false, 0, 0},
      {"blank line before HTTP only", "\r\n\r\nHTTP/1.1 200 OK\r\n", false, 0, 0},
      {"blank line right after HTTP", "HTTP\r\n\r\n", true, 0, 8},
      {"empty", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyHeadSpan span = FindReplyHead(c.received);
    EXPECT_EQ(span.complete, c.complete);
    // For an incomplete head, begin and end carry no meaning and are not compared.
    if (c.complete) {
      EXPECT_EQ(span.begin, c.begin);
      EXPECT_EQ(span.end, c.end);
    }
  }
}

// The cases show the order of the rules. A status below 200, or 204 or 304, means no body even
// with a Content-Length; next comes chunked Transfer-Encoding, then Content-Length, then
// multipart/byteranges, and otherwise the body runs until close. The status is read from the first
// space up to the next space anywhere in the head, which may lie on a later line; without such a
// space it is 0. A status too big for int is held at 2147483647.
TEST(ReplyHead, StatusAndBodyModeFollowTheFirstRuleThatHolds) {
  struct Case {
    const char* name;
    std::string head;
    int status;
    HttpBodyMode mode;
    uint32_t length;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", 200, HttpBodyMode::Length, 12},
      {"length with blanks", "HTTP/1.1 200 OK\r\nContent-Length:  7 \r\n\r\n", 200, HttpBodyMode::Length, 7},
      {"204 despite a length", "HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\n", 204, HttpBodyMode::NoBody, 0},
      {"304", "HTTP/1.1 304 Not Modified\r\n\r\n", 304, HttpBodyMode::NoBody, 0},
      {"1xx", "HTTP/1.1 101 Switching\r\n\r\n", 101, HttpBodyMode::NoBody, 0},
      {"negative status", "HTTP/1.1 -5 Odd\r\n\r\n", -5, HttpBodyMode::NoBody, 0},
      {"status beyond int", "HTTP/1.1 99999999999 Odd\r\nContent-Length: 1\r\n\r\n", 2147483647, HttpBodyMode::Length,
       1},
      {"no second space on the status line", "HTTP/1.1 200\r\n\r\n", 0, HttpBodyMode::NoBody, 0},
      {"second space in a later line", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\n", 200, HttpBodyMode::Length, 2},
      {"chunked beats length", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 200,
       HttpBodyMode::Chunked, 0},
      {"identity is not chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n", 200,
       HttpBodyMode::UntilClose, 0},
      {"header names match case-sensitively", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n", 200,
       HttpBodyMode::UntilClose, 0},
      {"byte ranges", "HTTP/1.1 206 Partial\r\nContent-Type: multipart/byteranges; boundary=a\r\n\r\n", 206,
       HttpBodyMode::ByteRanges, 0},
      {"length beats byte ranges",
       "HTTP/1.1 206 Partial\r\nContent-Type: multipart/byteranges\r\nContent-Length: 9\r\n\r\n", 206,
       HttpBodyMode::Length, 9},
      {"until close", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n", 200, HttpBodyMode::UntilClose, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReplyHead parsed = ParseReplyHead(c.head);
    EXPECT_EQ(parsed.statusCode, c.status);
    EXPECT_EQ(parsed.mode, c.mode);
    EXPECT_EQ(parsed.contentLength, c.length);
    // None of these heads has a malformed length, so the flag holds even where no Content-Length
    // is present.
    EXPECT_TRUE(parsed.contentLengthValid);
  }
}

// Only decimal digits with optional blanks around them are taken, up to 4294967295.
// "18446744073709551621" is 2^64 + 5, so it must be refused rather than wrapped to 5.
TEST(ReplyHead, ContentLengthMustBeADecimalOf32Bits) {
  struct Case {
    const char* text;
    bool valid;
    uint32_t value;
  } cases[] = {
      {"0", true, 0},     {"00017", true, 17},      {"4294967295", true, 4294967295u},
      {" 5\t", true, 5},  {"4294967296", false, 0}, {"18446744073709551621", false, 0},
      {"-1", false, 0},   {"+5", false, 0},         {"5x", false, 0},
      {"0x10", false, 0}, {"", false, 0},           {"   ", false, 0},
      {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<uint32_t> parsed = ParseContentLength(c.text);
    EXPECT_EQ(parsed.has_value(), c.valid);
    EXPECT_EQ(parsed.value_or(0), c.value);
    // Inside a head an unusable length still selects Length mode; only contentLengthValid tells
    // the caller that the length cannot be used.
    HttpReplyHead head = ParseReplyHead(std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + c.text + "\r\n\r\n");
    EXPECT_EQ(head.mode, HttpBodyMode::Length);
    EXPECT_EQ(head.contentLengthValid, c.valid);
  }
}

// Each cookie's name runs up to the first '=' and its value up to the first ';', so "abc=def"
// keeps its inner '='. A cookie with no '=' is dropped and an empty name is kept. Order and
// repeats are kept, and the X-Set-Cookie line is read too.
TEST(ReplyHead, CookiesComeFromEverySetCookieInOrder) {
  HttpReplyHead parsed = ParseReplyHead(
      "HTTP/1.1 200 OK\r\n"
      "Set-Cookie: JSESSIONID=abc=def; Path=/\r\n"
      "Set-Cookie: noequals; Path=/\r\n"
      "Set-Cookie: ZODEVA=ticket\r\n"
      "Set-Cookie: =anonymous;\r\n"
      "X-Set-Cookie: JSESSIONID=later; Path=/\r\n\r\n");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"JSESSIONID", "abc=def"}, {"ZODEVA", "ticket"}, {"", "anonymous"}, {"JSESSIONID", "later"}};
  EXPECT_EQ(parsed.cookies, expected);
}

// Feeds a body whole, then in every split into two pieces, then byte by byte; each way must
// give the same outcome.
struct ChunkedOutcome {
  CChunkedDecoder::Status status;
  std::string body;
  // The sum of every step's consumed count, so it is an offset into the whole input, not into the
  // last piece.
  size_t consumed;
  bool betweenChunks;
};

// Cuts are ascending offsets into input. The input's size is appended as the last end, so an empty
// cuts list feeds the input whole. Feeding stops at the first status other than NeedMore, so bytes
// after a finished or broken body are never offered.
ChunkedOutcome Decode(const std::string& input, const std::vector<size_t>& cuts) {
  CChunkedDecoder decoder;
  ChunkedOutcome outcome{CChunkedDecoder::Status::NeedMore, "", 0, true};
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(input.size());
  for (size_t end : ends) {
    CChunkedDecoder::Step step = decoder.Feed(std::string_view(input).substr(from, end - from), outcome.body);
    outcome.status = step.status;
    outcome.consumed += step.consumed;
    if (step.status != CChunkedDecoder::Status::NeedMore) break;
    from = end;
  }
  outcome.betweenChunks = decoder.ExpectsSizeLine();
  return outcome;
}

// "one chunk" consumes 3 + 5 + 2 bytes of chunk plus 5 for "0\r\n\r\n", 15 in all. The two window
// cases show that ten digits plus CR LF still fit, while an eleventh digit makes the line too
// long. "FFFFFFFE" fits in 32 bits, but adding the data's two-byte line end reaches 2^32, so it is
// refused like "100000000". Trailer fields, a lone zero chunk and chunk extensions are not
// accepted.
TEST(ChunkedDecoder, SameOutcomeWholeSplitAndBytewise) {
  using S = CChunkedDecoder::Status;
  struct Case {
    const char* name;
    std::string input;
    S status;
    std::string body;
    size_t consumed;     // for Done: where the body ended
    bool betweenChunks;  // for NeedMore: cut between chunks
  } cases[] = {
      {"one chunk", "5\r\nhello\r\n0\r\n\r\n", S::Done, "hello", 15, false},
      {"bytes after the end stay", "1\r\na\r\n0\r\n\r\nNEXT", S::Done, "a", 11, false},
      {"upper and lower hex", "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n", S::Done, "0123456789abcdefghijk", 36,
       false},
      {"padded size", "2 \r\nok\r\n0\r\n\r\n", S::Done, "ok", 13, false},
      {"data holding CR LF", "4\r\n\r\n\r\n\r\n0\r\n\r\n", S::Done, "\r\n\r\n", 14, false},
      {"only the zero chunk", "0\r\n\r\n", S::BadChunkEnd, "\r\n", 5, false},
      {"trailer after the zero chunk", "1\r\na\r\n0\r\nX: y\r\n\r\n", S::BadChunkEnd, "aX:", 11, false},
      {"cut between chunks", "5\r\nhello\r\n", S::NeedMore, "hello", 10, true},
      {"cut inside a size line", "5\r\nhello\r\n1", S::NeedMore, "hello", 11, true},
      {"cut inside data", "5\r\nhel", S::NeedMore, "hel", 6, false},
      {"cut before the data's line end", "5\r\nhello", S::NeedMore, "hello", 8, false},
      {"data without line end", "2\r\nokXY", S::BadChunkEnd, "okXY", 7, false},
      {"size line too long", "00000000005\r\nhello\r\n", S::BadSizeLine, "", 12, false},
      {"size line at the window's edge", "0000000005\r\nhello\r\n0\r\n\r\n", S::Done, "hello", 24, false},
      {"negative size", "-5\r\nhello\r\n", S::BadSizeLine, "", 4, false},
      {"size beyond 32 bits", "100000000\r\n", S::BadSizeLine, "", 11, false},
      {"size that wraps with its line end", "FFFFFFFE\r\n", S::BadSizeLine, "", 10, false},
      {"extension", "5;x=y\r\nhello\r\n", S::BadSizeLine, "", 7, false},
      {"empty size line", "\r\nhello", S::BadSizeLine, "", 2, false},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<size_t>> splits = {{}};
    // One split for each cut point from 1 to size - 1, so every boundary is tried as the only cut.
    for (size_t cut = 1; cut < c.input.size(); ++cut) splits.push_back({cut});
    std::vector<size_t> bytewise;
    // The last split cuts at every byte and feeds one byte per call.
    for (size_t cut = 1; cut < c.input.size(); ++cut) bytewise.push_back(cut);
    splits.push_back(bytewise);
    for (const std::vector<size_t>& cuts : splits) {
      SCOPED_TRACE(std::string(c.name) + ", pieces: " + std::to_string(cuts.size() + 1));
      ChunkedOutcome outcome = Decode(c.input, cuts);
      EXPECT_EQ(outcome.status, c.status);
      EXPECT_EQ(outcome.body, c.body);
      if (c.status == S::Done || c.status == S::NeedMore) {
        EXPECT_EQ(outcome.consumed, c.consumed);
      }
      if (c.status == S::NeedMore) {
        EXPECT_EQ(outcome.betweenChunks, c.betweenChunks);
      }
    }
  }
}

// sizeLineTookAll is true only when a feed ends exactly where a size line is completed. The second
// feed completes "3\r\n" but data follows it, and the third ends inside the size line "1". The
// fourth completes that line across two feeds. The body joins "hello" with the three-byte chunk,
// which arrived as "ab" and "c".
TEST(ChunkedDecoder, ReportsASizeLineThatEndsTheInput) {
  CChunkedDecoder decoder;
  std::string body;
  EXPECT_TRUE(decoder.Feed("5\r\n", body).sizeLineTookAll);
  EXPECT_FALSE(decoder.Feed("hello\r\n3\r\nab", body).sizeLineTookAll);
  EXPECT_FALSE(decoder.Feed("c\r\n1", body).sizeLineTookAll);
  EXPECT_TRUE(decoder.Feed("\r\n", body).sizeLineTookAll);
  EXPECT_EQ(body, "helloabc");
}

// The scheme matches in any letter case, while the host keeps its case. The port defaults to 80,
// and a missing path becomes "/", even in front of a query. The fragment is dropped, and non-ASCII
// host and path bytes pass through unchanged.
TEST(HttpUrl, HostPortAndObject) {
  struct Case {
    const char* url;
    const char* host;
    unsigned short port;
    const char* object;
  } cases[] = {
      {"http://school.example/index.do", "school.example", 80, "/index.do"},
      {"HTTP://School.Example:8360/a/b?c=d&e", "School.Example", 8360, "/a/b?c=d&e"},
      {"http://127.0.0.1:65535", "127.0.0.1", 65535, "/"},
      {"http://host?x=1", "host", 80, "/?x=1"},
      {"http://host/page#part", "host", 80, "/page"},
      {"http://学校.example/课程?名=张三", "学校.example", 80, "/课程?名=张三"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<HttpUrl> parsed = ParseHttpUrl(c.url);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
    EXPECT_EQ(parsed->object, c.object);
  }
}

}  // namespace
}  // namespace orin
