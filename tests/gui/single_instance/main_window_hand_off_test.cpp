// The main window (real browser, demo school, its playback routes) receiving commands that later
// starts hand over through the real socket and hand-off file: a play command of the signed-in
// user plays its file, a download command queues its course's files; one of another user signs
// the current user out and waits for that user's sign-in, as a command waits when nobody is
// signed in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPointer>
#include <QWebEnginePage>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/command_record.h"
#include "app/single_instance.h"
#include "browser/browser_view.h"
#include "browser/cef_client_app.h"
#include "browser/cef_client_handler.h"
#include "course/playback_windows.h"
#include "platform/folders.h"
#include "platform/window_messages.h"
#include "services/app_services.h"
#include "storage/course_db.h"
#include "support/demo_school_process.h"
#include "support/gui_app.h"
#include "support/http_get.h"
#include "support/scripted_prompt.h"
#include "support/temp_folders.h"
#include "ui/control_ui.h"
#include "ui/main_wnd.h"
#include "ui/paint_manager_ui.h"

namespace orin {
namespace {

using std::chrono::seconds;

const std::string kPlay = "courseId=101&username=zhangsan&id=11&lastTime=0&lastPage=0&type=oc&action=playfile";
const std::string kDownloadSnapshot =
    "courseId=501&username=zhangsan&id=0&lastTime=0&lastPage=0&type=sc&action=download";

class MainWindowHandOffTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::GuiApp();
    folders_ = new test::TempFolders;
    runtime_ = folders_->root() + "run";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    school_ = new test::DemoSchoolProcess(ORIN_DEMO_SCHOOL_EXE, folders_->root() + "demo/");
    ASSERT_TRUE(school_->Started()) << school_->Error();
    folders_->WriteIni(school_->ClientIni());
    CPaintManagerUI::SetInstancePath(ProgramFolder());
    ASSERT_TRUE(CefClientApp::Initialize());
  }
  static void TearDownTestSuite() {
    CefClientApp::Shutdown();
    delete school_;
    delete folders_;
    unsetenv("XDG_RUNTIME_DIR");
  }

  void SetUp() override {
    services_.emplace();
    DeleteAllCookies();
    // This process is the running client.
    ASSERT_FALSE(running_.CheckSingleInstance("", GetContext()));
    ASSERT_TRUE(running_.IsRunningInstance());
  }
  void TearDown() override {
    running_.StopServing();
    if (window_) {
      window_->Close(1);
      test::WaitFor([&] { return window_.isNull(); });
    }
    services_.reset();
  }

  CMainWnd* OpenWindow() {
    window_ = new CMainWnd(*services_);
    EXPECT_TRUE(window_->Create(nullptr, CMainWnd::kWindowName, WindowImplBase::Kind::Frame));
    window_->ShowWindow(true);
    running_.ServeMainWindow();
    EXPECT_TRUE(test::WaitFor([&] { return window_->Handler() && window_->Handler()->Browser(); }));
    return window_;
  }
  // A later start with `commandLine`: it hands the command over and stops.
  static bool StartAgain(const std::string& commandLine) {
    CAppContext context;
    CSingleInstance later;
    return later.CheckSingleInstance(commandLine, context);
  }
  bool SignedInAs(const std::string& user) {
    return test::WaitFor([&] { return GetContext().UserName() == user && Control("logoutbtn")->IsVisible(); },
                         seconds(30));
  }
  // The school was asked whether the user may play `fileId` of `courseId`: the file plays.
  bool PlayAskedSoon(int courseId, int fileId) {
    const std::string asked = "action=statistic&id=" + std::to_string(fileId) + "&courseId=" + std::to_string(courseId);
    return test::WaitFor(
        [&] { return test::HttpGet(school_->Url("/_demo/requests")).body.find(asked) != std::string::npos; },
        seconds(30));
  }
  // Download rows of `user` for these files.
  static bool DownloadsStoredSoon(const std::string& user, const std::vector<int>& fileIds) {
    return test::WaitFor(
        [&] {
          std::vector<DownloadRecord> rows;
          GetCourseDB().GetDownloadPaths(user, rows);
          for (int fileId : fileIds) {
            if (std::none_of(rows.begin(), rows.end(),
                             [&](const DownloadRecord& row) { return row.fileid == fileId; })) {
              return false;
            }
          }
          return true;
        },
        seconds(30));
  }
  static bool PlayWindowOpen() { return FindWindow(kPlayWndClass) != kNoWindow; }
  CControlUI* Control(const char* name) { return window_->PaintManager().FindControl(name); }
  QString RunJs(const QString& script) {
    QString result;
    bool done = false;
    window_->Handler()->Browser()->page()->runJavaScript(script, [&](const QVariant& value) {
      result = value.toString();
      done = true;
    });
    test::WaitFor([&] { return done; }, seconds(10));
    return result;
  }
  // Signs in on the sign-in page. The page may still be replaced by a load under way (the
  // sign-out's own return, the window's sign-in page): a page that was filled in carries a mark,
  // and a page without it is filled in again.
  bool SignInOnThePage(const std::string& user, const std::string& password) {
    const QString fill = QString::fromStdString(
        "(function() {"
        "  if (window.__filledIn || document.readyState !== 'complete') return false;"
        "  const name = document.getElementById('username');"
        "  if (!name) return false;"
        "  window.__filledIn = true;"
        "  name.value = '" +
        user +
        "';"
        "  document.getElementById('password').value = '" +
        password +
        "';"
        "  document.getElementById('submit').click();"
        "  return true;"
        "})()");
    return test::WaitFor(
        [&] {
          if (GetContext().UserName() == user && Control("logoutbtn")->IsVisible()) return true;
          RunJs(fill);
          return false;
        },
        seconds(60));
  }
  static std::string LogText() { return test::ReadFile(DataFolder() + "Log/log.txt"); }
  static bool Logged(const std::string& line) { return LogText().find(line) != std::string::npos; }

