// The updater's download job against a scripted server: resuming, restarting, refusing what is
// not the installer, the checksum and the installer's run.
#include "updater/fetch_engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "installer_server.h"
#include "platform/folders.h"
#include "platform/message_queue_window.h"
#include "support/temp_folders.h"
#include "updater/download_errors.h"
#include "updater/installer_checksum.h"

namespace orin {
namespace {

using test::InstallerServer;

class FetchEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points TMPDIR inside the test folder, so the downloaded installer lands in root + "tmp/".
    setenv("TMPDIR", (folders_.root() + "tmp").c_str(), 1);
    ASSERT_TRUE(CreateFolders(folders_.root() + "tmp/"));
    SetLogProgram(LogProgram::Updater);
    log_.emplace();  // opened at the updater's log path
    // A 1000-byte installer that notes its arguments and succeeds.
    installer_ = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + RunsFile() + "'\nexit 0\n";
    installer_.resize(1000, '#');
  }
  // Closes the updater log before switching the program back to the client.
  void TearDown() override {
    log_.reset();
    SetLogProgram(LogProgram::Client);
    unsetenv("TMPDIR");
  }

  std::string RunsFile() const { return folders_.root() + "runs.txt"; }
  std::string LogText() const { return test::ReadFile(UpdaterFolder() + "Log/log.txt"); }

  static std::string Whole(const std::string& body) {
    return InstallerServer::Reply("200 OK", {"Content-Length: " + std::to_string(body.size())}, body);
  }
  // For example, from 600 of 1000 bytes gives "Content-Range: bytes 600-999/1000" and a
  // Content-Length of 400.
  static std::string Piece(const std::string& whole, size_t from) {
    return InstallerServer::Reply("206 Partial Content",
                                  {"Content-Range: bytes " + std::to_string(from) + "-" +
                                       std::to_string(whole.size() - 1) + "/" + std::to_string(whole.size()),
                                   "Content-Length: " + std::to_string(whole.size() - from)},
                                  whole.substr(from));
  }
  // The checksum request gets a 404, which the engine logs as no checksum offered.
  static std::string NoChecksum(const std::string&, int) {
    return InstallerServer::Reply("404 Not Found", {"Content-Length: 9"}, "not found");
  }

  // Runs the job to its end; the progress messages it posted as (wParam, lParam).
  std::vector<std::pair<intptr_t, intptr_t>> RunJob(const std::string& url) {
    CMessageQueueWindow window("DOWNLOADWND");
    CFetchEngine job(window.handle());
    EXPECT_TRUE(job.Start(url));
    std::vector<std::pair<intptr_t, intptr_t>> posted;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      auto message = window.TakeMessage(std::chrono::milliseconds(100));
      if (message) {
        EXPECT_EQ(message->id, kUpdateProgressMessage);
        posted.emplace_back(message->wParam, message->lParam);
        if (message->wParam != 0 || message->lParam == 100) break;
      }
    }
    job.Stop();
    target_ = job.TargetPath();
    return posted;
  }

  test::TempFolders folders_;
  std::optional<CLogScope> log_;
  std::string installer_;
  std::string target_;
};

TEST_F(FetchEngineTest, ResumesAfterADropWithOneCompleteFileAndInstallsIt) {
  // The first reply is cut 400 bytes short, so 600 body bytes arrive. The engine must ask again
  // from byte 600 and join the pieces into one file.
  InstallerServer server(
      [&](const std::string&, int number) {
        // First: 200 announcing 1000 bytes, broken off after 600. Then the rest as a 206.
        return number == 0 ? Whole(installer_).substr(0, Whole(installer_).size() - 400) : Piece(installer_, 600);
      },
      NoChecksum);
  auto posted = RunJob(server.Url("/dir/OrinPlayer_Setup_3.1.exe"));

  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0],
            "GET /dir/OrinPlayer_Setup_3.1.exe HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
            "User-Agent: QuillonUpdater\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n"
            "Connection: Keep-Alive\r\nRange: bytes=0-\r\n\r\n");
  EXPECT_NE(requests[1].find("Range: bytes=600-\r\n"), std::string::npos) << requests[1];

  EXPECT_EQ(target_, folders_.root() + "tmp/OrinPlayer_Setup_3.1.exe");
  EXPECT_EQ(test::ReadFile(target_), installer_) << "one complete file";
  ASSERT_FALSE(posted.empty());
  intptr_t highest = 0;
  // Every message before the last reports wParam 0 and a percentage that never drops and stays at
  // or below 99. Only the final message reaches 100.
  for (size_t i = 0; i + 1 < posted.size(); ++i) {
    EXPECT_EQ(posted[i].first, 0);
    EXPECT_LE(posted[i].second, 99);
    EXPECT_GE(posted[i].second, highest) << "progress never goes back";
    highest = posted[i].second;
  }
  EXPECT_EQ(highest, 99);
  EXPECT_EQ(posted.back(), std::make_pair(intptr_t{0}, intptr_t{100}));
  // A single line shows the installer ran once, with only "/verysilent".
  EXPECT_EQ(test::ReadFile(RunsFile()), "/verysilent\n") << "the installer ran once, silently";
  std::string log = LogText();
  EXPECT_NE(log.find("Info : file download finished， file size = 1000"), std::string::npos) << log;
  EXPECT_NE(log.find("Info : before install"), std::string::npos);
  EXPECT_NE(log.find("Info : after install, error code = 0"), std::string::npos);
  EXPECT_NE(log.find("Info : no checksum offered for the installer"), std::string::npos);
}

