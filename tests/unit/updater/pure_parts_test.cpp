// The updater's pure parts: the version datagram, the product table and command lines, the
// download address and reply head, the checksum offer and the font choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/download_errors.h"
#include "updater/download_head.h"
#include "updater/download_url.h"
#include "updater/installer_checksum.h"
#include "updater/update_launch.h"
#include "updater/update_program.h"
#include "updater/version_datagram.h"

namespace orin {
namespace {

// Each value becomes one char, so 0xFF writes the single byte 0xFF and 0 writes a NUL.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// A reply header: body length and status little-endian at 4 and 6.
std::string ReplyHeader(uint16_t bodyLength, uint16_t status) {
  // Bytes 8 to 31 stay zero. For example, bodyLength 40 puts 0x28, 0x00 at bytes 4 and 5.
  std::string header(32, '\0');
  header[0] = 0x20;
  header[1] = 0x03;
  header[2] = header[3] = static_cast<char>(0xFF);
  header[4] = static_cast<char>(bodyLength & 0xFF);
  header[5] = static_cast<char>(bodyLength >> 8);
  header[6] = static_cast<char>(status & 0xFF);
  header[7] = static_cast<char>(status >> 8);
  return header;
}

// The 47 at byte 4 is the body length, 79 minus the 32-byte header. The four version words follow
// little-endian from byte 32, so 0x1234 appears as 0x34, 0x12.
TEST(VersionDatagram, RequestIsTheSeventyNineBytesByteForByte) {
  const std::string expected = Bytes({0x20, 0x03, 0xFF, 0xFF, 47, 0, 0, 0, 0, 0, 1, 1}) + std::string(20, '\0') +
                               Bytes({3, 0, 1, 0, 0x34, 0x12, 0xFF, 0xFF, 7}) +
                               "{3R2I9D1A-7Z4U-4R8E-R1E5-9D0A6D2U4D73}";
  ASSERT_EQ(expected.size(), 79u);
  EXPECT_EQ(BuildVersionRequest({3, 1, 0x1234, 0xFFFF}), expected);
  // A program without a version announces four zero words.
  EXPECT_EQ(BuildVersionRequest({0, 0, 0, 0}).substr(32, 8), std::string(8, '\0'));
}

TEST(VersionDatagram, ReplyRules) {
  const std::string url = "http://127.0.0.1:8360/client/OrinPlayer/OrinPlayer_Setup_3.1.0.0.exe";
  // An offer body is two zero bytes and then the URL ending in a NUL.
  const std::string offerBody = std::string(2, '\0') + url + '\0';
  struct Case {
    const char* name;
    std::string reply;
    int result;
    std::string url;
  };
  // A header with nothing after it is up to date whatever status it declares, and status 1 is up
  // to date even with a full body. Status 2, or 7 in the NUL-less case, with a full body is an
  // offer. A body cut shorter than its declared length, or one whose URL is empty, is reported as
  // short.
  const std::vector<Case> cases = {
      {"nothing", "", kVersionUpToDate, ""},
      {"exactly 32 bytes, even with status 2", ReplyHeader(40, 2), kVersionUpToDate, ""},
      {"status 1 with a body", ReplyHeader(static_cast<uint16_t>(offerBody.size()), 1) + offerBody, kVersionUpToDate,
       ""},
      {"an offer", ReplyHeader(static_cast<uint16_t>(offerBody.size()), 2) + offerBody, kVersionUpdateOffered, url},
      {"status 2, body length 40, 60 bytes", (ReplyHeader(40, 2) + offerBody).substr(0, 60), kVersionReplyShort, ""},
      {"an offer without a NUL ends at the datagram's end",
       ReplyHeader(static_cast<uint16_t>(offerBody.size() - 1), 7) + offerBody.substr(0, offerBody.size() - 1),
       kVersionUpdateOffered, url},
      {"an offer naming no URL", ReplyHeader(3, 2) + std::string(3, '\0'), kVersionReplyShort, ""},
  };
  // Offers the updater could not use: not an http address, or one that its command line would
  // cut (";" separates its fields, blanks are trimmed) so that it ends and starts another program.
  for (std::string bad : {"http://h/setup.exe;x;/bin/sh;", "https://h/setup.exe", "http://h/setup.exe\f",
                          " http://h/setup.exe", "http://h/set up.exe", "ftp://h/setup.exe"}) {
    // Each bad address sits in an otherwise valid status-2 offer, so only the address decides the
    // result, and nothing may be written to the output.
    std::string body = std::string(2, '\0') + bad + '\0';
    std::string got;
    EXPECT_EQ(ReadVersionReply(ReplyHeader(static_cast<uint16_t>(body.size()), 2) + body, &got), kVersionOfferUnusable)
        << bad;
    EXPECT_EQ(got, "") << bad;
  }
  for (const Case& c : cases) {
    std::string got;
    EXPECT_EQ(ReadVersionReply(c.reply, &got), c.result) << c.name;
    EXPECT_EQ(got, c.url) << c.name;
  }
}

TEST(UpdateLaunch, ProductTableAndCommandLine) {
  struct Case {
    std::string url;
    std::string executable;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"http://h/OrinPlayer_Setup_3.1.exe", "/opt/orin/OrinPlayer", "Orin播放器"},
      {"http://h/QLPC_Setup_5.exe", "/opt/orin/QuillonPC", "QuillonPC端"},
      {"http://h/QL_School_Setup_2.exe", "/opt/orin/OrinSchool", "OrinSchoolPC端"},
      {"http://h/QL_School_Setup_2/QLPC_Setup_5.exe", "/opt/orin/QuillonPC", "QuillonPC端"},
      {"http://h/QLPC_Setup_5/QL_School_Setup_2.exe", "/opt/orin/QuillonPC", "QuillonPC端"},
  };
  for (const Case& c : cases) {
    UpdateProduct product = ChooseUpdateProduct(c.url, "/opt/orin/");
    EXPECT_EQ(product.executable, c.executable) << c.url;
    EXPECT_EQ(product.displayName, c.name) << c.url;
  }
  UpdateProduct product = ChooseUpdateProduct("http://h/a.exe", "/opt/orin/");
  // The line starts with a space and joins address, display name, executable and client arguments
  // with ';'. The last ';' stays even when the arguments are empty.
  EXPECT_EQ(BuildUpdateCommandLine("http://h/a.exe", product, "courseId=1&username=u"),
            " http://h/a.exe;Orin播放器;/opt/orin/OrinPlayer;courseId=1&username=u");
  EXPECT_EQ(BuildUpdateCommandLine("http://h/a.exe", product, ""), " http://h/a.exe;Orin播放器;/opt/orin/OrinPlayer;");
}

TEST(UpdateLaunch, SplitsAtTheFirstThreeSemicolonsAndTrims) {
  struct Case {
    std::string text;
    UpdateCommand expected;
  };
  // Only the first three semicolons split, so the fourth field keeps the rest, "x;y;z". Each field
  // is trimmed of blanks, and fields that are missing come back empty.
  const std::vector<Case> cases = {
      {" http://h/a.exe", {"http://h/a.exe", "", "", ""}},
      {"http://h/a.exe ; Orin播放器 ;/p/OrinPlayer;  a=1&b=2 ",
       {"http://h/a.exe", "Orin播放器", "/p/OrinPlayer", "a=1&b=2"}},
      {"u;n;e;x;y;z", {"u", "n", "e", "x;y;z"}},
      {"u;n", {"u", "n", "", ""}},
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    UpdateCommand got = SplitUpdateCommand(c.text);
    EXPECT_EQ(got.installerUrl, c.expected.installerUrl) << c.text;
    EXPECT_EQ(got.displayName, c.expected.displayName) << c.text;
    EXPECT_EQ(got.clientExecutable, c.expected.clientExecutable) << c.text;
    EXPECT_EQ(got.clientCommandLine, c.expected.clientCommandLine) << c.text;
  }
  // Round trip of what the client builds.
  UpdateCommand back = SplitUpdateCommand(
      BuildUpdateCommandLine("http://h/a.exe", ChooseUpdateProduct("http://h/a.exe", "/p/"), "x;y").substr(1));
  EXPECT_EQ(back.clientCommandLine, "x;y");
}

TEST(DownloadUrl, Table) {
  struct Case {
    std::string url;
    bool ok;
    std::string host;
    int port;
    std::string path;
  };
  // A 63-character host is accepted and a 64-character one refused. A path of 256 characters, '/'
  // plus 255, is refused. "http" and "HTTP" are both accepted, but "Http" is refused, as are ports
  // 0 and 65536, an empty host, blanks and CR/LF.
  const std::string longHost(64, 'h');
  const std::vector<Case> cases = {
      {"http://h/dir/Setup_1.2.exe", true, "h", 80, "/dir/Setup_1.2.exe"},
      {"HTTP://example.org:8080/a?b=c", true, "example.org", 8080, "/a?b=c"},
      {"http://h:8080", true, "h", 8080, "/"},
      {"http://h", true, "h", 80, "/"},
      {"http://" + longHost.substr(1) + "/x", true, longHost.substr(1), 80, "/x"},
      {"https://h/dir/Setup.exe", false, "", 0, ""},
      {"Http://h/x", false, "", 0, ""},
      {"ftp://h/x", false, "", 0, ""},
      {"http://" + longHost + "/x", false, "", 0, ""},
      {"http://h/" + std::string(255, 'p'), false, "", 0, ""},
      {"http://h:0/x", false, "", 0, ""},
      {"http://h:65536/x", false, "", 0, ""},
      {"http:///x", false, "", 0, ""},
      {"http://h/a b", false, "", 0, ""},
      {"http://h\r\nX: y/a", false, "", 0, ""},
      {"h/x", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    auto parsed = ParseDownloadUrl(c.url);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(parsed->host, c.host) << c.url;
    EXPECT_EQ(parsed->port, c.port) << c.url;
    EXPECT_EQ(parsed->path, c.path) << c.url;
  }
  // The file name is the last path segment. An empty segment or ".." falls back to the fixed name.
  EXPECT_EQ(DownloadTargetPath("http://h/dir/Setup_1.2.exe", "/tmp/t/"), "/tmp/t/Setup_1.2.exe");
  EXPECT_EQ(DownloadTargetPath("http://h/dir/", "/tmp/t/"), "/tmp/t/QL-Update-installer");
  EXPECT_EQ(DownloadTargetPath("http://h/..", "/tmp/t/"), "/tmp/t/QL-Update-installer");
}

// Each expected BodyPlan is {error, length, total, restart}. Resuming at offset 600 of a known
// 1000, a 206 starting at 600 gives length 400, while a 200 restarts with all 1000 bytes. A 206
// starting at 0 does not join, and a new total of 1200 means the file changed; both fail and ask
// for a restart. Without Content-Length, the length comes from the range: 9 - 0 + 1 = 10.
TEST(DownloadHead, PlansTheBody) {
  struct Case {
    const char* name;
    std::string head;
    uint64_t offset;
    uint64_t knownTotal;
    BodyPlan expected;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"whole file", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 0, 0, {0, 1000, 1000, false}},
      {"resumed piece", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 600-999/1000\r\nContent-Length: 400\r\n\r\n",
       600, 1000, {0, 400, 1000, false}},
      {"piece without its length", "HTTP/1.1 206 Partial\r\ncontent-range: bytes 0-9/10\r\n\r\n", 0, 0, {0, 10, 10, false}},
      {"a whole file answering a Range restarts the file", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 600, 1000,
       {0, 1000, 1000, true}},
      {"a piece that does not join", "HTTP/1.1 206 P\r\nContent-Range: bytes 0-999/1000\r\n\r\n", 600, 1000,
       {kDownloadBodyFailed, 1000, 1000, true}},
      {"a file whose size changed", "HTTP/1.1 206 P\r\nContent-Range: bytes 600-1199/1200\r\n\r\n", 600, 1000,
       {kDownloadBodyFailed, 600, 1200, true}},
      {"redirect with a length", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 1000\r\n\r\n", 0, 0,
       {kDownloadBadStatus, 0, 0, false}},
      {"error page", "HTTP/1.1 404 Not Found\r\nContent-Length: 20\r\n\r\n", 0, 0, {kDownloadBadStatus, 0, 0, false}},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 0, 0, {kDownloadBadStatus, 0, 0, false}},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 0, 0, {kDownloadUnsupportedBody, 0, 0, false}},
      {"identity is no encoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 5\r\n\r\n", 0, 0,
       {0, 5, 5, false}},
      {"byte ranges", "HTTP/1.1 206 P\r\nContent-Type: multipart/byteranges; boundary=x\r\n\r\n", 0, 0,
       {kDownloadUnsupportedBody, 0, 0, false}},
      {"no length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 0, 0, {kDownloadUnsupportedBody, 0, 0, false}},
      {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", 0, 0, {kDownloadUnsupportedBody, 0, 0, false}},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0, 0, {kDownloadZeroLength, 0, 0, false}},
      {"zero total", "HTTP/1.1 206 P\r\nContent-Range: bytes 0-0/0\r\n\r\n", 0, 0, {kDownloadZeroLength, 0, 0, false}},
      {"range and length disagree", "HTTP/1.1 206 P\r\nContent-Range: bytes 0-9/10\r\nContent-Length: 4\r\n\r\n", 0, 0,
       {kDownloadUnsupportedBody, 0, 0, false}},
  };
  // clang-format on
  for (const Case& c : cases) {
    BodyPlan plan = PlanDownloadBody(ParseDownloadHead(c.head), c.offset, c.knownTotal);
    EXPECT_EQ(plan.error, c.expected.error) << c.name;
    // Length and total are only meaningful when there is no error or a restart is set, so failed
    // plans without a restart are not checked for them.
    if (c.expected.error == 0 || c.expected.restart) {
      EXPECT_EQ(plan.length, c.expected.length) << c.name;
      EXPECT_EQ(plan.total, c.expected.total) << c.name;
    }
    EXPECT_EQ(plan.restart, c.expected.restart) << c.name;
  }
  // The status is read even from a head carrying no other headers.
  EXPECT_EQ(ParseDownloadHead("HTTP/1.1 302 Found\r\n\r\n").status, 302);
}

// -9998 and the unknown code -1 expect the same text, so any code outside the table shares the
// invalid-code message.
TEST(DownloadErrors, EveryCodeHasItsText) {
  // clang-format off
  const std::vector<std::pair<int, std::string>> texts = {
      {-9999, "解析下载链接失败"}, {-9998, "无效错误码"},         {-9997, "发送下载请求失败"},
      {-9996, "接收下载响应头失败"}, {-9995, "服务器未返回文件下载长度"}, {-9994, "下载失败"},
      {-9993, "服务器返回状态非OK"}, {-9992, "下载文件长度为0"},   {-9991, "写入本地临时下载文件失败"},
      {-9990, "关闭本地临时下载文件失败"}, {-9989, "安装更新失败"},  {-1, "无效错误码"}};
  // clang-format on
  for (const auto& [code, text] : texts) EXPECT_EQ(DownloadErrorText(code), text) << code;
}

TEST(InstallerChecksum, ReadsTheSha256sumForm) {
  // The digest is given in upper case followed by the sha256sum "  name" form, and comes back in
  // lower case. HTML text and a digest one character short are both unreadable.
  const std::string digest = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
  ChecksumOffer offer = ReadChecksumOffer(digest + "  Setup.exe\n");
  EXPECT_EQ(offer.state, ChecksumOffer::State::Offered);
  EXPECT_EQ(offer.sha256, "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
  EXPECT_EQ(ReadChecksumOffer("<html>not found</html>").state, ChecksumOffer::State::Unreadable);
  EXPECT_EQ(ReadChecksumOffer(digest.substr(1)).state, ChecksumOffer::State::Unreadable);
}

// MSYH and NSimSun are each chosen over SimSun, and SimSun-ExtB is not taken for SimSun. A CJK
// sans family is picked when no named family is present, and an empty list falls back to SimSun.
TEST(FontChoice, PrefersTheNamedFamiliesThenACjkSans) {
  EXPECT_EQ(ChooseFontFamily({"DejaVu Sans", "MSYH", "SimSun"}), "MSYH");
  EXPECT_EQ(ChooseFontFamily({"SimSun-ExtB", "微软雅黑"}), "微软雅黑");
  EXPECT_EQ(ChooseFontFamily({"DejaVu Sans", "NSimSun", "SimSun"}), "NSimSun");
  EXPECT_EQ(ChooseFontFamily({"DejaVu Sans", "Noto Sans CJK SC", "Noto Serif"}), "Noto Sans CJK SC");
  EXPECT_EQ(ChooseFontFamily({"DejaVu Sans", "Liberation Serif"}), "Liberation Serif");
  EXPECT_EQ(ChooseFontFamily({}), "SimSun");
}

}  // namespace
}  // namespace orin
