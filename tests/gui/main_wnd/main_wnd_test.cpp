// The main window with the real browser against the demo school: sign-in through the school's
// page, the remembered account's sign-in at start, sign-out, and the close handshake.
#include "ui/main_wnd.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "app/app_context.h"
#include "browser/browser_notice.h"
#include "browser/browser_view.h"
#include "browser/cef_client_app.h"
#include "browser/cef_client_handler.h"
#include "common/log.h"
#include "mediaserver/local_server_mgr.h"
#include "platform/folders.h"
#include "platform/socket_util.h"
#include "services/app_services.h"
#include "storage/course_db.h"
#include "storage/course_file_item.h"
#include "support/demo_school_process.h"
#include "support/gui_app.h"
#include "support/http_get.h"
#include "support/scripted_prompt.h"
#include "support/temp_folders.h"
#include "ui/control_ui.h"
#include "ui/menu_wnd_ui.h"
#include "ui/option_ui.h"
#include "ui/paint_manager_ui.h"
#include "ui/tab_layout_ui.h"

namespace orin {
namespace {

using std::chrono::seconds;

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// One program folder, data folder, demo school and browser profile for the whole program: the
// browser's profile lives as long as the process.
class MainWndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::GuiApp();
    folders_ = new test::TempFolders;
    school_ = new test::DemoSchoolProcess(ORIN_DEMO_SCHOOL_EXE, folders_->root() + "demo/");
    ASSERT_TRUE(school_->Started()) << school_->Error();
    WriteIniFor(school_->HttpPort(), school_->SitePort());
    CPaintManagerUI::SetInstancePath(ProgramFolder());
    ASSERT_TRUE(CefClientApp::Initialize());
  }
  // The client's configuration for a demo school on these ports.
  static void WriteIniFor(int httpPort, int sitePort) { folders_->WriteIni(test::ClientIniFor(httpPort, sitePort)); }
  static void TearDownTestSuite() {
    CefClientApp::Shutdown();
    delete school_;
    delete folders_;
  }

  void SetUp() override {
    std::filesystem::remove_all(DataFolder() + "DB");
    services_.emplace();  // the start-up's services: context, database (the context's store), engine
    test::HttpGet(school_->Url("/_demo/reset"));
    DeleteAllCookies();
    test::Pump(std::chrono::milliseconds(200));
  }

  void TearDown() override {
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
    EXPECT_TRUE(test::WaitFor([&] { return window_->Handler() && window_->Handler()->Browser(); }));
    return window_;
  }

  CControlUI* Control(const char* name) { return window_->PaintManager().FindControl(name); }

  // Runs a script in the page and returns its value as text ("" on a time-out).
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

  bool WaitForPage(const std::string& part, const QString& readyScript) {
    return test::WaitFor(
        [&] {
          return window_->Handler()->GetPageAddress().find(part) != std::string::npos && RunJs(readyScript) == "true";
        },
        seconds(30));
  }

  std::string RequestLog() { return test::HttpGet(school_->Url("/_demo/requests")).body; }
  static std::string LogText() { return test::ReadFile(DataFolder() + "Log/log.txt"); }
  std::string PageAddress() { return window_->Handler()->GetPageAddress(); }
  CBrowserNotice* Notice() { return window_->Handler()->Browser()->Notice(); }
  int CurrentPage() { return window_->PaintManager().FindControlAs<CTabLayoutUI>("Page")->GetCurSel(); }
  // The site tabs that are highlighted.
  std::string SelectedTabs() {
    std::string selected;
    for (const char* name : {"homepage", "mycoursepage", "mytrackspage"}) {
      if (window_->PaintManager().FindControlAs<COptionUI>(name)->IsSelected()) selected += std::string(name) + " ";
    }
    return selected;
  }
  // The school's answer to its sign-in check for a cookie: false once the session has ended there.
  bool SessionAlive(const std::string& cookie) {
    const std::string body = test::HttpGet(school_->Url("/check.do?action=checkIfOut"), {"Cookie: " + cookie}).body;
    return body.find("\"isOverdue\":false") != std::string::npos;
  }

