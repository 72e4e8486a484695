// The whole client against the demo school, as a learner uses it: the main window signs the
// remembered account in, a play link on the school's course page opens the play window, the
// player page plays, seeks, pauses and turns pages through the media server, the course list
// beside it switches the file, closing reports the viewing and the school receives it; a command
// line's file plays at its second; a file complete in the cache plays while the school is down,
// also from the downloaded courses that a new start offers when it cannot reach the school.
#include <gtest/gtest.h>
#include <json/json.h>

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "app/app_context.h"
#include "browser/browser_notice.h"
#include "browser/browser_view.h"
#include "browser/cef_client_app.h"
#include "browser/cef_client_handler.h"
#include "browser/logic/play_request.h"
#include "common/log.h"
#include "mediaserver/local_server_mgr.h"
#include "platform/folders.h"
#include "platform/window_messages.h"
#include "services/app_services.h"
#include "storage/course_db.h"
#include "support/demo_school_process.h"
#include "support/gui_app.h"
#include "support/http_get.h"
#include "support/scripted_prompt.h"
#include "support/temp_folders.h"
#include "ui/course_list_view.h"
#include "ui/download_list_view.h"
#include "ui/flash_wnd.h"
#include "ui/main_wnd.h"
#include "ui/paint_manager_ui.h"
#include "ui/play_wnd.h"
#include "ui/playback_routes.h"
#include "ui/tab_layout_ui.h"
#include "ui/web_player_ui.h"

namespace orin {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUser = "zhangsan";
constexpr const char* kPassword = "123456";

// Distinct colours (to 4 bits a channel) in a rectangle: a blank area has one or two.
size_t ColourCount(const QImage& image, QRect area) {
  std::set<unsigned> colours;
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); y += 2) {
    for (int x = area.left(); x <= area.right(); x += 2) {
      const QRgb pixel = image.pixel(x, y);
      colours.insert(((qRed(pixel) >> 4) << 8) | ((qGreen(pixel) >> 4) << 4) | (qBlue(pixel) >> 4));
    }
  }
  return colours.size();
}

class PlayEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::GuiApp();
    CefClientApp::PrepareProcess();  // sound without a click, as the client's start-up sets
    folders_ = new test::TempFolders;
    school_ = StartSchool(folders_->root() + "demo/");
    ASSERT_TRUE(school_->Started()) << school_->Error();
    CPaintManagerUI::SetInstancePath(ProgramFolder());
    ASSERT_TRUE(CefClientApp::Initialize());
  }
  static void TearDownTestSuite() {
    CefClientApp::Shutdown();
    delete school_;
    delete folders_;
  }
  static test::DemoSchoolProcess* StartSchool(const std::string& data) {
    return new test::DemoSchoolProcess(ORIN_DEMO_SCHOOL_EXE, data, {"--media", ORIN_DEMO_MEDIA_DIR});
  }
  // The client's configuration for a demo school on these ports.
  static void WriteIniFor(const test::DemoSchoolProcess& school) { folders_->WriteIni(school.ClientIni()); }

  void SetUp() override { StartClientFor(*school_); }
  // The school the client was started for.
  test::DemoSchoolProcess& School() { return *school_for_client_; }

  void TearDown() override {
    CloseWindow();
    services_.reset();
  }

  // A fresh start of the client against `school`: its database gone, the remembered account
  // stored with remember-me, the browser's cookies forgotten.
  void StartClientFor(test::DemoSchoolProcess& school) {
    CloseWindow();
    school_for_client_ = &school;
    services_.reset();
    WriteIniFor(school);
    std::filesystem::remove_all(DataFolder() + "DB");
    std::filesystem::remove_all(DataFolder() + "OPlayerCourses");
    services_.emplace();
    ASSERT_EQ(test::HttpGet(school.Url("/_demo/reset")).status, 200);
    ASSERT_TRUE(GetCourseDB().SaveUser(kUser, 1, kPassword));
    DeleteAllCookies();
    test::Pump(200ms);
  }

  // Opens the main window; the remembered account signs in by itself.
  void OpenSignedIn() {
    window_ = new CMainWnd(*services_);
    ASSERT_TRUE(window_->Create(nullptr, CMainWnd::kWindowName, WindowImplBase::Kind::Frame));
    window_->ShowWindow(true);
    ASSERT_TRUE(test::WaitFor([&] { return GetContext().IsSignedIn() && window_->MediaServer(); }, 30s));
    ASSERT_EQ(GetContext().UserName(), kUser);
  }

  void CloseWindow() {
    if (!window_) return;
    window_->Close(1);
    test::WaitFor([&] { return window_.isNull(); }, 30s);
  }

  // The school's course page in the client's browser; true once its play links are there.
  bool OpenCoursePage() {
    window_->Handler()->LoadPage(School().Url("/kecheng"));
    return test::WaitFor([&] { return BrowserJs("!!document.querySelector('a.play')") == "true"; }, 30s);
  }
  // Clicks the play link with this address on the course page, as the learner does.
  bool ClickPlayLink(const std::string& href) {
    return BrowserJs(QString::fromStdString("(() => { const a = document.querySelector('a[href=\"" + href +
                                            "\"]'); if (!a) return false; a.click(); return true; })()")) == "true";
  }

  QString BrowserJs(const QString& script) { return RunJs(window_->Handler()->Browser()->page(), script); }

  static QString RunJs(QWebEnginePage* page, const QString& script) {
    auto result = std::make_shared<std::optional<QString>>();
    page->runJavaScript(script, [result](const QVariant& value) { *result = value.toString(); });
    test::WaitFor([&] { return result->has_value(); }, 10s);
    return result->value_or(QString());
  }

  CPlayWnd* PlayWindow() { return qobject_cast<CPlayWnd*>(WindowImplBase::FromHandle(FindWindow(kPlayWndClass))); }
  CWebPlayerUI* Player() {
    CPlayWnd* play = PlayWindow();
    return play && play->FlashWindow() ? play->FlashWindow()->Player() : nullptr;
  }
  // A script in the player page; "" without one.
  std::string PlayerJs(const std::string& script) {
    CWebPlayerUI* player = Player();
    if (!player || !player->View()) return "";
    return RunJs(player->View()->page(), QString::fromStdString("String(" + script + ")")).toStdString();
  }
  double PlayerNumber(const std::string& script) { return std::atof(PlayerJs(script).c_str()); }
  bool WaitPlayer(const std::string& script, std::chrono::milliseconds limit = 30s) {
    return test::WaitFor([&] { return PlayerJs("Boolean(" + script + ")") == "true"; }, limit);
  }
  std::string PlayerAddress() { return Player() ? Player()->CurrentAddress().toStdString() : ""; }
  // The player page of file `fileId` is loaded and has set itself up.
  bool WaitForPageOf(int fileId, const std::string& page = "QuillonVideoPlayer.html") {
    const std::string file = "fileId=" + std::to_string(fileId) + "&";
    return test::WaitFor(
        [&] {
          const std::string address = PlayerAddress();
          return address.find(page) != std::string::npos && address.find(file) != std::string::npos &&
                 PlayerJs("typeof window.orinPlayer") == "object";
        },
        30s);
  }
  double CurrentTime() { return PlayerNumber("orinPlayer.player.video.currentTime"); }
  std::string PlayerError() { return PlayerJs("JSON.stringify(orinPlayer.player.error)"); }

  // The player area as drawn, kept under `name` in the screenshot folder.
  QImage GrabPlayer(const std::string& name) {
    test::Pump(150ms);
    QImage image = Player()->View()->grab().toImage();
    std::filesystem::create_directories(ORIN_SCREENSHOT_DIR);
    image.save(QString::fromStdString(std::string(ORIN_SCREENSHOT_DIR) + name + ".png"));
    return image;
  }

  // The study time of the first learning-progress report for `fileId` (and `uuid`, when given)
  // that `school` accepted in this run; -1 without one.
  static int ReceivedStudyTime(const test::DemoSchoolProcess& school, int fileId, const std::string& uuid = "") {
    Json::Value received;
    if (!Json::Reader().parse(test::HttpGet(school.Url("/_demo/progress")).body, received) || !received.isArray()) {
      return -1;
    }
    for (const Json::Value& request : received) {
      if (!request["accepted"].asBool() || request["fromEarlierRun"].asBool()) continue;
      for (const Json::Value& report : request["reports"]) {
        if (report["id"].asInt() == fileId && (uuid.empty() || report["uuid"].asString() == uuid)) {
          return report["studyTime"].asInt();
        }
      }
    }
    return -1;
  }
  // The end of the client's log, for a failure's message.
  static std::string LogTail() {
    const std::string log = test::ReadFile(DataFolder() + "Log/log.txt");
    return log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  }
  std::string ProgressLog(const test::DemoSchoolProcess& school) {
    return test::HttpGet(school.Url("/_demo/progress")).body;
  }

  // The learner's viewings waiting for upload, read into `outbox`; true when there are `count`.
  static bool OutboxHolds(size_t count, std::vector<LearnProgressRecord>& outbox) {
    outbox.clear();
    return GetCourseDB().GetLearnProgresses(kUser, outbox) && outbox.size() == count;
  }

  DownloadRecord Row(int courseId, int fileId) {
    DownloadRecord row;
    GetCourseDB().QueryDownload(kUser, courseId, fileId, row);
    return row;
  }

  static test::TempFolders* folders_;
  static test::DemoSchoolProcess* school_;
  test::DemoSchoolProcess* school_for_client_ = nullptr;
  std::optional<CAppServices> services_;
  QPointer<CMainWnd> window_;
  test::ScriptedPrompt prompt_;
};

