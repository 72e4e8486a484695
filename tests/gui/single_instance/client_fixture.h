#pragma once
// What the tests of this folder share: the demo school, a program folder whose OrinPlayer.ini
// names it, a private runtime folder (so no client of another test is met) and the client's
// remembered account; real clients started as processes, and their log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/process.h"
#include "storage/course_db.h"
#include "support/demo_school_process.h"
#include "support/http_get.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"
#include "support/wait_until.h"

namespace orin::test {

inline const std::string kPlayZhangsan =
    "courseId=101&username=zhangsan&id=11&lastTime=0&lastPage=0&type=oc&action=playfile";

class ClientFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(school_.Started()) << school_.Error();
    runtime_ = folders_.root() + "run";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    // What a client needs without a display, inherited by every client started here.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS",
           "--no-sandbox --disable-gpu --disable-background-networking --disable-component-update --disable-sync "
           "--no-first-run",
           1);
    WriteIni(folders_.program());
  }
  void TearDown() override {
    for (pid_t pid : started_) StopClient(pid);
    unsetenv("XDG_RUNTIME_DIR");
  }

  // OrinPlayer.ini in `folder` for the demo school; no version check.
  void WriteIni(const std::string& folder) const { WriteFile(folder + "OrinPlayer.ini", school_.ClientIni()); }
  // The account the next client signs in with at its start.
  static void RememberAccount(const std::string& user, const std::string& password) {
    ContextScope context;
    CourseDBScope db;
    ASSERT_TRUE(db.db.SaveUser(user, 1, password));
  }

  pid_t StartClient(const std::string& exe, const std::vector<std::string>& arguments) {
    pid_t pid = 0;
    EXPECT_EQ(SpawnProcess(exe, arguments, &pid), 0);
    started_.push_back(pid);
    return pid;
  }
  // SIGTERM closes a client the normal way; the exit code, -1 when it had to be killed.
  static int StopClient(pid_t pid) {
    int code = -1;
    if (WaitForProcess(pid, 0, &code) == WaitResult::Exited) return code;
    kill(pid, SIGTERM);
    if (WaitForProcess(pid, 60000, &code) == WaitResult::Exited) return code;
    TerminateProcess(pid);
    WaitForProcess(pid, 5000);
    return -1;
  }

  std::string LogText() const { return ReadFile(folders_.data() + "Log/log.txt"); }
  bool WaitForLog(const std::string& line, std::chrono::seconds limit = std::chrono::seconds(90)) const {
    return WaitUntil([&] { return LogText().find(line) != std::string::npos; }, limit);
  }

  // The school's request log came to hold `part`: a play asks for permission
  // ("action=statistic&id=<file>&courseId=<course>").
  bool SchoolAskedSoon(const std::string& part, std::chrono::seconds limit = std::chrono::seconds(60)) const {
    return WaitUntil([&] { return HttpGet(school_.Url("/_demo/requests")).body.find(part) != std::string::npos; },
                     limit);
  }

  DemoSchoolProcess school_{ORIN_DEMO_SCHOOL_EXE};
  TempFolders folders_;
  std::string runtime_;
  std::vector<pid_t> started_;
};

}  // namespace orin::test