  static test::TempFolders* folders_;
  static test::DemoSchoolProcess* school_;
  std::optional<CAppServices> services_;
  QPointer<CMainWnd> window_;
  test::ScriptedPrompt prompt_;
};

test::TempFolders* MainWndTest::folders_ = nullptr;
test::DemoSchoolProcess* MainWndTest::school_ = nullptr;

TEST_F(MainWndTest, SignInThroughTheSchoolPageStartsTheSignedInClient) {
  OpenWindow();
  // Without a remembered account: the sign-in entry page and no toolbar, home page button included.
  ASSERT_TRUE(WaitForPage("/orinplayer/toLogin", "!!document.getElementById('username')"));
  for (const char* name : {"loginbtn", "logoutbtn", "backbtn", "centerbtn", "downloadbtn", "homepagebtn"}) {
    EXPECT_FALSE(Control(name)->IsVisible()) << name;
  }

  RunJs(
      "document.getElementById('username').value = 'wangwu';"
      "document.getElementById('password').value = 'wangwu123';"
      "document.getElementById('submit').click(); true");
  ASSERT_TRUE(test::WaitFor([&] { return Control("logoutbtn")->IsVisible(); }, seconds(30)));

  const SignedInUser user = GetContext().GetSignedInUser();
  EXPECT_EQ(user.userName, "wangwu");
  EXPECT_EQ(user.accountText, "王五");
  EXPECT_EQ(user.userId, 1003);
  EXPECT_NE(user.serviceCookie.find("ZODEVA="), std::string::npos);
  EXPECT_FALSE(window_->Handler()->GetSignInTicket().empty());
  UserRecord stored;
  ASSERT_TRUE(GetCourseDB().GetLastUser(stored.username, stored.rememberme, stored.password));
  EXPECT_EQ(stored.username, "wangwu");
  EXPECT_EQ(stored.rememberme, 0);

  // The school domain was looked up and stored; the school's course centre opens on its domain.
  EXPECT_NE(RequestLog().find("/openApi/getDomainByUser"), std::string::npos);
  SchoolTypeRecord school;
  ASSERT_TRUE(GetCourseDB().GetSchoolType("wangwu", school));
  EXPECT_FALSE(school.isFree);
  EXPECT_TRUE(WaitForPage("/account/myCourseRedirect/toCourse", "!!document.getElementById('course-centre')"));

  // The toolbar shows the account; a school's user has no home-page button.
  EXPECT_EQ(Control("logoutbtn")->GetText(), "王五");
  EXPECT_FALSE(Control("loginbtn")->IsVisible());
  EXPECT_FALSE(Control("homepagebtn")->IsVisible());
  EXPECT_TRUE(Control("centerbtn")->IsVisible());

  // The media server listens on loopback.
  ASSERT_NE(window_->MediaServer(), nullptr);
  const int port = window_->MediaServer()->GetPort();
  ASSERT_GT(port, 0);
  int probe = CreateTcpSocket();
  ASSERT_NE(probe, kInvalidSocket);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(ConnectWithTimeout(probe, address, 2000).error, 0);
  CloseSocket(probe);

  // Closing runs the browser's close handshake, forgets the sign-in without remember-me and
  // ends with the window's shutdown.
  window_->Close(1);
  EXPECT_TRUE(window_ && window_->isVisible()) << "the first close request waits for the browser";
  ASSERT_TRUE(test::WaitFor([&] { return window_.isNull(); }));
  EXPECT_TRUE(services_->IsShutDown());
  EXPECT_EQ(services_->MediaServer(), nullptr);
  services_.reset();
  services_.emplace();  // the next start
  ASSERT_TRUE(GetCourseDB().GetLastUser(stored.username, stored.rememberme, stored.password));
  EXPECT_EQ(stored.username, "wangwu");
  EXPECT_EQ(stored.password, "");
  const std::string log = test::ReadFile(DataFolder() + "Log/log.txt");
  // Each step of the close handshake, in order, before the destructor's line.
  const size_t asked = log.rfind("Infor : close requested, closing the browser first");
  const size_t browserClosed = log.rfind("Infor : the browser has closed, closing the main window");
  const size_t closing = log.rfind("Infor : closing the main window");
  const size_t destructor = log.rfind("Info : CMainWnd destructor finished");
  ASSERT_NE(asked, std::string::npos);
  ASSERT_NE(destructor, std::string::npos);
  EXPECT_LT(asked, browserClosed);
  EXPECT_LT(browserClosed, closing);
  EXPECT_LT(closing, destructor);
  EXPECT_NE(log.find("Infor : sign-in response, user = wangwu, result = success"), std::string::npos);
  EXPECT_NE(log.find("Infor : Local server listening. [127.0.0.1:" + std::to_string(port) + "]"), std::string::npos);
}

