/*
 * Tests for CHttpClient against ScriptedServer, a local server that replays reply segments, either
 * as scripted or one byte per segment with gaps in between. The fixture's data folder lets a test
 * read only the program-log lines its own request wrote, by noting the log size first. A reply
 * table covers each body framing the client reads: Content-Length, chunked, until close, and
 * statuses without a body, together with cookies, head growth and bytes around the head. Further
 * tests check malformed numbers, the exact request bytes, address and cookie refusal, error codes
 * and texts for each failure, the lower-level Open to ReceiveSome path, and reuse after Close.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/conversions.h"
#include "common/log.h"
#include "platform/folders.h"
#include "platform/socket_util.h"
#include "scripted_server.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

using test::ScriptedServer;
using test::ServerScript;

// Each test gets its own data folder, so the program log it reads holds only its own lines.
class HttpClientTest : public ::testing::Test {
 protected:
  // The whole log file is read on each call, and callers take a substring past the size they noted
  // earlier.
  std::string ProgramLog() const { return test::ReadFile(DataFolder() + "Log/log.txt"); }
  // Runs every case of the reply table against a scripted server.
  void RunReplyTable(bool bytePerSegment);

  test::TempFolders folders_;
};

// The header lines passed in each end with CRLF, and the blank line is added here. The caller
// appends the body.
std::string Head(const std::string& headerLines) { return "HTTP/1.1 200 OK\r\n" + headerLines + "\r\n"; }
const std::string kChunkedHead = Head("Transfer-Encoding: chunked\r\n");

// Each row holds the segments the server sends in order and the expected Request result, status
// and body. Cookies are compared only when the row lists some.
struct ReplyCase {
  const char* name;
  std::vector<std::string> segments;
  bool result;
  int status;
  std::string body;
  std::string errorText;                   // exact; "" to skip
  std::vector<std::string> logTextHas;     // parts of logText ("%URL%" stands for the address)
  std::vector<std::string> programLogHas;  // parts of the new program log lines
  std::map<std::string, std::string> cookies;
};

// Only the first "%URL%" is replaced. The address is known only once the server has its port, so
// rows cannot hold it directly.
std::string WithUrl(std::string text, const std::string& url) {
  size_t at = text.find("%URL%");
  if (at != std::string::npos) text.replace(at, 5, url);
  return text;
}

// These pads push the reply head past 2048 and 4096 bytes, so reading it needs the head buffer to
// grow.
const std::string kPad3000(3000, 'a');
const std::string kPad5000(5000, 'b');

// Some rows are less obvious. Bytes past Content-Length are dropped, even in a later segment.
// Statuses 1xx, 204 and 304 read no body and return false. A status line lacking a second space
// gives code 0. A lone zero-size chunk fails with body "\r\n". A chunked body cut off after a
// whole chunk or inside a size line still returns true but sets the error text. A body read until
// close succeeds only when non-empty. Multipart byte ranges are refused.
std::vector<ReplyCase> ReplyCases() {
  // clang-format off
  return {
      {"length body", {Head("Content-Length: 5\r\n") + "hello"}, true, 200, "hello", "", {}, {}, {}},
      {"length body keeps exactly its length",
       {Head("Content-Length: 5\r\n") + "hel", "loEXTRA"}, true, 200, "hello", "", {}, {}, {}},
      {"bytes with the head beyond the length are dropped",
       {Head("Content-Length: 2\r\n") + "okTRAILING"}, true, 200, "ok", "", {}, {}, {}},
      {"zero length", {Head("Content-Length: 0\r\n")}, true, 200, "", "",
       {"Receive Content, but The Content Length Is Zero!!!"}, {}, {}},
      {"length body cut off", {Head("Content-Length: 10\r\n") + "hello"}, false, 200, "hello",
       "Receive HTTP Content Failed!!! The Error = 0",
       {"Receive HTTP Content Failed!!! The Error = 0\n URL = %URL%\n"}, {}, {}},
      {"status 204", {"HTTP/1.1 204 No Content\r\n\r\n"}, false, 204, "", "",
       {"[request for url = %URL%, http code = 204, no body]"}, {}, {}},
      {"status 304 with a length", {"HTTP/1.1 304 Not Modified\r\nContent-Length: 3\r\n\r\nabc"}, false, 304, "", "",
       {"[request for url = %URL%, http code = 304, no body]"}, {}, {}},
      {"status 1xx", {"HTTP/1.1 100 Continue\r\n\r\n"}, false, 100, "", "",
       {"[request for url = %URL%, http code = 100, no body]"}, {}, {}},
      {"status line without a second space", {"HTTP/1.1 200\r\n\r\n"}, false, 0, "", "",
       {"[request for url = %URL%, http code = 0, no body]"}, {}, {}},
      {"head in pieces",
       {"HT", "TP/1.1 200 OK\r\nContent-", "Length: 2\r\n\r", "\nok"}, true, 200, "ok", "", {}, {}, {}},
      {"head larger than 2048 bytes", {Head("X-Pad: " + kPad3000 + "\r\nContent-Length: 2\r\n") + "ok"},
       true, 200, "ok", "", {}, {}, {}},
      {"head larger than 4096 bytes", {Head("X-Pad: " + kPad5000 + "\r\nContent-Length: 2\r\n") + "ok"},
       true, 200, "ok", "", {}, {}, {}},
      {"bytes before HTTP are dropped", {"\r\nnoise\r\n", Head("Content-Length: 2\r\n") + "ok"},
       true, 200, "ok", "", {}, {}, {}},
      {"repeated cookies keep the later value",
       {Head("Set-Cookie: sid=first; Path=/\r\nSet-Cookie: theme=dark; Path=/\r\n"
             "Set-Cookie: sid=second; Path=/\r\nSet-Cookie: flagonly; Path=/\r\nContent-Length: 2\r\n") + "ok"},
       true, 200, "ok", "", {}, {}, {{"sid", "second"}, {"theme", "dark"}}},
      {"cookie without attributes ends at its line",
       {Head("Set-Cookie: ZODEVA=ticket\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 2\r\n") + "ok"},
       true, 200, "ok", "", {}, {}, {{"ZODEVA", "ticket"}}},
      {"chunked", {kChunkedHead + "5\r\nhello\r\n0\r\n\r\n"}, true, 200, "hello", "", {}, {}, {}},
      {"chunked in several chunks and segments",
       {kChunkedHead + "3\r\nabc\r\n", "A\r\n0123456789\r\n1", "\r\nZ\r\n0\r\n\r\n"}, true, 200, "abc0123456789Z", "",
       {}, {}, {}},
      {"chunked size line alone in a segment", {kChunkedHead + "5\r\n", "hello\r\n0\r\n\r\n"}, true, 200, "hello", "",
       {}, {"Test : after get chunk item len, buf len = 0"}, {}},
      {"chunked with only the zero-size chunk", {kChunkedHead + "0\r\n\r\n"}, false, 200, "\r\n", "", {},
       {"Error: receive chunk body, but not end with \"CRLFCRLF\", url = "}, {}},
      {"chunked cut off between chunks", {kChunkedHead + "5\r\nhello\r\n"}, true, 200, "hello",
       "Receive HTTP Chunked Failed!!!The Error = 0", {},
       {"Error: ### chunked, but not end with \"0CRLFCRLF\", url = %URL%, body = hello"}, {}},
      {"chunked cut off inside a size line", {kChunkedHead + "5\r\nhello\r\n1"}, true, 200, "hello",
       "Receive HTTP Chunked Failed!!!The Error = 0", {}, {"Error: ### chunked"}, {}},
      {"chunked cut off inside a chunk", {kChunkedHead + "5\r\nhello\r\n5\r\nwor"}, false, 200, "hellowor",
       "Receive HTTP Chunked Failed!!!The Error = 0", {}, {}, {}},
      {"chunked cut off before any chunk", {kChunkedHead}, false, 200, "",
       "Receive HTTP Chunked Failed!!!The Error = 0", {}, {}, {}},
      {"chunked data without its line end", {kChunkedHead + "2\r\nokXX0\r\n\r\n"}, false, 200, "okXX", "", {},
       {"Error: receive chunk body, but not end with \"CRLFCRLF\""}, {}},
      {"identity transfer encoding reads the length",
       {Head("Transfer-Encoding: identity\r\nContent-Length: 2\r\n") + "ok"}, true, 200, "ok", "", {}, {}, {}},
      {"until close", {Head("Content-Type: text/plain\r\n") + "abc", "def"}, true, 200, "abcdef",
       "Receive HTTP close body Failed!!!The Error = 0",
       {"Warning : HTTP Close Method, url = %URL%, response head : \r\nHTTP/1.1 200 OK\r\n"}, {}, {}},
      {"until close with an empty body", {Head("")}, false, 200, "", "Receive HTTP close body Failed!!!The Error = 0",
       {"Warning : HTTP Close Method"}, {}, {}},
      {"byte ranges", {Head("Content-Type: multipart/byteranges; boundary=x\r\n") + "--x"}, false, 200, "",
       "", {"[request for url = %URL%, http body is {Content-Type: multipart/byteranges}\r\n, response head is :\r\n"},
       {}, {}},
      {"no space in the head at all", {"HTTPX\r\n\r\n"}, false, 0, "", "",
       {"[request for url = %URL%, http code = 0, no body]"}, {}, {}},
  };
  // clang-format on
}

// Each row gets a fresh server and client. The 30 ms gaps make the client see the segments apart,
// which the size-line log note depends on.
void HttpClientTest::RunReplyTable(bool bytePerSegment) {
  for (const ReplyCase& c : ReplyCases()) {
    SCOPED_TRACE(std::string(c.name) + (bytePerSegment ? " (one byte per segment)" : ""));
    ServerScript script;
    script.segments = c.segments;
    script.bytePerSegment = bytePerSegment;
    script.gapMs = 30;
    ScriptedServer server(script);
    size_t logBefore = ProgramLog().size();

    CHttpClient client;
    const std::string url = server.Url("/case");
    // The second argument is the cookie string, and an empty one sends no Cookie header.
    EXPECT_EQ(client.Request(url, ""), c.result);
    EXPECT_EQ(client.StatusCode(), c.status);
    EXPECT_EQ(client.Body(), c.body);
    // The head runs from "HTTP" through the blank line, whatever came before it.
    ASSERT_GE(client.Head().size(), 8u);
    EXPECT_EQ(client.Head().substr(0, 4), "HTTP");
    EXPECT_EQ(client.Head().substr(client.Head().size() - 4), "\r\n\r\n");
    if (!c.errorText.empty()) {
      EXPECT_EQ(client.ErrorText(), c.errorText);
    }
    for (const std::string& part : c.logTextHas) {
      EXPECT_NE(client.LogText().find(WithUrl(part, url)), std::string::npos) << part << "\n" << client.LogText();
    }
    std::string newLog = ProgramLog().substr(logBefore);
    for (const std::string& part : c.programLogHas) {
      // Single bytes may reach the client together, so the size-line note is certain only when
      // the segments are kept apart.
      if (bytePerSegment && part.rfind("Test :", 0) == 0) continue;
      EXPECT_NE(newLog.find(WithUrl(part, url)), std::string::npos) << part << "\n" << newLog;
    }
    if (!c.cookies.empty()) {
      EXPECT_EQ(client.Cookies(), c.cookies);
    }
  }
}

// Splitting every reply into single bytes checks that no parse step depends on where a read
// happens to end.
TEST_F(HttpClientTest, RepliesOfEveryFramingAsScriptedAndOneBytePerSegment) {
  RunReplyTable(false);
  RunReplyTable(true);
}

struct MalformedCase {
  const char* name;
  std::string reply;
  std::string errorText;
};

// Lengths and chunk sizes that are negative, too large or no number fail with the reader's text
// (and error 0: no socket call failed) instead of a wrapped count or a huge allocation.
TEST_F(HttpClientTest, MalformedLengthsAndChunkSizesFailWithTheirErrorText) {
  // The two texts differ in the space after "!!!" and are compared exactly.
  const std::string lengthFailed = "Receive HTTP Content Failed!!! The Error = 0";
  const std::string chunkFailed = "Receive HTTP Chunked Failed!!!The Error = 0";
  // Two rows turn on 32-bit sizes. "FFFFFFFE" plus its 2-byte line end is 0x100000000, which wraps
  // to 0 in 32 bits and must be refused. Twelve hex digits before the line end fail even though
  // their value, 3, is small, because the size line has a length limit.
  const std::vector<MalformedCase> cases = {
      {"negative length", Head("Content-Length: -1\r\n") + "abc", lengthFailed},
      {"length beyond 32 bits", Head("Content-Length: 4294967296\r\n") + "abc", lengthFailed},
      {"length of twenty digits", Head("Content-Length: 99999999999999999999\r\n") + "abc", lengthFailed},
      {"length not a number", Head("Content-Length: abc\r\n") + "abc", lengthFailed},
      {"length with a tail", Head("Content-Length: 3x\r\n") + "abc", lengthFailed},
      {"length in hexadecimal", Head("Content-Length: 0x10\r\n") + "abc", lengthFailed},
      {"empty length", Head("Content-Length: \r\n") + "abc", lengthFailed},
      {"negative chunk size", kChunkedHead + "-1\r\nabc\r\n0\r\n\r\n", chunkFailed},
      {"chunk size beyond 32 bits", kChunkedHead + "100000000\r\nabc\r\n0\r\n\r\n", chunkFailed},
      {"chunk size that wraps with its line end", kChunkedHead + "FFFFFFFE\r\nabc\r\n0\r\n\r\n", chunkFailed},
      {"chunk size not hexadecimal", kChunkedHead + "zz\r\nabc\r\n0\r\n\r\n", chunkFailed},
      {"empty chunk size line", kChunkedHead + "\r\nabc\r\n0\r\n\r\n", chunkFailed},
      {"chunk extension", kChunkedHead + "3;name=v\r\nabc\r\n0\r\n\r\n", chunkFailed},
      {"size line without its end in 12 bytes", kChunkedHead + "000000000003\r\nabc\r\n0\r\n\r\n", chunkFailed},
      {"bad size after a good chunk", kChunkedHead + "3\r\nabc\r\nxyz\r\n", chunkFailed},
  };
  for (bool bytePerSegment : {false, true}) {
    for (const MalformedCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bytePerSegment ? " (one byte per segment)" : ""));
      ServerScript script;
      script.segments = {c.reply};
      script.bytePerSegment = bytePerSegment;
      ScriptedServer server(script);
      CHttpClient client;
      EXPECT_FALSE(client.Request(server.Url(), ""));
      EXPECT_EQ(client.StatusCode(), 200);
      EXPECT_EQ(client.ErrorCode(), 0);
      EXPECT_EQ(client.ErrorText(), c.errorText);
      // At most the three body bytes actually sent may be kept, which shows no length or chunk
      // size was trusted for reading or reserving.
      EXPECT_LE(client.Body().size(), 3u);
    }
  }
}

TEST_F(HttpClientTest, RequestBytesFollowTheFixedOrderAndTheCookieRule) {
  ServerScript script;
  script.segments = {Head("Content-Length: 2\r\n") + "ok"};
  // The 2 matches the two requests this test makes on one server.
  ScriptedServer server(script, 2);
  const std::string port = std::to_string(server.Port());
  // The headers go out in this fixed order after Host, and the Referer host comes from
  // RefererHost.
  const std::string common =
      "Accept: */*\r\n"
      "Referer: http://" +
      CHttpClient::RefererHost() +
      "/index.do\r\n"
      "QL-Agent: OrinPlayerBrowser(quillonapp)\r\n"
      "User-Agent: OrinPlayerBrowser(quillonapp)\r\n"
      "Pragma: no-cache\r\n"
      "Cache-Control: no-cache\r\n"
      "Connection: Keep-Alive\r\n";

  CHttpClient client;
  ASSERT_TRUE(client.Request(server.Url("/idcParams.do?action=getAllIdcParams"), ""));
  const std::string withoutCookie =
      "GET /idcParams.do?action=getAllIdcParams HTTP/1.1\r\n"
      "Host: 127.0.0.1:" +
      port + "\r\n" + common + "\r\n";
  // RequestBytes holds exactly what was written, and the server's received copy is compared
  // against it as well.
  EXPECT_EQ(client.RequestBytes(), withoutCookie);

  // A second request on the same object: the first connection is let go, the cookie goes out unchanged.
  ASSERT_TRUE(client.Request(server.Url("/a"), "JSESSIONID=1A2B; ZODEVA=t=k;"));
  const std::string withCookie =
      "GET /a HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + common + "Cookie: JSESSIONID=1A2B; ZODEVA=t=k;\r\n\r\n";
  EXPECT_EQ(client.RequestBytes(), withCookie);

  std::vector<std::string> received = server.Requests();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], withoutCookie);
  EXPECT_EQ(received[1], withCookie);
}