// The resume request gets a full 200 reply instead of a 206. The engine must start the file again
// rather than append to the 600 bytes it has.
TEST_F(FetchEngineTest, AWholeFileAnsweringARangeRequestStartsTheFileAgain) {
  InstallerServer server(
      [&](const std::string&, int number) {
        return number == 0 ? Whole(installer_).substr(0, Whole(installer_).size() - 400) : Whole(installer_);
      },
      NoChecksum);
  auto posted = RunJob(server.Url("/Setup.exe"));
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_NE(server.Requests()[1].find("Range: bytes=600-"), std::string::npos);
  EXPECT_EQ(test::ReadFile(target_), installer_) << "not 600 old bytes followed by the whole file";
  EXPECT_EQ(posted.back(), std::make_pair(intptr_t{0}, intptr_t{100}));
}

TEST_F(FetchEngineTest, WhatIsNotTheInstallerIsNeverRun) {
  struct Case {
    const char* name;
    std::string reply;
    int error;
    int systemError;
    int attempts;
  };
  const std::string page = "<html>moved</html>";
  // Each reply is final. The error goes in wParam and the HTTP status, when there is one, in
  // lParam. The request count of 1 shows that none of them is retried.
  const std::vector<Case> cases = {
      {"redirect with a length",
       InstallerServer::Reply("302 Found", {"Location: /elsewhere", "Content-Length: " + std::to_string(page.size())},
                              page),
       kDownloadBadStatus, 302, 1},
      {"error page",
       InstallerServer::Reply("500 Internal Server Error", {"Content-Length: " + std::to_string(page.size())}, page),
       kDownloadBadStatus, 500, 1},
      {"chunked", InstallerServer::Reply("200 OK", {"Transfer-Encoding: chunked"}, "5\r\nhello\r\n0\r\n\r\n"),
       kDownloadUnsupportedBody, 0, 1},
      {"zero length", InstallerServer::Reply("200 OK", {"Content-Length: 0"}, ""), kDownloadZeroLength, 0, 1},
  };
  for (const Case& c : cases) {
    InstallerServer server([&](const std::string&, int) { return c.reply; }, NoChecksum);
    auto posted = RunJob(server.Url("/Setup.exe"));
    ASSERT_FALSE(posted.empty()) << c.name;
    EXPECT_EQ(posted.back().first, c.error) << c.name;
    EXPECT_EQ(posted.back().second, c.systemError) << c.name;
    EXPECT_EQ(static_cast<int>(server.Requests().size()), c.attempts) << c.name << ": no retry";
    EXPECT_EQ(test::ReadFile(RunsFile()), "") << c.name;
  }
}

TEST_F(FetchEngineTest, ABodyShorterThanAnnouncedIsNeverRun) {
  // Every attempt gets 600 of 1000 announced bytes and a closed connection.
  InstallerServer server(
      [&](const std::string& request, int) {
        // The first request gets a 200 cut after 600 body bytes. Every range request gets only the
        // 206 headers with no body. So no attempt completes, and the engine gives up after ten
        // requests.
        std::string full = request.find("bytes=0-") != std::string::npos ? Whole(installer_) : Piece(installer_, 600);
        return full.substr(0, full.find("\r\n\r\n") + 4 + (request.find("bytes=0-") != std::string::npos ? 600 : 0));
      },
      NoChecksum);
  auto posted = RunJob(server.Url("/Setup.exe"));
  EXPECT_EQ(server.Requests().size(), 10u) << "ten attempts";
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().first, kDownloadBodyFailed);
  EXPECT_EQ(test::ReadFile(RunsFile()), "");
  EXPECT_EQ(LogText().find("Info : before install"), std::string::npos);
}

