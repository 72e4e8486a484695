// The whole update, with the real client: the demo announces a new version; the client, started
// with a command line, starts Update from its program folder and ends; Update's download of the
// installer is cut once and resumed; the installer runs with /verysilent; the client is started
// again with its command line and runs (the installed version is up to date).
//
// Update ends every client of its user by name, so the programs run here as a user of their own
// (nobody): no client of another test or of this machine's user is touched.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/demo_school_process.h"
#include "support/http_get.h"
#include "support/temp_folders.h"
#include "support/wait_until.h"

namespace orin::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr uid_t kNobody = 65534;

#if defined(ORIN_UPDATE_EXE) && defined(ORIN_PLAYER_EXE)

// A folder that the programs' user owns, with `mode`.
std::string OwnedFolder(const std::string& path, mode_t mode) {
  fs::create_directories(path);
  chmod(path.c_str(), mode);
  if (chown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << path;
  return path + "/";
}

class ClientUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "the programs run as a user of their own, which needs root";
    chmod(folders_.root().c_str(), 0755);
    // The demo's notes of installer runs are written by the installer, which runs as nobody.
    OwnedFolder(folders_.root() + "demo", 0777);
    school_.emplace(ORIN_DEMO_SCHOOL_EXE, folders_.root() + "demo/");
    ASSERT_TRUE(school_->Started()) << school_->Error();

    program_ = folders_.program();
    fs::copy_file(ORIN_PLAYER_EXE, program_ + "OrinPlayer");
    fs::copy_file(ORIN_UPDATE_EXE, program_ + "Update");
    WriteFile(program_ + "OrinPlayer.ini", school_->ClientIni(/*innerTest=*/false));  // the version check runs
    for (const std::string& path : {program_ + "OrinPlayer", program_ + "Update", program_ + "OrinPlayer.ini"}) {
      ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    }
    OwnedFolder(folders_.root() + "program", 0755);
    OwnedFolder(folders_.root() + "data", 0755);

    for (const char* name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "QTWEBENGINE_DISABLE_SANDBOX",
                             "QTWEBENGINE_CHROMIUM_FLAGS"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
    setenv("HOME", OwnedFolder(folders_.root() + "home", 0700).c_str(), 1);
    tmp_ = OwnedFolder(folders_.root() + "tmp", 0700);
    setenv("TMPDIR", tmp_.c_str(), 1);
    runtime_ = OwnedFolder(folders_.root() + "run", 0700);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS",
           "--no-sandbox --disable-gpu --disable-background-networking --disable-component-update --disable-sync "
           "--no-first-run",
           1);
  }
  void TearDown() override {
    // Whatever of ours still runs: the client started again, a copy of Update.
    if (const pid_t client = RunningClient(); client > 0) {
      kill(client, SIGTERM);
      if (WaitForProcess(client, 30000) != WaitResult::Exited) TerminateProcess(client);
    }
    for (const ProcessEntry& process : ListProcesses()) {
      if (process.uid == kNobody && process.name.rfind("QL-Update", 0) == 0 &&
          ReadFile("/proc/" + std::to_string(process.pid) + "/environ").find(tmp_) != std::string::npos) {
        TerminateProcess(process.pid);
      }
    }
    for (const char* name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "QTWEBENGINE_DISABLE_SANDBOX",
                             "QTWEBENGINE_CHROMIUM_FLAGS"}) {
      unsetenv(name);
    }
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

  // The client named in the instance lock (another user's file: read, not locked) while it runs
  // this program; 0 when none does.
  pid_t RunningClient() const {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(runtime_, ignored)) {
      if (entry.path().extension() != ".lock") continue;
      const pid_t pid = static_cast<pid_t>(std::atoi(ReadFile(entry.path()).c_str()));
      if (pid > 0 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored) == program_ + "OrinPlayer") {
        return pid;
      }
    }
    return 0;
  }
  std::string ClientLog() const { return ReadFile(folders_.data() + "Log/log.txt"); }
  std::string UpdaterLog() const { return ReadFile(folders_.data() + "QL-Update/Log/log.txt"); }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  Json::Value DemoJson(const std::string& target) const { return HttpGet(school_->Url(target)).JsonBody(); }

  TempFolders folders_;
  std::optional<DemoSchoolProcess> school_;
  std::string program_, tmp_, runtime_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ClientUpdateTest, AnnouncedVersionIsInstalledAndTheClientStartsAgainWithItsCommandLine) {
  const Json::Value settings = DemoJson("/_demo/version?latest=3.1.0.0&installerSize=300000&cutOnce=120000");
  const std::string url = settings["url"].asString();
  const std::string command = "courseId=101&username=zhangsan&id=11&lastTime=0&lastPage=0&type=oc&action=playfile";

  pid_t client = 0;
  ASSERT_EQ(
      SpawnProcess("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program_ + "OrinPlayer", command},
                   &client),
      0);
  int code = -1;
  ASSERT_EQ(WaitForProcess(client, 60000, &code), WaitResult::Exited) << "the client ends once Update runs";
  EXPECT_EQ(code, 0);

  // Update: its download cut once and resumed, the installer run silently, the client started again.
  ASSERT_TRUE(WaitUntil([&] { return UpdaterLog().find("Info : Update EXIT") != std::string::npos; }, seconds(120)))
      << UpdaterLog();
  const Json::Value runs = DemoJson("/_demo/version")["runs"];
  ASSERT_EQ(runs.size(), 1u) << runs;
  EXPECT_EQ(runs[0]["arguments"].asString(), "/verysilent");
  std::vector<std::string> ranges;
  for (const Json::Value& entry : DemoJson("/_demo/requests")) {
    if (entry["target"].asString() == "/client/OrinPlayer/OrinPlayer_Setup_3.1.0.0.exe") {
      ranges.push_back(entry["range"].asString());
    }
  }
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-", "bytes=120000-"}));
  EXPECT_NE(UpdaterLog().find("Info : Update start cmd = " + url + ";Orin播放器;" + program_ + "OrinPlayer;" + command),
            std::string::npos)
      << UpdaterLog();

  // The client's log: the first start found the update, the second start runs with the same
  // command line and is up to date.
  ASSERT_TRUE(WaitUntil([&] { return Count(ClientLog(), "Infor : App Cmd is : " + command) == 2; }, seconds(60)))
      << ClientLog();
  EXPECT_EQ(Count(ClientLog(), "~~~~~Running~~~~~"), 2u);
  EXPECT_EQ(Count(ClientLog(), "Infor : Verify Update from Version Server, The updating URL = " + url), 1u)
      << ClientLog();
  ASSERT_TRUE(WaitUntil([&] { return RunningClient() > 0; }, seconds(60))) << ClientLog();
  const pid_t restarted = RunningClient();
  // It shows its window: the browser asks the school for the sign-in page. Then it is closed.
  EXPECT_TRUE(WaitUntil(
      [&] { return HttpGet(school_->Url("/_demo/requests")).body.find("/orinplayer/toLogin") != std::string::npos; },
      seconds(60)));
  kill(restarted, SIGTERM);
  EXPECT_EQ(WaitForProcess(restarted, 60000), WaitResult::Exited);
  EXPECT_TRUE(WaitUntil([&] { return ClientLog().find("Infor : CEF exited") != std::string::npos; }, seconds(10)))
      << ClientLog();
}

#endif

}  // namespace
}  // namespace orin::test