TEST_F(HttpClientTest, HostAlwaysCarriesThePortAlsoWhenItIs80) {
  // 41 is the length of the expected prefix: 16 bytes of request line plus 25 of "Host:
  // school.example:80\r\n".
  EXPECT_EQ(CHttpClient::ComposeRequest("school.example", 80, "/", "").substr(0, 41),
            "GET / HTTP/1.1\r\nHost: school.example:80\r\n");
  // On the wire, from a URL without a port (when this machine lets the test listen on 80).
  ServerScript script;
  script.segments = {Head("Content-Length: 2\r\n") + "ok"};
  // The third argument asks for port 80. When that cannot be had, Port returns another number and
  // the test skips.
  ScriptedServer server(script, 1, 80);
  if (server.Port() != 80) GTEST_SKIP() << "port 80 on 127.0.0.1 is not free here";
  CHttpClient client;
  ASSERT_TRUE(client.Request("http://localhost/index.do", ""));
  ASSERT_EQ(server.Requests().size(), 1u);
  // rfind with position 0 returning 0 means the received request starts with this text.
  EXPECT_EQ(server.Requests()[0].rfind("GET /index.do HTTP/1.1\r\nHost: localhost:80\r\n", 0), 0u);
}

TEST_F(HttpClientTest, RequestLineAndHostGoOutInCodePage936) {
  ServerScript script;
  script.segments = {Head("Content-Length: 2\r\n") + "ok"};
  ScriptedServer server(script);
  CHttpClient client;
  // The target holds Chinese text, which must be sent converted by ToCodePage936.
  ASSERT_TRUE(client.Request(server.Url("/search.do?name=张三&title=课程"), ""));
  const std::string expectedLine = "GET " + ToCodePage936("/search.do?name=张三&title=课程") + " HTTP/1.1\r\n";
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].substr(0, expectedLine.size()), expectedLine);
  EXPECT_NE(expectedLine.find("\xD5\xC5\xC8\xFD"), std::string::npos);  // 张三 in GBK
}