TEST_F(MainWndTest, RememberedAccountSignsInAtStartWithoutTheFormAndSignsOutFromTheMenu) {
  ASSERT_TRUE(GetCourseDB().SaveUser("zhangsan", 1, "123456"));
  OpenWindow();
  ASSERT_TRUE(test::WaitFor([&] { return Control("logoutbtn")->IsVisible(); }, seconds(30)));
  EXPECT_EQ(GetContext().UserName(), "zhangsan");
  EXPECT_EQ(Control("logoutbtn")->GetText(), "张三");
  EXPECT_TRUE(Control("homepagebtn")->IsVisible()) << "a free learner keeps the home-page button";
  const std::string requests = RequestLog();
  EXPECT_NE(requests.find("/login.do?j_username=zhangsan&j_password=123456&_acegi_security_remember_me=on"),
            std::string::npos);
  EXPECT_EQ(requests.find("/orinplayer/toLogin"), std::string::npos) << "the form was never shown";
  EXPECT_EQ(requests.find("/openApi/getDomainByUser"), std::string::npos) << "no domain look-up";
  EXPECT_FALSE(window_->Handler()->AutoSignIn());
  // The sign-in reply was never the page shown and is no step back: its raw text cannot come back.
  ASSERT_TRUE(WaitForPage("/", "!!document.getElementById('account')"));
  // The signing-in cover goes when the page's load finishes, which the page's script may see first.
  EXPECT_TRUE(test::WaitFor([&] { return Notice()->CurrentKind() == CBrowserNotice::Kind::None; }, seconds(10)));
  for (const QWebEngineHistoryItem& item : window_->Handler()->Browser()->page()->history()->items()) {
    EXPECT_EQ(item.url().path(), QStringLiteral("/")) << item.url().toString().toStdString();
  }
  EXPECT_FALSE(Control("backbtn")->IsEnabled());
  EXPECT_EQ(Control("logoutbtn")->toolTip(), QStringLiteral("账号：设置、退出登录"));
  const std::string cookie = GetContext().ServiceCookie();
  ASSERT_TRUE(SessionAlive(cookie));

  // The account menu opens under the account button; its sign-out forgets cookies and password.
  window_->ShowAccountMenu();
  ASSERT_NE(window_->AccountMenu(), nullptr);
  EXPECT_TRUE(window_->AccountMenu()->isVisible());
  window_->PostMessage(UM_MENU_COMMAND, kMenuSignOut, 0);
  ASSERT_TRUE(test::WaitFor([&] { return !GetContext().IsSignedIn(); }));
  EXPECT_TRUE(prompt_.calls().empty()) << "a sign-out of one's own shows no box";
  UserRecord stored;
  ASSERT_TRUE(GetCourseDB().GetLastUser(stored.username, stored.rememberme, stored.password));
  EXPECT_EQ(stored.username, "zhangsan");
  EXPECT_EQ(stored.rememberme, 0);
  EXPECT_EQ(stored.password, "");
  EXPECT_FALSE(Control("logoutbtn")->IsVisible());
  ASSERT_TRUE(WaitForPage("/orinplayer/toLogin", "!!document.getElementById('username')"));
  // Without cookies the course centre sends the browser back to the sign-in page.
  window_->Handler()->LoadPage("http://127.0.0.1:" + std::to_string(school_->HttpPort()) +
                               "/account/myCourseRedirect/toCourse");
  test::Pump(std::chrono::milliseconds(300));
  EXPECT_TRUE(WaitForPage("/orinplayer/toLogin", "!!document.getElementById('username')"));

  // The sign-out reached the school with the session's cookie: the session is gone there and the
  // old cookie is refused.
  bool signOutWithCookie = false;
  for (const Json::Value& record : test::HttpGet(school_->Url("/_demo/requests")).JsonBody()) {
    if (record["target"].asString().rfind("/logout.do?ref=", 0) == 0) {
      signOutWithCookie = record["cookie"].asString().find("JSESSIONID=") != std::string::npos;
    }
  }
  EXPECT_TRUE(signOutWithCookie) << RequestLog();
  EXPECT_FALSE(SessionAlive(cookie));
  EXPECT_EQ(test::HttpGet(school_->Url("/account/myCourseRedirect/toCourse"), {"Cookie: " + cookie}).status, 302);
  const std::string log = LogText();
  EXPECT_NE(log.find("Infor : sign out, from the account menu"), std::string::npos);
  EXPECT_NE(log.find("Infor : signed out. [user = zhangsan] [pushed out = 0]"), std::string::npos);
  EXPECT_NE(log.find("Infor : sign out, the sign-out page answered"), std::string::npos);
}