test::TempFolders* PlayEndToEnd::folders_ = nullptr;
test::DemoSchoolProcess* PlayEndToEnd::school_ = nullptr;

TEST_F(PlayEndToEnd, APlayLinkPlaysTheVideoWhichSeeksPausesSwitchesAndReportsItsViewing) {
  // The file's own download is slowed, so a seek far ahead goes where nothing is loaded yet.
  ASSERT_EQ(test::HttpGet(School().Url("/_demo/fault?mode=rate&rate=200000&match=lesson-a&count=1")).status, 200);
  OpenSignedIn();
  ASSERT_TRUE(OpenCoursePage());
  ASSERT_TRUE(ClickPlayLink("/viewer.do?courseId=101&currentPlaying=11"));

  // The play window opens with the course and the file, and the video plays.
  ASSERT_TRUE(test::WaitFor([&] { return PlayWindow() != nullptr; }, 30s)) << LogTail();
  ASSERT_TRUE(WaitForPageOf(11)) << PlayerAddress();
  EXPECT_NE(PlayerAddress().find("http://127.0.0.1:" + std::to_string(window_->MediaServer()->GetPort()) +
                                 "/Flash/QuillonVideoPlayer.html?"),
            std::string::npos);
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.currentTime > 0")) << PlayerError();
  const double first = CurrentTime();
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.currentTime >= " + std::to_string(first + 2.0))) << PlayerError();
  CPlayWnd* play = PlayWindow();
  EXPECT_TRUE(play->isVisible());
  EXPECT_EQ(play->PaintManager().FindControl("coursename")->GetText(),
            "正在播放 : Python 入门——“零”基础 \"Hello, world\"");
  EXPECT_TRUE(play->CourseList()->FindElement(101, 11)->IsPlaying());
  EXPECT_EQ(GetContext().GetPlayingFile().fileId, 11);
  EXPECT_FALSE(GetContext().GetLearnProgress().uuid.empty());
  EXPECT_GE(Row(101, 11).dstate, 1);  // the file downloads while it plays
  EXPECT_GT(ColourCount(GrabPlayer("e2e-video-playing"), QRect(0, 0, 640, 300)), 20u) << "a blank video area";

  // A seek to 80 % asks the media server from that byte on and plays on there.
  const double duration = PlayerNumber("orinPlayer.player.video.duration");
  ASSERT_GT(duration, 19.0);
  const int before = static_cast<int>(PlayerNumber("orinPlayer.player.requestLog.length"));
  PlayerJs("orinPlayer.player.seek(" + std::to_string(duration * 0.8) + ")");
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.currentTime >= " + std::to_string(duration * 0.8 + 0.5)))
      << PlayerError() << " at " << CurrentTime();
  EXPECT_FALSE(PlayerJs("orinPlayer.player.video.ended") == "true");
  const std::string seekRequest = PlayerJs("orinPlayer.player.requestLog[" + std::to_string(before) + "]");
  const size_t start = seekRequest.find("&start=");
  ASSERT_NE(start, std::string::npos) << seekRequest;
  EXPECT_GT(std::atoll(seekRequest.c_str() + start + 7), 1000000) << seekRequest;

  // Space in the play window pauses.
  play->activateWindow();
  QTest::keyClick(play->CourseList(), Qt::Key_Space);
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.paused", 5s));
  const double pausedAt = CurrentTime();
  test::Pump(600ms);
  EXPECT_NEAR(CurrentTime(), pausedAt, 0.05);
  QTest::keyClick(play->CourseList(), Qt::Key_Space);
  ASSERT_TRUE(WaitPlayer("!orinPlayer.player.video.paused", 5s));

  // Another file in the course list: the window stays, the playing mark moves, its page plays,
  // and the first file's viewing was reported.
  CQLListElementUI* other = play->CourseList()->FindElement(101, 26);
  ASSERT_NE(other, nullptr);
  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(100, 24));
  ASSERT_TRUE(WaitForPageOf(26)) << PlayerAddress();
  EXPECT_EQ(PlayWindow(), play);
  EXPECT_TRUE(play->CourseList()->FindElement(101, 26)->IsPlaying());
  EXPECT_FALSE(play->CourseList()->FindElement(101, 11)->IsPlaying());
  EXPECT_EQ(GetContext().GetPlayingFile().fileId, 26);
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.currentTime > 1.5")) << PlayerError();
  EXPECT_TRUE(test::WaitFor([&] { return ReceivedStudyTime(School(), 11) >= 3; }, 20s)) << ProgressLog(School());

  // Closing the play window ends the viewing: "end" is reported and the school receives it.
  QTest::mouseClick(play->PaintManager().FindControl("closebtn"), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&] { return PlayWindow() == nullptr; }, 10s));
  EXPECT_TRUE(test::WaitFor([&] { return ReceivedStudyTime(School(), 26) >= 1; }, 20s)) << ProgressLog(School());
  EXPECT_EQ(GetContext().GetPlayingFile().fileId, -1);
  EXPECT_TRUE(prompt_.calls().empty()) << prompt_.calls()[0].text;
}