TEST_F(HttpClientTest, InvalidAddressesFailBeforeAnySocket) {
  // The rows cover no scheme, schemes other than http including https, an empty host, an empty,
  // zero, out-of-range or non-numeric port, user info, a bracketed address, a blank in the host
  // and a line break in the path.
  for (const char* url : {"", "school.example/index.do", "ftp://school.example/", "https://school.example/", "http://",
                          "http:///path", "http://:8080/", "http://school.example:/", "http://school.example:0/",
                          "http://school.example:65536/", "http://school.example:80x/", "http://user@school.example/",
                          "http://[::1]:80/", "http://school example/", "http://school.example/a\r\nX-Injected: 1"}) {
    SCOPED_TRACE(url);
    CHttpClient client;
    EXPECT_FALSE(client.Request(url, ""));
    EXPECT_EQ(client.ErrorText(), "The request URL is invalid!!");
    EXPECT_EQ(client.ErrorCode(), 0);
    // An empty RequestBytes and error 0 show the refusal came before anything was composed or
    // connected.
    EXPECT_EQ(client.RequestBytes(), "");
  }
}

TEST_F(HttpClientTest, CookieThatWouldEndItsHeaderLineIsRefused) {
  ServerScript script;
  script.segments = {Head("Content-Length: 2\r\n") + "ok"};
  ScriptedServer server(script);
  CHttpClient client;
  EXPECT_FALSE(client.Request(server.Url(), "a=b\r\nX-Injected: 1"));
  EXPECT_EQ(client.ErrorText(), "The request cookie is invalid!!");
  // No request reached the server, so the cookie was refused before connecting.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpClientTest, HostWithoutAddressGives11004) {
  CHttpClient client;
  // Names under ".invalid" never resolve, so the failure comes from the address lookup.
  EXPECT_FALSE(client.Request("http://no-such-school.invalid/index.do", ""));
  EXPECT_EQ(client.ErrorCode(), 11004);
  EXPECT_EQ(client.ErrorText(), "请检查网络连接情况, The Error = 11004");
}