// The sign-out link on the school's own page: the client notices it (the sign-out reply), ends in
// the signed-out state with the password forgotten, and leaves the download page and the menu.
TEST_F(MainWndTest, SignOutOnTheSchoolsPageSignsTheClientOut) {
  ASSERT_TRUE(GetCourseDB().SaveUser("zhangsan", 1, "123456"));
  OpenWindow();
  ASSERT_TRUE(test::WaitFor([&] { return Control("logoutbtn")->IsVisible(); }, seconds(30)));
  ASSERT_TRUE(WaitForPage("/", "!!document.getElementById('signout')"));
  const std::string cookie = GetContext().ServiceCookie();
  window_->ShowAccountMenu();
  ASSERT_TRUE(window_->AccountMenu() && window_->AccountMenu()->isVisible());
  QTest::mouseClick(Control("downloadbtn"), Qt::LeftButton);
  ASSERT_EQ(CurrentPage(), 1);

  RunJs("document.getElementById('signout').click(); true");
  ASSERT_TRUE(test::WaitFor([&] { return !GetContext().IsSignedIn(); }, seconds(30)));
  EXPECT_TRUE(prompt_.calls().empty()) << "not pushed out: no box";
  EXPECT_EQ(CurrentPage(), 0);
  EXPECT_FALSE(window_->AccountMenu() && window_->AccountMenu()->isVisible());
  for (const char* name : {"loginbtn", "logoutbtn", "backbtn", "centerbtn", "downloadbtn", "homepagebtn"}) {
    EXPECT_FALSE(Control(name)->IsVisible()) << name;
  }
  UserRecord stored;
  ASSERT_TRUE(GetCourseDB().GetLastUser(stored.username, stored.rememberme, stored.password));
  EXPECT_EQ(stored.username, "zhangsan");
  EXPECT_EQ(stored.rememberme, 0);
  EXPECT_EQ(stored.password, "");
  EXPECT_TRUE(WaitForPage("/orinplayer/toLogin", "!!document.getElementById('username')"));
  EXPECT_FALSE(SessionAlive(cookie));
  EXPECT_TRUE(test::WaitFor([&] { return window_->Handler()->CookieText().empty(); }));
  EXPECT_NE(LogText().find("Infor : log off response,cache is invalid"), std::string::npos);
  EXPECT_EQ(LogText().find("the sign-out page did not answer in time"), std::string::npos);
}

