// The Update program as a real process: it moves to the temporary folder, ends the running
// client, downloads the demo's installer (cut once and resumed), runs it silently and starts the
// client again with its command line.
#include "updater/update_program.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/process.h"
#include "support/demo_school_process.h"
#include "support/http_get.h"
#include "support/temp_folders.h"

namespace orin::test {
namespace {

namespace fs = std::filesystem;

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class UpdateProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(school_.Started()) << school_.Error();
    tmp_ = folders_.root() + "tmp/";
    fs::create_directories(tmp_);
    // A name of its own: the updater ends processes by name, and other clients may be running.
    client_ = "OrinPlayerStandIn" + std::to_string(getpid());
    fs::copy_file(ORIN_CLIENT_STAND_IN_EXE, folders_.program() + client_);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    for (pid_t pid : started_) {
      TerminateProcess(pid);
      WaitForProcess(pid, 5000);
    }
    // A copy left running by a failed expectation.
    for (const ProcessEntry& process : ListProcesses()) {
      if (process.name.rfind("QL-Update", 0) == 0 && process.uid == getuid() &&
          fs::exists("/proc/" + std::to_string(process.pid) + "/cwd") &&
          ReadFile("/proc/" + std::to_string(process.pid) + "/environ").find(tmp_) != std::string::npos) {
        TerminateProcess(process.pid);
      }
    }
  }

  // Another test's updater may run as QL-Update0 from its own temporary folder at the same time.
  bool RunsFromTmp(const ProcessEntry& process) const {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(process.pid) + "/exe", error);
    return process.uid == getuid() && exe.string().rfind(tmp_, 0) == 0;
  }

  pid_t Start(const std::string& program, const std::vector<std::string>& arguments) {
    pid_t pid = 0;
    EXPECT_EQ(SpawnProcess(program, arguments, &pid), 0);
    started_.push_back(pid);
    return pid;
  }
  std::string UpdaterLog() const { return ReadFile(folders_.data() + "QL-Update/Log/log.txt"); }
  std::string ClientStarts() const { return ReadFile(folders_.program() + "client-starts.txt"); }
  Json::Value DemoJson(const std::string& target) { return HttpGet(school_.Url(target)).JsonBody(); }

  DemoSchoolProcess school_{ORIN_DEMO_SCHOOL_EXE};
  TempFolders folders_;  // sets ORINPLAYER_DATA_DIR, which the started programs inherit
  std::string tmp_;
  std::string client_;
  std::vector<pid_t> started_;
};