TEST_F(HttpClientTest, RefusedConnectionGives10061AfterNamingTheAddress) {
  // Listening on port 0 lets the system pick a free port. Closing it right away leaves a port with
  // no listener, so the connection is refused.
  int probe = ListenOnLoopback(0, 1);
  unsigned short port = LocalPort(probe);
  CloseSocket(probe);
  CHttpClient client;
  EXPECT_FALSE(client.Request("http://localhost:" + std::to_string(port) + "/", ""));
  EXPECT_EQ(client.ErrorCode(), 10061);
  EXPECT_EQ(client.ErrorText(), "Connected to host failed, The Error = 10061");
  // The log text names the resolved address and port before the connect failure.
  EXPECT_EQ(client.LogText(), "Infor : Requested host [IP ADDR = 127.0.0.1, PORT = " + std::to_string(port) + "]. ");
}

TEST_F(HttpClientTest, ReplyWithoutHttpFailsWithTheHeadText) {
  ServerScript script;
  script.segments = {"220 mail server ready\r\n\r\n"};
  ScriptedServer server(script);
  CHttpClient client;
  EXPECT_FALSE(client.Request(server.Url(), ""));
  // 25 is the length of "220 mail server ready\r\n\r\n". The head counts as received, but without
  // "HTTP" it is not kept.
  EXPECT_EQ(client.ErrorText(), "Recv head, act recv failed, recvlen=25, The Error = 0");
  EXPECT_EQ(client.Head(), "");
}