TEST_F(FetchEngineTest, ChecksumDecidesWhetherTheInstallerRuns) {
  const std::string other = Sha256FileHex("/dev/null");  // the digest of other bytes
  test::WriteFile(folders_.root() + "installer", installer_);
  const std::string digest = Sha256FileHex(folders_.root() + "installer");
  ASSERT_EQ(digest.size(), 64u);
  ASSERT_NE(digest, other);
  struct Case {
    const char* name;
    std::string checksumBody;
    bool runs;
    const char* logLine;
  };
  // The checksum body has the hex digest, two spaces and the file name. A mismatch and an
  // unreadable body both end with kDownloadInstallFailed and kChecksumMismatch, and the installer
  // is not run.
  const std::vector<Case> cases = {
      {"matching", digest + "  Setup.exe\n", true, "Info : installer checksum verified, sha256 = "},
      {"mismatch", other + "  Setup.exe\n", false, "Error : installer checksum mismatch, the installer is not run."},
      {"unreadable", "<html>oops</html>", false, "Error : the installer's checksum cannot be read"},
  };
  for (const Case& c : cases) {
    test::WriteFile(RunsFile(), "");
    // Reopens the log and empties its file so each case's log text holds only that case.
    log_.emplace();
    test::WriteFile(UpdaterFolder() + "Log/log.txt", "");
    InstallerServer server([&](const std::string&, int) { return Whole(installer_); },
                           [&](const std::string&, int) {
                             return InstallerServer::Reply("200 OK",
                                                           {"Content-Length: " + std::to_string(c.checksumBody.size())},
                                                           c.checksumBody);
                           });
    auto posted = RunJob(server.Url("/Setup.exe"));
    ASSERT_FALSE(posted.empty()) << c.name;
    if (c.runs) {
      EXPECT_EQ(posted.back(), std::make_pair(intptr_t{0}, intptr_t{100})) << c.name;
      EXPECT_EQ(test::ReadFile(RunsFile()), "/verysilent\n") << c.name;
    } else {
      EXPECT_EQ(posted.back(),
                std::make_pair(intptr_t{kDownloadInstallFailed}, intptr_t{CFetchEngine::kChecksumMismatch}))
          << c.name;
      EXPECT_EQ(test::ReadFile(RunsFile()), "") << c.name;
    }
    EXPECT_NE(LogText().find(c.logLine), std::string::npos) << c.name << "\n" << LogText();
  }
}

TEST_F(FetchEngineTest, AnInstallerThatFailsIsReportedAsAFailedInstall) {
  // The installer exits with 3, which comes back as lParam beside kDownloadInstallFailed.
  std::string failing = "#!/bin/sh\nexit 3\n";
  failing.resize(200, '#');
  InstallerServer server([&](const std::string&, int) { return Whole(failing); }, NoChecksum);
  auto posted = RunJob(server.Url("/Setup.exe"));
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back(), std::make_pair(intptr_t{kDownloadInstallFailed}, intptr_t{3}));
  EXPECT_NE(LogText().find("Info : after install, error code = 3"), std::string::npos);
}

TEST_F(FetchEngineTest, AddressesThatCannotBeFetched) {
  // An https address is refused with a single message.
  auto https = RunJob("https://127.0.0.1/Setup.exe");
  ASSERT_EQ(https.size(), 1u);
  EXPECT_EQ(https[0].first, kDownloadUrlUnparsed);

  // A port nobody listens on: every attempt fails to connect (takes the nine pauses between them).
  int listener = ListenOnLoopback(0, 1);
  const int port = LocalPort(listener);
  CloseSocket(listener);
  auto refused = RunJob("http://127.0.0.1:" + std::to_string(port) + "/Setup.exe");
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.back().first, kDownloadConnectFailed);
  EXPECT_EQ(refused.back().second, kWsaConnectionRefused);
}

// The server stays silent for 3 seconds, yet Stop must return within 2. After a stop, no message
// may be posted.
TEST_F(FetchEngineTest, StopEndsARunningDownloadAtOnceWithoutNews) {
  InstallerServer server(
      [&](const std::string&, int) {
        std::this_thread::sleep_for(std::chrono::seconds(3));  // says nothing for a while
        return Whole(installer_);
      },
      NoChecksum);
  CMessageQueueWindow window("DOWNLOADWND");
  CFetchEngine job(window.handle());
  ASSERT_TRUE(job.Start(server.Url("/Setup.exe")));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto before = std::chrono::steady_clock::now();
  job.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_FALSE(job.IsRunning());
  EXPECT_FALSE(window.TakeMessage(std::chrono::milliseconds(200)).has_value()) << "a stopped run posts nothing";
}

}  // namespace
}  // namespace orin