TEST_F(PlayEndToEnd, DocumentsAndThreeScreenLessonsFromTheirPlayLinks) {
  OpenSignedIn();
  ASSERT_TRUE(OpenCoursePage());

  // A document: its first page renders on the Ruffle stage and the right key turns it.
  ASSERT_TRUE(ClickPlayLink("/viewer.do?courseId=101&currentPlaying=14"));
  ASSERT_TRUE(test::WaitFor([&] { return PlayWindow() != nullptr; }, 30s)) << LogTail();
  ASSERT_TRUE(WaitForPageOf(14, "DocumentPlayer.html")) << PlayerAddress();
  ASSERT_TRUE(WaitPlayer("orinPlayer.view.shownPage === 1")) << PlayerJs("JSON.stringify(orinPlayer.view.error)");
  ASSERT_TRUE(test::WaitFor([&] { return ColourCount(GrabPlayer("e2e-document"), QRect(60, 60, 520, 240)) > 3; }, 15s))
      << "the document page stays blank";
  PlayWindow()->activateWindow();
  QTest::keyClick(PlayWindow()->CourseList(), Qt::Key_Right);
  ASSERT_TRUE(WaitPlayer("orinPlayer.view.shownPage === 2", 20s));
  // The page is where the learner left the document.
  ResumePointRecord point;
  EXPECT_TRUE(
      test::WaitFor([&] { return GetCourseDB().GetResumePoint(kUser, 101, 14, point) && point.page == 2; }, 10s));

  // A three-screen lesson (the link on the same page): the cue at 3 s turns its document.
  ASSERT_TRUE(ClickPlayLink("/viewer.do?courseId=101&currentPlaying=15"));
  ASSERT_TRUE(WaitForPageOf(15, "threeScreens.html")) << PlayerAddress();
  ASSERT_TRUE(WaitPlayer("orinPlayer.view.shownPage === 1"));
  ASSERT_TRUE(WaitPlayer("orinPlayer.view.shownPage === 2", 20s)) << CurrentTime();
  EXPECT_GE(CurrentTime(), 3.0);
  EXPECT_TRUE(PlayWindow()->CourseList()->FindElement(101, 15)->IsPlaying());

  // The class course's "start learning" link (file 0) plays the first file of its first course.
  ASSERT_TRUE(ClickPlayLink("/viewer.do?courseId=301&currentPlaying=0"));
  ASSERT_TRUE(WaitForPageOf(51)) << PlayerAddress();
  EXPECT_EQ(GetContext().GetPlayingFile().courseId, 501);
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.currentTime > 0.5")) << PlayerError();
  EXPECT_TRUE(prompt_.calls().empty()) << prompt_.calls()[0].text;
}