// The buffer starts at 2048 and doubles while no blank line has arrived. A pad of 3000 makes the
// head about 3060 bytes, which needs 4096, and a pad of 9000 needs 16384.
TEST_F(HttpClientTest, HeadBufferDoublesWhileTheHeadIsIncomplete) {
  struct Case {
    size_t pad;
    uint32_t bufferSize;
  } cases[] = {{100, 2048}, {3000, 4096}, {5000, 8192}, {9000, 16384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pad);
    ServerScript script;
    script.segments = {Head("X-Pad: " + std::string(c.pad, 'p') + "\r\nContent-Length: 2\r\n") + "ok"};
    ScriptedServer server(script);
    CHttpClient client;
    ASSERT_TRUE(client.Request(server.Url(), ""));
    EXPECT_EQ(client.BufferSize(), c.bufferSize);
    EXPECT_EQ(client.Body(), "ok");
  }
}

TEST_F(HttpClientTest, EndlessHeadIsRefusedAtItsLimit) {
  ServerScript script;
  // The reply never ends its head, and recvlen in the expected text equals kMaxReplyHeadBytes, so
  // reading stops exactly at the limit.
  script.segments = {"HTTP/1.1 200 OK\r\n", std::string(kMaxReplyHeadBytes + 4096, 'x')};
  ScriptedServer server(script);
  CHttpClient client;
  EXPECT_FALSE(client.Request(server.Url(), ""));
  EXPECT_EQ(client.ErrorCode(), 10055);
  EXPECT_EQ(client.ErrorText(),
            "Recv head, act recv failed, recvlen=" + std::to_string(kMaxReplyHeadBytes) + ", The Error = 10055");
}