// The three site tabs open the web site, an origin of its own: its learner's record is a page,
// not a sign-in reply, and the highlight follows the page shown.
TEST_F(MainWndTest, SiteTabsOpenTheWebSiteAndTheirHighlightFollowsThePage) {
  ASSERT_TRUE(test::HttpGet(school_->Url("/studyProgressForClient.do?username=zhangsan&result=%5B%7B%22id%22%3A11"
                                         "%2C%22type%22%3A%22oc%22%2C%22uuid%22%3A42%2C%22studyTime%22%3A40%2C"
                                         "%22isPdf%22%3Afalse%7D%5D"))
                  .JsonBody()["success"]
                  .asBool());
  ASSERT_TRUE(GetCourseDB().SaveUser("zhangsan", 1, "123456"));
  OpenWindow();
  ASSERT_TRUE(test::WaitFor([&] { return Control("logoutbtn")->IsVisible(); }, seconds(30)));
  ASSERT_TRUE(WaitForPage("/", "!!document.getElementById('account')"));
  EXPECT_EQ(SelectedTabs(), "") << "the web host's home page is no site tab's page";

  const struct {
    const char* tab;
    const char* path;
    const char* ready;
  } tabs[] = {
      {"mytrackspage", "/login.do", "!!document.querySelector('tr.record-file[data-file=\"11\"]')"},
      {"homepage", "/", "!!document.getElementById('site-home')"},
      {"mycoursepage", "/kecheng", "!!document.getElementById('site-courses')"},
  };
  for (const auto& tab : tabs) {
    SCOPED_TRACE(tab.tab);
    QTest::mouseClick(Control(tab.tab), Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return PageAddress() == school_->SiteUrl(tab.path); }, seconds(30)))
        << PageAddress();
    ASSERT_TRUE(WaitForPage(tab.path, tab.ready));
    EXPECT_EQ(SelectedTabs(), std::string(tab.tab) + " ");
    EXPECT_TRUE(GetContext().IsSignedIn()) << "a page of the web site is no sign-in reply";
    EXPECT_EQ(GetContext().UserName(), "zhangsan");
    EXPECT_TRUE(Control("logoutbtn")->IsVisible());
    EXPECT_EQ(Notice()->CurrentKind(), CBrowserNotice::Kind::None);
  }
  EXPECT_NE(RunJs("document.getElementById('record') ? 'x' : ''"), "x") << "the record table is on its own page";

  // The course centre highlights the course-centre tab; the download page none.
  QTest::mouseClick(Control("centerbtn"), Qt::LeftButton);
  ASSERT_TRUE(WaitForPage("/account/myCourseRedirect/toCourse", "!!document.getElementById('course-centre')"));
  EXPECT_EQ(SelectedTabs(), "mycoursepage ");
  QTest::mouseClick(Control("downloadbtn"), Qt::LeftButton);
  EXPECT_EQ(SelectedTabs(), "");
  QTest::mouseClick(Control("backbtn"), Qt::LeftButton);
  EXPECT_TRUE(test::WaitFor([&] { return SelectedTabs() == "mycoursepage "; }));
  // A tab already highlighted still opens its own page.
  QTest::mouseClick(Control("mycoursepage"), Qt::LeftButton);
  EXPECT_TRUE(test::WaitFor([&] { return PageAddress() == school_->SiteUrl("/kecheng"); }, seconds(30)));
  // The record page came from the web site's server; the web host saw no "/login.do" but the
  // remembered account's sign-in.
  int recordPages = 0;
  for (const Json::Value& record : test::HttpGet(school_->Url("/_demo/requests")).JsonBody()) {
    const std::string target = record["target"].asString();
    if (record["server"].asString() == "site" && target == "/login.do") ++recordPages;
    if (record["server"].asString() == "main" && target.rfind("/login.do", 0) == 0) {
      EXPECT_NE(target.find("j_username=zhangsan"), std::string::npos) << target;
    }
  }
  EXPECT_EQ(recordPages, 1);
}