// Without the player pages the main window learns it from the Flash window: it shows the install
// hint and from then on every play shows it instead of asking the school.
TEST_F(PlayEndToEnd, AMissingPlayerIsHintedAtAndStopsEveryPlay) {
  OpenSignedIn();
  ASSERT_TRUE(window_->Flags() & CMainWnd::kFlashPresent);
  PostMessage(window_->GetHWND(), UM_FLASH_MISSING, 1, 1);
  ASSERT_TRUE(test::WaitFor([&] { return prompt_.calls().size() == 1; }, 10s));
  EXPECT_EQ(prompt_.calls()[0].caption, "未安装Flash");
  EXPECT_EQ(prompt_.calls()[0].style, static_cast<uint32_t>(MB_ICONWARNING));
  EXPECT_FALSE(window_->Flags() & CMainWnd::kFlashPresent);

  test::HttpGet(School().Url("/_demo/requests?clear=1"));
  EXPECT_FALSE(window_->PlayCourseFile(101, 11, false));
  ASSERT_EQ(prompt_.calls().size(), 2u);
  EXPECT_EQ(prompt_.calls()[1].text, prompt_.calls()[0].text);
  const std::string requests = test::HttpGet(School().Url("/_demo/requests")).body;
  EXPECT_EQ(requests.find("action=statistic"), std::string::npos) << requests;
  EXPECT_NE(PlayWindow(), nullptr);  // the play window stays open
}

// The command line's file plays once the account is signed in, at the command's second; played
// again, it resumes where the learner left it.
TEST_F(PlayEndToEnd, TheCommandLinesFilePlaysAtItsSecondAndAgainWhereTheLearnerLeftIt) {
  ASSERT_EQ(GetContext().ParseCommand("courseId=101&username=zhangsan&id=12&lastTime=3&lastPage=-1&type=oc"), 0);
  OpenSignedIn();
  ASSERT_TRUE(test::WaitFor([&] { return PlayWindow() != nullptr; }, 30s)) << LogTail();
  ASSERT_TRUE(WaitForPageOf(12)) << PlayerAddress();
  EXPECT_NE(PlayerAddress().find("&start=3&"), std::string::npos) << PlayerAddress();
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.currentTime >= 4")) << PlayerError();
  EXPECT_FALSE(GetContext().PendingCommand().present);
  PlayerJs("orinPlayer.player.pause()");
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.paused", 5s));
  const int left = static_cast<int>(CurrentTime());
  ResumePointRecord point;
  ASSERT_TRUE(
      test::WaitFor([&] { return GetCourseDB().GetResumePoint(kUser, 101, 12, point) && point.second == left; }, 10s));

  QTest::mouseClick(PlayWindow()->PaintManager().FindControl("closebtn"), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&] { return PlayWindow() == nullptr; }, 10s));
  PostMessage(window_->GetHWND(), UM_PLAY_FROM_WEB, 0, 0, std::make_unique<PlayRequest>(101, 12, false));
  ASSERT_TRUE(test::WaitFor([&] { return PlayWindow() != nullptr; }, 30s)) << LogTail();
  ASSERT_TRUE(WaitForPageOf(12)) << PlayerAddress();
  EXPECT_NE(PlayerAddress().find("&start=" + std::to_string(left) + "&"), std::string::npos) << PlayerAddress();
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.currentTime >= " + std::to_string(left + 0.5))) << PlayerError();
}

