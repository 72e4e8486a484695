// The version server's datagram exchange and the installer download with ranges.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>

#include "demo_http.h"
#include "support/demo_school_process.h"
#include "support/temp_folders.h"

namespace orin::test {
namespace {

// Words are stored low byte first: 0x0320 becomes the byte 0x20 and then the byte 0x03.
void PutWord(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

// This reads a word in the order PutWord writes it; the casts to unsigned char keep bytes above
// 0x7F from being sign-extended.
uint16_t Word(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                               (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

// The client's 79-byte version request.
std::string VersionRequest(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
  // The request starts with a 32-byte head of zeros, and some of its fields are filled in below.
  std::string request(32, '\0');
  PutWord(request, 0, 0x0320);
  PutWord(request, 2, 0xFFFF);
  // 47 is the number of bytes after the head: 8 bytes of version words, 1 byte of 0x07 and the
  // 38-character string, so 32 + 47 = 79.
  PutWord(request, 4, 47);
  request[10] = 1;
  request[11] = 1;
  // The four version words take offsets 32 to 39.
  for (uint16_t word : {major, minor, build, revision}) {
    request += std::string(2, '\0');
    PutWord(request, request.size() - 2, word);
  }
  request += '\x07';
  request += "{3R2I9D1A-7Z4U-4R8E-R1E5-9D0A6D2U4D73}";
  return request;
}

class DemoUpdates : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(school_.Started()) << school_.Error(); }
  DemoSchoolProcess school_{ORIN_DEMO_SCHOOL_EXE};
};

TEST_F(DemoUpdates, UpToDateUnlessAnUpdateIsAnnounced) {
  // The assertion fixes the request layout at 79 bytes before the server is asked.
  ASSERT_EQ(VersionRequest(3, 0, 0, 0).size(), 79u);
  std::string reply = UdpExchange(school_.UdpPort(), VersionRequest(3, 0, 0, 0));
  ASSERT_EQ(reply.size(), 32u);
  EXPECT_EQ(Word(reply, 0), 0x0320);
  EXPECT_EQ(Word(reply, 2), 0xFFFF);
  // A 32-byte reply is all head, so its length word is 0.
  EXPECT_EQ(Word(reply, 4), 0);
  EXPECT_EQ(Word(reply, 6), 1) << "status 1: up to date";
  EXPECT_EQ(UdpExchange(school_.UdpPort(), VersionRequest(0, 0, 0, 0)).size(), 32u)
      << "nothing is offered by default, not even to a client without a version";

  Json::Value settings = HttpGet(school_.Url("/_demo/version?latest=3.1.0.0")).JsonBody();
  std::string url = school_.Url("/client/OrinPlayer/OrinPlayer_Setup_3.1.0.0.exe");
  EXPECT_EQ(settings["url"].asString(), url);
  for (const auto& version : std::vector<std::array<uint16_t, 4>>{{3, 0, 0, 0}, {3, 0, 9, 9}, {0, 0, 0, 0}}) {
    std::string offer = UdpExchange(school_.UdpPort(), VersionRequest(version[0], version[1], version[2], version[3]));
    ASSERT_GT(offer.size(), 34u);
    EXPECT_NE(Word(offer, 6), 1) << "an update is offered";
    // The length word counts the bytes after the 32-byte head, and the URL starts at offset 34,
    // ending in one NUL byte.
    EXPECT_EQ(offer.size(), 32u + Word(offer, 4)) << "the body length covers the rest";
    EXPECT_EQ(offer.substr(34), url + std::string(1, '\0'));
  }
  // A client at or above the announced version is told it is up to date.
  for (const auto& version : std::vector<std::array<uint16_t, 4>>{{3, 1, 0, 0}, {4, 0, 0, 0}}) {
    EXPECT_EQ(Word(UdpExchange(school_.UdpPort(), VersionRequest(version[0], version[1], version[2], version[3])), 6),
              1);
  }
  EXPECT_EQ(HttpGet(school_.Url("/client/OrinPlayer/OrinPlayerVr.txt")).body, "3.1.0.0\n");

  // An explicit url setting replaces the URL that is built from the version.
  HttpGet(school_.Url("/_demo/version?latest=5.0.0.0&url=" + UrlComponent("http://127.0.0.1:1/QLPC_Setup_5.exe")));
  EXPECT_EQ(UdpExchange(school_.UdpPort(), VersionRequest(3, 0, 0, 0)).substr(34),
            std::string("http://127.0.0.1:1/QLPC_Setup_5.exe") + '\0');
  // A version with only two parts is refused.
  EXPECT_EQ(HttpGet(school_.Url("/_demo/version?latest=3.1")).status, 400);
}

TEST_F(DemoUpdates, MalformedDatagramsGetNoReplyAndAreLogged) {
  std::string wrong_marker = VersionRequest(3, 0, 0, 0);
  // Four variants each differ from a valid request in one place: the first byte, the character at
  // offset 45, the length word, or one extra trailing byte.
  wrong_marker[0] = 0x21;
  std::string wrong_product = VersionRequest(3, 0, 0, 0);
  wrong_product[45] = 'X';
  std::string wrong_length = VersionRequest(3, 0, 0, 0);
  PutWord(wrong_length, 4, 46);
  for (const std::string& datagram :
       {std::string("hello"), wrong_marker, wrong_product, wrong_length, VersionRequest(3, 0, 0, 0) + "x"}) {
    // Each datagram gets a 300 ms wait, and an empty string means no reply arrived.
    EXPECT_EQ(UdpExchange(school_.UdpPort(), datagram, 300), "");
  }
  Json::Value log = HttpGet(school_.Url("/_demo/requests")).JsonBody();
  // The five ignored datagrams are all logged, each under the udp server with a note that starts
  // with "ignored: ".
  ASSERT_EQ(log.size(), 5u);
  for (const Json::Value& entry : log) {
    EXPECT_EQ(entry["server"].asString(), "udp");
    EXPECT_EQ(entry["note"].asString().rfind("ignored: ", 0), 0u) << entry["note"].asString();
  }
}

TEST_F(DemoUpdates, InstallerResumesWithRangesAfterACutConnection) {
  // The installer is cut down to 1000 bytes to keep the exchange small.
  HttpGet(school_.Url("/_demo/version?installerSize=1000"));
  std::string path = "/client/OrinPlayer/OrinPlayer_Setup_3.1.0.0.exe";
  std::string whole = HttpGet(school_.Url(path)).body;
  ASSERT_EQ(whole.size(), 1000u);
  EXPECT_EQ(whole.rfind("#!/bin/sh\n", 0), 0u);

  // The first attempt announces 1000 bytes and breaks off after 600.
  HttpGet(school_.Url("/_demo/fault?mode=cut&bytes=600&match=Setup"));
  // The request is written by hand so that the Range header and the cut connection stay visible,
  // which libcurl would handle on its own.
  std::string request = "GET " + path +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nUser-Agent: QuillonUpdater\r\n"
                        "Connection: Keep-Alive\r\nRange: bytes=0-\r\n\r\n";
  RawReply first = RawExchange(school_.HttpPort(), request);
  EXPECT_TRUE(first.closed_by_peer);
  EXPECT_NE(first.Head().find("Content-Length: 1000\r\n"), std::string::npos) << first.Head();
  // The head announces the whole range 0-999 of 1000 bytes even though only 600 arrive.
  EXPECT_NE(first.Head().find("Content-Range: bytes 0-999/1000"), std::string::npos) << first.Head();
  ASSERT_EQ(first.Body().size(), 600u);

  // 8 is the length of "bytes=0-", which becomes "bytes=600-" so the download resumes where the
  // cut stopped.
  request.replace(request.find("bytes=0-"), 8, "bytes=600-");
  RawReply second = RawExchange(school_.HttpPort(), request, 3000);
  EXPECT_NE(second.Head().find(" 206 "), std::string::npos) << second.Head();
  EXPECT_NE(second.Head().find("Content-Range: bytes 600-999/1000"), std::string::npos) << second.Head();
  // 600 bytes from the first try and the first 400 from the second must make up the whole
  // 1000-byte file.
  EXPECT_EQ(first.Body() + second.Body().substr(0, 400), whole);
}

TEST_F(DemoUpdates, TheInstallerIsAScriptThatSucceedsSilently) {
  std::string installer = HttpGet(school_.Url("/client/OrinPlayer/OrinPlayer_Setup_9.exe")).body;
  EXPECT_EQ(installer.size(), 512u * 1024u);
  std::string path = school_.DataFolder() + "installer.exe";
  WriteFile(path, installer);
  // The path is quoted for the shell, and the script runs with sh because it starts with a shell
  // line.
  int status = std::system(("sh '" + path + "' /verysilent").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A path that steps out of the client folder with .. is answered with 404.
  EXPECT_EQ(HttpGet(school_.Url("/client/OrinPlayer/../x.exe")).status, 404);
}

// A client that the updater starts again after the installer ran is the new version: it is not
// offered the update once more, or it would update for ever.
TEST_F(DemoUpdates, AnInstallerThatRanInstalledTheAnnouncedVersion) {
  // Any status other than 1 counts as an offered update.
  const auto offered = [&] { return Word(UdpExchange(school_.UdpPort(), VersionRequest(3, 0, 0, 0)), 6) != 1; };
  const auto runInstaller = [&] {
    const std::string path = school_.DataFolder() + "installer.exe";
    WriteFile(path, HttpGet(school_.Url("/client/OrinPlayer/OrinPlayer_Setup_3.1.0.0.exe")).body);
    return std::system(("sh '" + path + "' /verysilent").c_str());
  };
  // installerExit=3 makes the downloaded script exit with status 3, like a failed installation.
  HttpGet(school_.Url("/_demo/version?latest=3.1.0.0&installerExit=3"));
  ASSERT_TRUE(offered());
  EXPECT_NE(runInstaller(), 0);
  EXPECT_TRUE(offered()) << "a failed installation installed nothing";

  HttpGet(school_.Url("/_demo/version?latest=3.1.0.0&installerExit=0"));
  ASSERT_TRUE(offered());
  ASSERT_EQ(runInstaller(), 0);
  EXPECT_FALSE(offered());
  // Both runs of the installer are recorded, the failed one as well as the successful one.
  EXPECT_EQ(HttpGet(school_.Url("/_demo/version")).JsonBody()["runs"].size(), 2u);

  HttpGet(school_.Url("/_demo/version?latest=3.2.0.0"));
  EXPECT_TRUE(offered()) << "a newer announcement is offered again";
}

}  // namespace
}  // namespace orin::test