// The school cannot be reached at start: the client's own page with Retry and the signed-out
// toolbar, no way to downloads without any nor for a learner who signed out, no password on screen
// or in the log; once the school is back, Retry signs the remembered account in.
TEST_F(MainWndTest, UnreachableSchoolShowsTheClientsPageAndRetrySignsIn) {
  const int port = test::UnusedLoopbackPort();
  ASSERT_GT(port, 0);
  WriteIniFor(port, school_->SitePort());
  services_.reset();
  services_.emplace();  // start-up again, reading the INI just written
  ASSERT_TRUE(GetCourseDB().SaveUser("zhangsan", 1, "123456"));

  OpenWindow();
  ASSERT_TRUE(test::WaitFor([&] { return Notice()->CurrentKind() == CBrowserNotice::Kind::LoadFailed; }, seconds(30)));
  EXPECT_TRUE(Notice()->isVisible());
  EXPECT_EQ(Notice()->TitleText(), QStringLiteral("无法打开网校的页面"));
  EXPECT_EQ(Notice()->RetryButton()->text(), QStringLiteral("重试"));
  EXPECT_FALSE(Notice()->SecondButton()->isVisible()) << "nothing downloaded, no way to downloads";
  for (const char* name :
       {"loginbtn", "logoutbtn", "backbtn", "forwardbtn", "centerbtn", "downloadbtn", "homepagebtn"}) {
    EXPECT_FALSE(Control(name)->IsVisible()) << name;
  }
  EXPECT_NE(LogText().find("Error : Load page failed. [errorcode = -102]"), std::string::npos);
  // The remembered account's sign-in address carries its password: neither the page nor the log shows it.
  EXPECT_TRUE(Notice()->DetailText().contains(QStringLiteral("j_password=***")))
      << Notice()->DetailText().toStdString();
  EXPECT_FALSE(Notice()->DetailText().contains(QStringLiteral("123456")));
  EXPECT_EQ(LogText().find("j_password=123456"), std::string::npos);
  EXPECT_EQ(SelectedTabs(), "") << "no page of a site tab is shown";

  // A learner who signed out is not remembered: their downloads stay behind the sign-in.
  CourseFileItem course;
  course.courseid = 9001;
  course.itemtype = kCourseItem;
  course.filename = "离线课程";
  auto file = std::make_unique<CourseFileItem>();
  file->courseid = course.courseid;
  file->fileid = 90001;
  file->itemtype = kLessonItem;
  file->filetype = 1;
  course.AddChild(std::move(file));
  ASSERT_TRUE(GetCourseDB().SaveCourseware(course, "zhangsan"));
  DownloadRecord row;
  row.username = "zhangsan";
  row.courseid = course.courseid;
  row.fileid = 90001;
  row.dstate = kDownloadPaused;
  ASSERT_TRUE(GetCourseDB().SaveDownload(row));
  ASSERT_TRUE(GetCourseDB().SaveUserId("zhangsan", 1001));
  ASSERT_TRUE(GetCourseDB().SaveUser("zhangsan", 0, ""));
  const size_t failures = CountOf(LogText(), "Error : Load page failed.");
  QTest::mouseClick(Notice()->RetryButton(), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&] { return CountOf(LogText(), "Error : Load page failed.") > failures; }, seconds(30)));
  test::Pump(std::chrono::milliseconds(100));
  EXPECT_EQ(Notice()->CurrentKind(), CBrowserNotice::Kind::LoadFailed);
  EXPECT_FALSE(Notice()->SecondButton()->isVisible());

  test::DemoSchoolProcess back(ORIN_DEMO_SCHOOL_EXE, folders_->root() + "demo-back/",
                               {"--http-port", std::to_string(port)});
  ASSERT_TRUE(back.Started()) << back.Error();
  QTest::mouseClick(Notice()->RetryButton(), Qt::LeftButton);
  EXPECT_TRUE(test::WaitFor([&] { return Control("logoutbtn")->IsVisible(); }, seconds(30)));
  EXPECT_EQ(GetContext().UserName(), "zhangsan");
  EXPECT_TRUE(test::WaitFor([&] { return Notice()->CurrentKind() == CBrowserNotice::Kind::None; }, seconds(30)));

  window_->Close(1);
  test::WaitFor([&] { return window_.isNull(); });
  WriteIniFor(school_->HttpPort(), school_->SitePort());
}