// The command line's download: after the sign-in the course's files start while slots are free
// and wait otherwise; the engine's notices complete them and start the waiting one.
TEST_F(PlayEndToEnd, TheCommandLinesDownloadFetchesTheCoursesFilesTwoAtATime) {
  ASSERT_EQ(GetContext().ParseCommand("courseId=102&username=zhangsan&id=0&lastTime=0&lastPage=0&type=oc&"
                                      "action=download"),
            0);
  OpenSignedIn();
  ASSERT_TRUE(test::WaitFor([&] { return Row(102, 33).dstate != 0; }, 30s)) << LogTail();
  EXPECT_EQ(GetContext().GetDownloadOptions().downloadnum, 2);
  EXPECT_FALSE(GetContext().PendingCommand().present);
  // The download page is shown and lists the course's files.
  auto* pages = window_->PaintManager().FindControlAs<CTabLayoutUI>("Page");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->GetCurSel(), 1);
  auto* list = window_->PaintManager().FindControlAs<CDownloadListView>("downloadlist");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(test::WaitFor([&] { return list->HasElement(102, 31) && list->HasElement(102, 33); }, 20s));
  ASSERT_TRUE(test::WaitFor(
      [&] { return Row(102, 31).dstate == 4 && Row(102, 32).dstate == 4 && Row(102, 33).dstate == 4; }, 90s))
      << Row(102, 31).dstate << Row(102, 32).dstate << Row(102, 33).dstate << LogTail();
  for (int fileId : {31, 32, 33}) {
    SCOPED_TRACE(fileId);
    const DownloadRecord row = Row(102, fileId);
    EXPECT_EQ(row.progress, 100);
    EXPECT_TRUE(std::filesystem::is_regular_file(row.filepath)) << row.filepath;
  }
  EXPECT_EQ(PlayWindow(), nullptr);
}