// Three 3-second waits without a byte, then the head fails with the time-out error.
TEST_F(HttpClientTest, SilentServerIsGivenUpAfterThreeWaits) {
  ServerScript script;
  script.segments = {"HTTP/1.1 200"};
  script.ending = ServerScript::Ending::Silent;
  ScriptedServer server(script);
  CHttpClient client;
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Request(server.Url(), ""));
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(client.ErrorCode(), 10060);
  // 12 is the length of "HTTP/1.1 200", the only bytes the silent server sent.
  EXPECT_EQ(client.ErrorText(), "Recv head, act recv failed, recvlen=12, The Error = 10060");
  // The 200 ms slack allows for timers firing slightly early.
  EXPECT_GE(waited, std::chrono::milliseconds(3 * CHttpClient::kReceiveWaitMs - 200));
}

TEST_F(HttpClientTest, ReceiveSomeReadsRawBytesAfterTheHead) {
  ServerScript script;
  script.segments = {Head("Content-Length: 3000\r\n") + "abcd", std::string(2996, 'z')};
  script.gapMs = 50;
  ScriptedServer server(script);
  CHttpClient client;
  // Open, ReceiveHead, ParseHead and ReceiveSome are called in this order as the lower-level path
  // in place of Request.
  ASSERT_TRUE(client.Open(server.Url("/speed"), ""));
  ASSERT_TRUE(client.ReceiveHead());
  uint32_t length = 0;
  EXPECT_EQ(client.ParseHead(length), HttpBodyMode::Length);
  EXPECT_EQ(length, 3000u);
  // Four body bytes, "abcd", came with the head and stay buffered. ReceiveSome returns only the
  // 2996 bytes that follow.
  EXPECT_EQ(client.Buffered(), 4);

  std::vector<char> buffer(4096, 'x');
  size_t total = 0;
  int count;
  // Each call returns at most 1024 bytes and 0 once the peer has closed.
  while ((count = client.ReceiveSome(buffer.data(), buffer.size())) > 0) {
    EXPECT_LE(count, 1024);
    if (count < 1024) {
      EXPECT_EQ(buffer[static_cast<size_t>(count)], '\0');  // the first 1024 bytes were zeroed
    }
    total += static_cast<size_t>(count);
  }
  EXPECT_EQ(total, 2996u);
  EXPECT_EQ(count, 0);  // the peer closed
}

