// The main window (real browser, demo school) receiving commands that later starts hand over
// through the real socket and hand-off file: a play or download command of the signed-in user
// goes to the window's play and download routes; one of another user signs the current user out
// and waits for that user's sign-in, as a command waits when nobody is signed in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPointer>
#include <QWebEnginePage>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/command_record.h"
#include "app/single_instance.h"
#include "browser/browser_view.h"
#include "browser/cef_client_app.h"
#include "browser/cef_client_handler.h"
#include "browser/logic/play_request.h"
#include "platform/folders.h"
#include "platform/window_messages.h"
#include "services/app_services.h"
#include "storage/course_db.h"
#include "support/demo_school_process.h"
#include "support/gui_app.h"
#include "support/scripted_prompt.h"
#include "support/temp_folders.h"
#include "ui/control_ui.h"
#include "ui/main_wnd.h"
#include "ui/paint_manager_ui.h"

namespace orin {
namespace {

using std::chrono::seconds;

const std::string kPlay = "courseId=101&username=zhangsan&id=11&lastTime=0&lastPage=0&type=oc&action=playfile";
const std::string kDownloadSnapshot = "courseId=501&username=zhangsan&id=0&lastTime=0&lastPage=0&type=sc&action=download";

// The main window, with the messages of its play and download routes noted instead of run: this
// test follows a command up to them.
class RecordingMainWnd : public CMainWnd {
 public:
  using CMainWnd::CMainWnd;
  std::vector<std::string> routed;

 protected:
  intptr_t HandleCustomMessage(Message& message, bool& handled) override {
    if (message.id == UM_PLAY_FROM_WEB) {
      const PlayRequest* request = PayloadAs<PlayRequest>(message);
      routed.push_back(request ? "play " + std::to_string(request->id) + " " + std::to_string(request->currentFileId) +
                                     (request->snapshot ? " sc" : " oc")
                               : "play without a request");
      handled = true;
      return 0;
    }
    if (message.id == UM_OPEN_DOWNLOAD_SELECTION) {
      routed.push_back("download selection " + std::to_string(message.wParam) + " " + std::to_string(message.lParam));
      handled = true;
      return 0;
    }
    return CMainWnd::HandleCustomMessage(message, handled);
  }
};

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
    const std::string port = std::to_string(school_->HttpPort());
    folders_->WriteIni("[gateway]\nhost=127.0.0.1\nport=" + port + "\nlogonServer=127.0.0.1\nlogonPort=" + port +
                       "\ndownhost=127.0.0.1\ndownport=" + port + "\n[QLControl]\nrunmode=QLInnerTest\n[site]\n" +
                       "host=127.0.0.1\nport=" + std::to_string(school_->SitePort()) + "\n");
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

  RecordingMainWnd* OpenWindow() {
    window_ = new RecordingMainWnd(*services_);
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
  bool RoutedSoon(const std::vector<std::string>& expected) {
    return test::WaitFor([&] { return window_->routed == expected; }, seconds(30));
  }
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
        "  name.value = '" + user + "';"
        "  document.getElementById('password').value = '" + password + "';"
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
  QPointer<RecordingMainWnd> window_;
  test::ScriptedPrompt prompt_;
};

test::TempFolders* MainWindowHandOffTest::folders_ = nullptr;
test::DemoSchoolProcess* MainWindowHandOffTest::school_ = nullptr;
std::string MainWindowHandOffTest::runtime_;

TEST_F(MainWindowHandOffTest, CommandsOfTheSignedInUserGoToThePlayAndDownloadRoutes) {
  ASSERT_TRUE(GetCourseDB().SaveUser("zhangsan", 1, "123456"));
  OpenWindow();
  ASSERT_TRUE(SignedInAs("zhangsan"));

  EXPECT_TRUE(StartAgain(kPlay)) << "the later start stops";
  ASSERT_TRUE(RoutedSoon({"play 101 11 oc"})) << LogText();
  EXPECT_TRUE(Logged("Infor : New App Instance run. The Command Line is : " + kPlay));

  // The desktop's link form of a snapshot course's download.
  EXPECT_TRUE(StartAgain(CommandLineFromArguments("orinplayer:" + kDownloadSnapshot)));
  ASSERT_TRUE(RoutedSoon({"play 101 11 oc", "download selection 0 501"})) << LogText();
  EXPECT_TRUE(Logged("Infor : command download. id = 501, snapshot = 1"));
  EXPECT_TRUE(GetContext().IsSignedIn());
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
  EXPECT_TRUE(window_->routed.empty());
  const CommandRecord pending = GetContext().PendingCommand();
  EXPECT_TRUE(pending.present);
  EXPECT_EQ(pending.userName, "wangwu");

  // wangwu signs in on the page the sign-out left: his command is taken now.
  ASSERT_TRUE(SignInOnThePage("wangwu", "wangwu123"));
  EXPECT_TRUE(RoutedSoon({"play 102 31 oc"})) << LogText();
}

TEST_F(MainWindowHandOffTest, ADownloadCommandWithNobodySignedInWaitsForTheSignIn) {
  OpenWindow();
  ASSERT_TRUE(test::WaitFor([&] { return RunJs("!!document.getElementById('username')") == "true"; }, seconds(30)));
  EXPECT_TRUE(StartAgain(kDownloadSnapshot));
  ASSERT_TRUE(test::WaitFor([] { return GetContext().PendingCommand().present; }, seconds(30)));
  EXPECT_TRUE(window_->routed.empty());
  ASSERT_TRUE(SignInOnThePage("zhangsan", "123456"));
  EXPECT_TRUE(RoutedSoon({"download selection 0 501"})) << LogText();
  EXPECT_FALSE(GetContext().PendingCommand().present) << "taken once";
}

}  // namespace
}  // namespace orin