  static test::TempFolders* folders_;
  static test::DemoSchoolProcess* school_;
  static std::string runtime_;
  std::optional<CAppServices> services_;
  CSingleInstance running_;
  QPointer<CMainWnd> window_;
  test::ScriptedPrompt prompt_;
};

test::TempFolders* MainWindowHandOffTest::folders_ = nullptr;
test::DemoSchoolProcess* MainWindowHandOffTest::school_ = nullptr;
std::string MainWindowHandOffTest::runtime_;

TEST_F(MainWindowHandOffTest, CommandsOfTheSignedInUserPlayTheFileAndQueueTheCourse) {
  ASSERT_TRUE(GetCourseDB().SaveUser("zhangsan", 1, "123456"));
  OpenWindow();
  ASSERT_TRUE(SignedInAs("zhangsan"));

  EXPECT_TRUE(StartAgain(kPlay)) << "the later start stops";
  EXPECT_TRUE(PlayAskedSoon(101, 11)) << LogText();
  EXPECT_TRUE(test::WaitFor(PlayWindowOpen, seconds(30)));
  EXPECT_TRUE(Logged("Infor : New App Instance run. The Command Line is : " + kPlay));

  // The desktop's link form of a snapshot course's download: its video and its document.
  EXPECT_TRUE(StartAgain(CommandLineFromArguments("orinplayer:" + kDownloadSnapshot)));
  EXPECT_TRUE(DownloadsStoredSoon("zhangsan", {51, 52})) << LogText();
  EXPECT_TRUE(Logged("Infor : New App Instance run. Queuing the files of course 501 (sc)"));
  EXPECT_TRUE(GetContext().IsSignedIn());
  EXPECT_FALSE(GetContext().PendingCommand().present) << "used";
}

TEST_F(MainWindowHandOffTest, APlayCommandForAnotherUserSignsTheCurrentOneOutAndPlaysAfterItsSignIn) {
  ASSERT_TRUE(GetCourseDB().SaveUser("zhangsan", 1, "123456"));
  OpenWindow();
  ASSERT_TRUE(SignedInAs("zhangsan"));

  const std::string forWangwu = "courseId=102&username=wangwu&id=31&lastTime=5&lastPage=0&type=oc";
  EXPECT_TRUE(StartAgain(forWangwu));
  ASSERT_TRUE(test::WaitFor([] { return !GetContext().IsSignedIn(); }, seconds(30)));
  EXPECT_TRUE(Logged("Infor : sign out, a command for another user"));
  EXPECT_TRUE(Logged("Infor : signed out. [user = zhangsan] [pushed out = 0]"));
  EXPECT_FALSE(PlayWindowOpen());
  const CommandRecord pending = GetContext().PendingCommand();
  EXPECT_TRUE(pending.present);
  EXPECT_EQ(pending.userName, "wangwu");

  // wangwu signs in on the page the sign-out left: his command is taken now.
  ASSERT_TRUE(SignInOnThePage("wangwu", "wangwu123"));
  EXPECT_TRUE(PlayAskedSoon(102, 31)) << LogText();
  EXPECT_TRUE(test::WaitFor(PlayWindowOpen, seconds(30)));
}

TEST_F(MainWindowHandOffTest, ADownloadCommandWithNobodySignedInWaitsForTheSignIn) {
  OpenWindow();
  ASSERT_TRUE(test::WaitFor([&] { return RunJs("!!document.getElementById('username')") == "true"; }, seconds(30)));
  EXPECT_TRUE(StartAgain(kDownloadSnapshot));
  ASSERT_TRUE(test::WaitFor([] { return GetContext().PendingCommand().present; }, seconds(30)));
  ASSERT_TRUE(SignInOnThePage("zhangsan", "123456"));
  EXPECT_TRUE(DownloadsStoredSoon("zhangsan", {51, 52})) << LogText();
  EXPECT_FALSE(GetContext().PendingCommand().present) << "taken once";
}

}  // namespace
}  // namespace orin