// The caption: a double-click maximises the window and another restores it.
TEST_F(MainWndTest, DoubleClickOnTheCaptionMaximisesAndRestores) {
  OpenWindow();
  ASSERT_FALSE(window_->isMaximized());
  QTest::mouseDClick(Control("title"), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&] { return window_->isMaximized(); }));
  EXPECT_TRUE(Control("restorebtn")->IsVisible());
  EXPECT_FALSE(Control("maxbtn")->IsVisible());
  QTest::mouseDClick(Control("title"), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&] { return !window_->isMaximized(); }));
  EXPECT_TRUE(Control("maxbtn")->IsVisible());
}

TEST_F(MainWndTest, PushedOutAccountIsSignedOutWithTheBox) {
  // The stored password is the text the sign-in request carried (a browser percent-encodes it).
  ASSERT_TRUE(GetCourseDB().SaveUser("lisi", 1, "p%40ss%20word%261"));
  OpenWindow();
  ASSERT_TRUE(test::WaitFor([&] { return Control("logoutbtn")->IsVisible(); }, seconds(30)));
  ASSERT_EQ(GetContext().UserName(), "lisi");
  test::HttpGet(school_->Url("/_demo/user?username=lisi&state=out"));
  window_->Handler()->LoadPage("http://127.0.0.1:" + std::to_string(school_->HttpPort()) +
                               "/account/myCourseRedirect/toCourse?poll=1");
  ASSERT_TRUE(test::WaitFor([&] { return !GetContext().IsSignedIn(); }, seconds(30)));
  ASSERT_FALSE(prompt_.calls().empty());
  EXPECT_EQ(prompt_.calls().back().text, "账号已被踢出");
  EXPECT_EQ(prompt_.calls().back().caption, "确定");
  EXPECT_EQ(prompt_.calls().back().style, MB_ICONWARNING);
  EXPECT_FALSE(Control("logoutbtn")->IsVisible());
}

// The whole program: start-up, SIGTERM closing the window the normal way, shutdown's last line.
TEST(OrinPlayerProgram, TerminationSignalClosesTheWindowAndTheLogEndsWithCefExited) {
  test::TempFolders folders;
  const std::string exe = ORIN_PLAYER_EXE;
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
                                  "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu "
                                  "--disable-background-networking --disable-component-update --disable-sync "
                                  "--no-first-run",
                                  "ORINPLAYER_PROGRAM_DIR=" + folders.program(),
                                  "ORINPLAYER_DATA_DIR=" + folders.data()};
  std::vector<char*> envp;
  for (std::string& item : env) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::string arg0 = exe;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  const std::string logPath = folders.data() + "Log/log.txt";
  // The browser exists once its profile folder does; give the page a moment to start.
  const auto until = std::chrono::steady_clock::now() + seconds(60);
  while (!std::filesystem::exists(folders.data() + "Browser") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(seconds(2));
  kill(pid, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the client did not end after SIGTERM";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = test::ReadFile(logPath);
  EXPECT_EQ(log.rfind("\r\n\r\n\r\n~~~~~Running~~~~~"), log.find("\r\n\r\n\r\n~~~~~Running~~~~~"));
  EXPECT_NE(log.find("Infor : signal 15, closing the main window"), std::string::npos);
  const size_t destructor = log.find("Info : CMainWnd destructor finished");
  ASSERT_NE(destructor, std::string::npos);
  const std::string lastLine = "Infor : CEF exited\r\n";
  ASSERT_GE(log.size(), lastLine.size());
  EXPECT_EQ(log.substr(log.size() - lastLine.size()), lastLine);
  EXPECT_LT(destructor, log.size() - lastLine.size());
}

}  // namespace
}  // namespace orin