// A file complete in the cache plays while the school cannot be reached at all, from the links
// kept when it was downloaded; its viewing waits in the outbox and reaches the school once it is
// back.
TEST_F(PlayEndToEnd, AFileCompleteInTheCachePlaysWhileTheSchoolIsDown) {
  // A school of its own, which this test stops and starts again.
  std::unique_ptr<test::DemoSchoolProcess> own(StartSchool(""));
  ASSERT_TRUE(own->Started()) << own->Error();
  StartClientFor(*own);
  OpenSignedIn();
  PostMessage(window_->GetHWND(), UM_PLAY_FROM_WEB, 0, 0, std::make_unique<PlayRequest>(101, 11, false));
  ASSERT_TRUE(test::WaitFor([&] { return PlayWindow() != nullptr; }, 30s)) << LogTail();
  ASSERT_TRUE(WaitForPageOf(11)) << PlayerAddress();
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.currentTime >= 1.5")) << PlayerError();  // a viewing to report
  ASSERT_TRUE(test::WaitFor([&] { return Row(101, 11).dstate == 4; }, 60s)) << "the download did not complete";
  QTest::mouseClick(PlayWindow()->PaintManager().FindControl("closebtn"), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&] { return PlayWindow() == nullptr; }, 10s));

  std::vector<LearnProgressRecord> outbox;
  ASSERT_TRUE(test::WaitFor([&] { return ReceivedStudyTime(*own, 11) >= 0 && OutboxHolds(0, outbox); }, 20s))
      << "the first viewing was not delivered: " << outbox.size() << " waiting\n"
      << ProgressLog(*own) << LogTail();

  // The school goes away: nothing answers on its ports any more.
  const int httpPort = own->HttpPort(), sitePort = own->SitePort();
  const std::vector<int> centres = own->CentrePorts();
  const std::string data = own->DataFolder();
  ASSERT_NE(own->Stop(SIGTERM, 10000), -1);
  PostMessage(window_->GetHWND(), UM_PLAY_FROM_WEB, 0, 0, std::make_unique<PlayRequest>(101, 11, false));
  ASSERT_TRUE(test::WaitFor([&] { return PlayWindow() != nullptr; }, 30s)) << LogTail();
  ASSERT_TRUE(WaitForPageOf(11)) << PlayerAddress();
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.currentTime >= 2.5")) << PlayerError();
  EXPECT_TRUE(prompt_.calls().empty()) << prompt_.calls()[0].text;
  EXPECT_EQ(Row(101, 11).dstate, 4);
  const std::string uuid = GetContext().GetLearnProgress().uuid;
  ASSERT_FALSE(uuid.empty());
  QTest::mouseClick(PlayWindow()->PaintManager().FindControl("closebtn"), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&] { return PlayWindow() == nullptr; }, 10s));
  ASSERT_TRUE(test::WaitFor([&] { return OutboxHolds(1, outbox); }, 10s));
  EXPECT_EQ(outbox[0].uuid, uuid);
  EXPECT_GE(outbox[0].time, 1);  // seconds watched (it resumed where the first viewing left it)

  // A new start while the school is still down: nobody signs in, and the failure notice leads the
  // remembered learner to their downloaded courses, whose complete file plays from its row.
  CloseWindow();
  services_.reset();
  services_.emplace();
  window_ = new CMainWnd(*services_);
  ASSERT_TRUE(window_->Create(nullptr, CMainWnd::kWindowName, WindowImplBase::Kind::Frame));
  window_->ShowWindow(true);
  CBrowserNotice* notice = nullptr;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        CBrowserView* browser = window_->Handler() ? window_->Handler()->Browser() : nullptr;
        notice = browser ? browser->Notice() : nullptr;
        return notice && notice->CurrentKind() == CBrowserNotice::Kind::LoadFailed &&
               notice->SecondButton()->isVisible();
      },
      30s))
      << LogTail();
  EXPECT_EQ(notice->SecondButton()->text(), QStringLiteral("已下载的课程"));
  window_->resize(1100, 720);
  test::Pump(300ms);
  window_->grab().toImage().save(
      QString::fromStdString(std::string(ORIN_SCREENSHOT_DIR) + "e2e-school-unreachable.png"));
  QTest::mouseClick(notice->SecondButton(), Qt::LeftButton);
  auto* list = window_->PaintManager().FindControlAs<CDownloadListView>("downloadlist");
  ASSERT_TRUE(test::WaitFor([&] { return list->Element(101, 11) != nullptr; }, 10s));
  EXPECT_EQ(window_->PaintManager().FindControlAs<CTabLayoutUI>("Page")->GetCurSel(), 1);
  EXPECT_EQ(list->Element(101, 11)->StatusText(), "100%");
  test::Pump(300ms);
  window_->grab().toImage().save(
      QString::fromStdString(std::string(ORIN_SCREENSHOT_DIR) + "e2e-offline-downloads.png"));
  EXPECT_FALSE(GetContext().IsSignedIn());
  EXPECT_FALSE(window_->PaintManager().FindControl("logoutbtn")->IsVisible());
  CDownloadListElementUI* row = list->Element(101, 11);
  QTest::mouseClick(row, Qt::LeftButton, {}, row->NameRect().center());
  ASSERT_TRUE(WaitForPageOf(11)) << PlayerAddress() << LogTail();
  // It resumes where the last viewing left it: a second of play beyond that point.
  ResumePointRecord left;
  ASSERT_TRUE(GetCourseDB().GetResumePoint(kUser, 101, 11, left));
  ASSERT_TRUE(WaitPlayer("orinPlayer.player.video.currentTime >= " + std::to_string(left.second + 1.0)))
      << PlayerError();
  EXPECT_TRUE(prompt_.calls().empty()) << prompt_.calls()[0].text;
  QTest::mouseClick(PlayWindow()->PaintManager().FindControl("closebtn"), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&] { return PlayWindow() == nullptr; }, 10s));
  ASSERT_TRUE(test::WaitFor([&] { return OutboxHolds(2, outbox); }, 10s)) << outbox.size() << " waiting\n" << LogTail();

  // Back on the same ports: the next upload delivers the report and empties the outbox.
  std::vector<std::string> arguments = {
      "--http-port", std::to_string(httpPort), "--site-port", std::to_string(sitePort), "--udp-port", "0",
      "--dc-ports"};
  std::string centreList;
  for (int port : centres) centreList += (centreList.empty() ? "" : ",") + std::to_string(port);
  arguments.insert(arguments.end(), {centreList, "--data", data, "--media", ORIN_DEMO_MEDIA_DIR});
  test::DemoSchoolProcess back = test::DemoSchoolProcess::WithArguments(ORIN_DEMO_SCHOOL_EXE, arguments);
  ASSERT_TRUE(back.Started()) << back.Error();
  window_->Playback().StartProgressUpload();
  EXPECT_TRUE(test::WaitFor([&] { return ReceivedStudyTime(back, 11, uuid) >= 1; }, 20s)) << ProgressLog(back);
  EXPECT_TRUE(test::WaitFor([&] { return OutboxHolds(0, outbox); }, 10s));
  CloseWindow();
}

}  // namespace
}  // namespace orin