TEST_F(HttpClientTest, CloseEmptiesEverythingAndTheObjectServesAgain) {
  ServerScript script;
  script.segments = {Head("Set-Cookie: a=1; Path=/\r\nContent-Length: 2\r\n") + "ok"};
  ScriptedServer server(script, 2);
  CHttpClient client;
  ASSERT_TRUE(client.Request(server.Url(), "c=1"));
  // Close clears the reply, the texts, the cookies and the buffer, down to a buffer size of 0.
  client.Close();
  EXPECT_EQ(client.Body(), "");
  EXPECT_EQ(client.Head(), "");
  EXPECT_EQ(client.RequestBytes(), "");
  EXPECT_EQ(client.LogText(), "");
  EXPECT_EQ(client.ErrorText(), "");
  EXPECT_TRUE(client.Cookies().empty());
  EXPECT_EQ(client.BufferSize(), 0u);
  EXPECT_EQ(client.Buffered(), 0);

  // The reused object starts again at kInitialBufferSize and keeps only the cookies of the new
  // reply.
  ASSERT_TRUE(client.Request(server.Url(), ""));
  EXPECT_EQ(client.Body(), "ok");
  EXPECT_EQ(client.BufferSize(), CHttpClient::kInitialBufferSize);
  EXPECT_EQ(client.Cookies().at("a"), "1");
}

}  // namespace
}  // namespace orin
