// The installed program on a desktop: `cmake --install` of this build into a temporary prefix,
// its desktop entry registered for a temporary XDG_DATA_HOME as the handler of "orinplayer:"
// links, and `xdg-open` of such a link starting the installed client (none runs) or reaching the
// running one through the hand-off.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "client_fixture.h"
#include "platform/instance_lock.h"
#include "platform/process.h"
#include "support/temp_folders.h"

namespace orin::test {
namespace {

namespace fs = std::filesystem;

// Runs a program to its end; its exit code, -1 when it did not start or end within `limitMs`.
int RunToEnd(const std::string& program, const std::vector<std::string>& arguments, int limitMs = 120000) {
  pid_t pid = 0;
  if (SpawnProcess(program, arguments, &pid) != 0) return -1;
  int code = -1;
  if (WaitForProcess(pid, limitMs, &code) != WaitResult::Exited) {
    TerminateProcess(pid);
    WaitForProcess(pid, 5000);
    return -1;
  }
  return code;
}

class DesktopInstallTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    prefix_ = folders_.root() + "prefix";
    // The desktop's own folders, so nothing of this machine's desktop is read or changed.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP", "DISPLAY"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
    setenv("XDG_DATA_HOME", (folders_.root() + "xdg-data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folders_.root() + "xdg-config").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    // xdg-open asks the desktop's handlers only with a display; the clients stay offscreen.
    setenv("DISPLAY", ":99", 1);
  }
  void TearDown() override {
    // A client that xdg-open started is no child of this test.
    if (const pid_t client = RunningClient(); client > 0) StopClient(client);
    ClientFixture::TearDown();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY"}) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

  // The running client's pid, from the instance lock it holds; 0 when none runs.
  pid_t RunningClient() const {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(runtime_, ignored)) {
      if (entry.path().extension() != ".lock") continue;
      CInstanceLock probe;
      if (probe.TryAcquire(entry.path()) == CInstanceLock::Result::HeldByOther) return probe.OwnerPid();
    }
    return 0;
  }

  std::string prefix_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(DesktopInstallTest, AnOrinplayerLinkStartsTheInstalledClientOrReachesTheRunningOne) {
  ASSERT_EQ(RunToEnd("cmake", {"--install", ORIN_BUILD_DIR, "--prefix", prefix_}), 0);

  // A program folder of its own, with everything the client loads beside it.
  const std::string program = prefix_ + "/lib/orinplayer/";
  for (const char* file : {"OrinPlayer", "Update", "Language/English", "Skin/MainWnd.ui", "Skin/OrinPlayer.png",
                           "Flash/QuillonVideoPlayer.html", "Flash/black.html"}) {
    EXPECT_TRUE(fs::exists(program + file)) << file;
  }
  EXPECT_EQ(fs::read_symlink(prefix_ + "/bin/orinplayer"), "../lib/orinplayer/OrinPlayer");
  EXPECT_TRUE(fs::exists(prefix_ + "/share/icons/hicolor/scalable/apps/orinplayer.svg"));
  const std::string entry = prefix_ + "/share/applications/orinplayer.desktop";
  const std::string entryText = ReadFile(entry);
  EXPECT_NE(entryText.find("\nExec=" + program + "OrinPlayer %u\n"), std::string::npos) << entryText;
  EXPECT_NE(entryText.find("\nMimeType=x-scheme-handler/orinplayer;\n"), std::string::npos) << entryText;
  EXPECT_NE(entryText.find("\nIcon=orinplayer\n"), std::string::npos) << entryText;
  EXPECT_EQ(RunToEnd("desktop-file-validate", {entry}), 0);

  // Registered for this desktop user, as a user's own install is.
  const std::string applications = folders_.root() + "xdg-data/applications/";
  fs::create_directories(applications);
  fs::copy_file(entry, applications + "orinplayer.desktop");
  ASSERT_EQ(RunToEnd("update-desktop-database", {applications}), 0);
  ASSERT_EQ(RunToEnd("xdg-mime", {"default", "orinplayer.desktop", "x-scheme-handler/orinplayer"}), 0);

  // The learner's remembered account; the deployment's configuration beside the installed program.
  RememberAccount("zhangsan", "123456");
  WriteIni(program);
  unsetenv("ORINPLAYER_PROGRAM_DIR");  // the installed client uses its own folder

  // No client runs: the link starts one, whose command waits for the sign-in and then plays.
  pid_t opener = 0;
  ASSERT_EQ(SpawnProcess("xdg-open", {"orinplayer:" + kPlayZhangsan}, &opener), 0);
  started_.push_back(opener);  // in the generic desktop it waits for the program it started
  ASSERT_TRUE(WaitForLog("Infor : App Cmd is : " + kPlayZhangsan)) << LogText();
  ASSERT_TRUE(WaitForLog("Infor : Local server listening.")) << LogText();
  EXPECT_TRUE(SchoolAskedSoon("action=statistic&id=11&courseId=101")) << "the file plays\n" << LogText();
  const pid_t client = RunningClient();
  ASSERT_GT(client, 0);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(client) + "/exe"), program + "OrinPlayer");

  // It runs: the next link reaches it through the hand-off, and the started client ends at once.
  const std::string download = "courseId=501&username=zhangsan&id=0&lastTime=0&lastPage=0&type=sc&action=download";
  EXPECT_EQ(RunToEnd("xdg-open", {"orinplayer:" + download}, 60000), 0);
  EXPECT_TRUE(WaitForLog("Infor : New App Instance run. The Command Line is : " + download)) << LogText();
  EXPECT_TRUE(WaitForLog("Infor : New App Instance run. Queuing the files of course 501 (sc)")) << LogText();
  EXPECT_EQ(RunningClient(), client);

  // Not a child of this test: its exit code belongs to xdg-open, its log says how it ended.
  kill(client, SIGTERM);
  EXPECT_EQ(WaitForProcess(client, 60000), WaitResult::Exited);
  const std::string log = LogText();
  const std::string lastLine = "Infor : CEF exited\r\n";
  EXPECT_TRUE(log.size() >= lastLine.size() &&
              log.compare(log.size() - lastLine.size(), lastLine.size(), lastLine) == 0)
      << log;
}

}  // namespace
}  // namespace orin::test