#ifdef ORIN_UPDATE_EXE
TEST_F(UpdateProgramTest, AnnouncedUpdateIsDownloadedResumedInstalledAndTheClientStartsAgain) {
  setenv("TMPDIR", tmp_.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The demo announces a new version; its installer download breaks off once.
  Json::Value settings = DemoJson("/_demo/version?latest=3.1.0.0&installerSize=300000&cutOnce=120000");
  const std::string url = settings["url"].asString();
  ASSERT_FALSE(url.empty());
  fs::copy_file(ORIN_UPDATE_EXE, folders_.program() + "Update");

  // The client runs; Update is started as the client starts it (program folder, four fields).
  const pid_t client = Start(folders_.program() + client_, {"--stay"});
  ASSERT_TRUE(WaitUntil([&] { return ClientStarts() == "--stay\n"; }));
  const std::string clientCommand = "courseId=101&username=zhangsan&id=11&action=playfile";
  const pid_t updater =
      Start(folders_.program() + "Update", {url + ";Orin播放器;" + folders_.program() + client_ + ";" + clientCommand});

  int exitCode = -1;
  EXPECT_EQ(WaitForProcess(updater, 20000, &exitCode), WaitResult::Exited);
  EXPECT_EQ(exitCode, 0) << "the installed Update ends after starting its copy";
  EXPECT_TRUE(fs::exists(tmp_ + "QL-Update0")) << "the relocated copy";
  EXPECT_EQ(WaitForProcess(client, 20000), WaitResult::Exited) << "the running client was ended";

  ASSERT_TRUE(WaitUntil([&] { return ClientStarts() == "--stay\n" + clientCommand + "\n"; }))
      << ClientStarts() << UpdaterLog();
  ASSERT_TRUE(WaitUntil([&] { return UpdaterLog().find("Info : Update EXIT") != std::string::npos; })) << UpdaterLog();

  // The installer: one complete file, run once with /verysilent from the temporary folder.
  const std::string installer = HttpGet(url).body;
  ASSERT_EQ(installer.size(), 300000u);
  EXPECT_EQ(ReadFile(tmp_ + "OrinPlayer_Setup_3.1.0.0.exe"), installer);
  Json::Value runs = DemoJson("/_demo/version")["runs"];
  ASSERT_EQ(runs.size(), 1u) << runs;
  EXPECT_EQ(runs[0]["arguments"].asString(), "/verysilent");
  EXPECT_EQ(runs[0]["path"].asString(), tmp_ + "OrinPlayer_Setup_3.1.0.0.exe");

  // Two requests for it: the cut one from byte 0, the resumed one from where it broke off.
  std::vector<std::string> ranges;
  for (const Json::Value& entry : DemoJson("/_demo/requests")) {
    if (entry["target"].asString() == "/client/OrinPlayer/OrinPlayer_Setup_3.1.0.0.exe" &&
        entry["userAgent"].asString() == "QuillonUpdater") {
      ranges.push_back(entry["range"].asString());
    }
  }
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], "bytes=0-");
  EXPECT_EQ(ranges[1], "bytes=120000-");

  const std::string log = UpdaterLog();
  for (const std::string& line :
       {std::string("Info : Update START"),
        "Info : Update start cmd = " + url + ";Orin播放器;" + folders_.program() + client_ + ";" + clientCommand,
        std::string("Info : set front family= "), std::string("Info : file download finished， file size = 300000"),
        std::string("Info : installer checksum verified, sha256 = "), std::string("Info : before install"),
        std::string("Info : after install, error code = 0"), std::string("Info : Update EXIT")}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(UpdateProgramTest, AMismatchedChecksumEndsOnTheFailureScreenWithoutInstalling) {
  setenv("TMPDIR", tmp_.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Json::Value settings = DemoJson("/_demo/version?latest=3.1.0.0&installerSize=5000&checksum=wrong");
  fs::copy_file(ORIN_UPDATE_EXE, folders_.program() + "Update");
  Start(folders_.program() + "Update",
        {settings["url"].asString() + ";Orin播放器;" + folders_.program() + client_ + ";x"});
  ASSERT_TRUE(WaitUntil([&] { return UpdaterLog().find("Error : installer checksum mismatch") != std::string::npos; }))
      << UpdaterLog();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(DemoJson("/_demo/version")["runs"].size(), 0u);
  EXPECT_EQ(UpdaterLog().find("Info : before install"), std::string::npos);
  EXPECT_EQ(ClientStarts(), "") << "the client is not started after a failed install";
}
#endif

TEST_F(UpdateProgramTest, RelocationTakesTheNextIndexWhileACopyRuns) {
  // /bin/sleep stands in for the updater's own file: its copy runs while the next one is made.
  std::string first, second;
  ASSERT_TRUE(RelocateToTempFolder("/bin/sleep", tmp_, "30", &first));
  EXPECT_EQ(first, tmp_ + "QL-Update0");
  ASSERT_TRUE(WaitUntil([&] {
    for (const ProcessEntry& process : ListProcesses()) {
      if (process.name == "QL-Update0" && RunsFromTmp(process)) return true;
    }
    return false;
  }));
  ASSERT_TRUE(RelocateToTempFolder("/bin/sleep", tmp_, "30", &second));
  EXPECT_EQ(second, tmp_ + "QL-Update1") << "QL-Update0 is in use";
  EXPECT_EQ(ReadFile(second), ReadFile("/bin/sleep"));
  EXPECT_EQ(fs::status(second).permissions() & fs::perms::all, fs::perms::owner_all);
  for (const ProcessEntry& process : ListProcesses()) {
    if ((process.name == "QL-Update0" || process.name == "QL-Update1") && RunsFromTmp(process)) {
      started_.push_back(process.pid);
    }
  }
  EXPECT_TRUE(IsSameFolder(tmp_, tmp_.substr(0, tmp_.size() - 1)));
  EXPECT_FALSE(IsSameFolder(folders_.program(), tmp_));
}

TEST_F(UpdateProgramTest, EndingTheClientTakesOnlyTheNamedProgram) {
  const pid_t client = Start(folders_.program() + client_, {"--stay"});
  ASSERT_TRUE(WaitUntil([&] { return ClientStarts() == "--stay\n"; }));
  EXPECT_EQ(EndRunningClient("/elsewhere/NotTheClient"), 0);
  EXPECT_EQ(WaitForProcess(client, 200), WaitResult::TimedOut);
  std::string otherCase = client_;
  for (char& c : otherCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(EndRunningClient("/any/folder/" + otherCase), client) << "the name compares without letter case";
  EXPECT_EQ(WaitForProcess(client, 10000), WaitResult::Exited);
}

}  // namespace
}  // namespace orin::test
