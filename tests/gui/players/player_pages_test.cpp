// The player pages of the "Flash" folder in the real QtWebEngine, served by the real media server
// whose download engine fetches from the demo school: videos play, seek (also into what is not
// downloaded yet) and cross the 50 MiB a connection carries; documents render and turn; a
// three-screen lesson follows its cues; the keys and the window's page functions work; failures
// show a message; the play status reaches the learning-progress tracker.
#include <QTest>
#include <set>

#include "gui/players/player_fixture.h"

namespace orin {
namespace {

using namespace std::chrono_literals;
using test::MediaServerRig;
using test::MovieLinks;
using test::PlayerView;

constexpr const char* kUuid = "1797095780000042";
constexpr int64_t kConnectionCap = 52428800;

class PlayerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    test::GuiApp();
    // Before the first web view: sound may start without a click, as the client's start-up sets.
    std::string flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            QByteArray::fromStdString(flags + " --autoplay-policy=no-user-gesture-required"));
    demoData_ = std::make_unique<test::TempFolders>();
    demo = std::make_unique<test::DemoSchoolProcess>(ORIN_DEMO_SCHOOL_EXE, demoData_->root() + "demo-data/",
                                                     std::vector<std::string>{"--media", ORIN_DEMO_MEDIA_DIR});
  }
  void TearDown() override {
    demo.reset();
    demoData_.reset();
  }
  static inline std::unique_ptr<test::DemoSchoolProcess> demo;

 private:
  std::unique_ptr<test::TempFolders> demoData_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// Distinct colours (to 4 bits a channel) in a rectangle: a blank area has one or two.
size_t ColourCount(const QImage& image, QRect area) {
  std::set<unsigned> colours;
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); y += 2) {
    for (int x = area.left(); x <= area.right(); x += 2) {
      QRgb pixel = image.pixel(x, y);
      colours.insert(((qRed(pixel) >> 4) << 8) | ((qGreen(pixel) >> 4) << 4) | (qBlue(pixel) >> 4));
    }
  }
  return colours.size();
}

// Share of pixels in `area` that are clearly not `background`: the drawn part of a page.
double DrawnShare(const QImage& image, QRect area, QColor background) {
  area = area.intersected(image.rect());
  size_t drawn = 0, total = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2) {
    for (int x = area.left(); x <= area.right(); x += 2) {
      QRgb p = image.pixel(x, y);
      int difference = std::abs(qRed(p) - background.red()) + std::abs(qGreen(p) - background.green()) +
                       std::abs(qBlue(p) - background.blue());
      drawn += difference > 60 ? 1 : 0;
      ++total;
    }
  }
  return total == 0 ? 0 : static_cast<double>(drawn) / static_cast<double>(total);
}

// Share of pixels that differ between two images of the same size in `area`.
double ChangedShare(const QImage& a, const QImage& b, QRect area) {
  area = area.intersected(a.rect()).intersected(b.rect());
  size_t changed = 0, total = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2) {
    for (int x = area.left(); x <= area.right(); x += 2) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      int difference = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
      changed += difference > 30 ? 1 : 0;
      ++total;
    }
  }
  return total == 0 ? 0 : static_cast<double>(changed) / static_cast<double>(total);
}

class PlayerPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Demo().Started()) << Demo().Error();
    ASSERT_TRUE(std::filesystem::exists(std::string(ORIN_DEMO_MEDIA_DIR) + "video/lesson-big.flv"))
        << "the sample media are missing: run demo/school/make_media.sh";
    ASSERT_EQ(test::HttpGet(Demo().Url("/_demo/reset")).status, 200);
    rig_ = test::StartMediaServerRig(Demo());
    ASSERT_TRUE(rig_);
    links_.root = rig_->Root();
    view_ = std::make_unique<PlayerView>();
  }
  void TearDown() override {
    view_.reset();  // the page goes before the server it talks to
    test::Pump(100ms);
    rig_.reset();
  }

  static test::DemoSchoolProcess& Demo() { return *PlayerEnvironment::demo; }
  std::string Media(const std::string& relative) const { return Demo().Url("/media/" + relative); }

  void Open(const std::string& movie) { ASSERT_TRUE(view_->Load(links_.PageUrl(movie))) << movie; }

  double CurrentTime() { return view_->Number("orinPlayer.player.video.currentTime"); }
  std::string PlayerError() { return view_->Text("JSON.stringify(orinPlayer.player.error)"); }
  // Media requests the page made, in order.
  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const QVariant& item : view_->Eval("orinPlayer.player.requestLog").toList()) {
      out.push_back(item.toString().toStdString());
    }
    return out;
  }
  bool WaitForTime(double seconds, std::chrono::milliseconds limit = 30s) {
    return view_->WaitTrue("orinPlayer.player.video.currentTime >= " + std::to_string(seconds), limit);
  }

  std::unique_ptr<MediaServerRig> rig_;
  MovieLinks links_;
  std::unique_ptr<PlayerView> view_;
};

TEST_F(PlayerPages, AVideoPlaysShowsItsPictureAndReportsItsStatus) {
  GetContext().StartTracking(101, 11, "oc", kUuid);
  Open(links_.Video(Media("video/lesson-a.flv"), 101, 11, 1, 0));
  ASSERT_TRUE(view_->WaitTrue("window.orinPlayer && orinPlayer.player.video.currentTime > 0")) << PlayerError();
  const double first = CurrentTime();
  ASSERT_TRUE(WaitForTime(first + 2.0)) << PlayerError();

  // Every request has both ends of the range, the first from 0, and names the file as the
  // template gave it.
  std::vector<std::string> requests = Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0], links_.root + "lesson-a.flv?fileType=1&courseId=101&fileId=11&downloadUrl=" +
                             Media("video/lesson-a.flv") + "&start=0&end=0");

  // The picture is there: the video area is not one flat colour.
  QImage frame = view_->Grab("video-playing");
  EXPECT_GT(ColourCount(frame, QRect(0, 0, 960, 440)), 20u);
  EXPECT_EQ(view_->Text("orinPlayer.player.spinner.hidden"), "true");

  // "status=start" reached the tracker through the media server.
  EXPECT_TRUE(test::WaitFor([] { return GetContext().GetLearnProgress().time == 0; }, 5s));
  EXPECT_NE(GetContext().GetLearnProgress().playStart, 0u);
}

TEST_F(PlayerPages, SpaceFromTheWindowAndFromTheKeyboardPausesAndPlays) {
  GetContext().StartTracking(101, 11, "oc", kUuid);
  Open(links_.Video(Media("video/lesson-a.flv"), 101, 11, 1, 0));
  ASSERT_TRUE(WaitForTime(1.0)) << PlayerError();

  // The play window forwards space as the page function.
  view_->Eval("spaceInterface()");
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.player.video.paused", 5s));
  const double pausedAt = CurrentTime();
  test::Pump(700ms);
  EXPECT_NEAR(CurrentTime(), pausedAt, 0.05);
  EXPECT_TRUE(test::WaitFor([] { return GetContext().GetLearnProgress().playStart == 0; }, 5s))
      << "status=paused did not reach the tracker";

  // A key press in the page itself.
  view_->view().setFocus();
  QWidget* target = view_->view().focusProxy() ? view_->view().focusProxy() : &view_->view();
  QTest::keyClick(target, Qt::Key_Space);
  ASSERT_TRUE(view_->WaitTrue("!orinPlayer.player.video.paused", 5s));
  ASSERT_TRUE(WaitForTime(pausedAt + 0.5, 10s));
  EXPECT_TRUE(test::WaitFor([] { return GetContext().GetLearnProgress().playStart != 0; }, 5s));

  // Right and left step by five seconds.
  const double before = CurrentTime();
  view_->Eval("windInterface()");
  EXPECT_TRUE(view_->WaitTrue("orinPlayer.player.video.currentTime >= " + std::to_string(before + 4.0), 5s));
  view_->Eval("rewindInterface()");
  EXPECT_TRUE(view_->WaitTrue("orinPlayer.player.video.currentTime < " + std::to_string(before + 3.0), 5s));

  std::vector<std::string> sent;
  for (const QVariant& item : view_->Eval("orinPlayer.reporter.sent").toList())
    sent.push_back(item.toString().toStdString());
  EXPECT_EQ(sent, (std::vector<std::string>{"status=start", "status=paused", "status=play"}));
}

TEST_F(PlayerPages, ASeekTo80PercentAsksFromThatByteAndPlaysOn) {
  // Slowed, so the seek lands where nothing has been downloaded yet.
  ASSERT_EQ(test::HttpGet(Demo().Url("/_demo/fault?mode=rate&rate=400000&match=lesson-a&count=1")).status, 200);
  Open(links_.Video(Media("video/lesson-a.flv"), 101, 11, 1, 0));
  ASSERT_TRUE(WaitForTime(0.5)) << PlayerError();
  const double duration = view_->Number("orinPlayer.player.video.duration");
  ASSERT_GT(duration, 19.0);
  const size_t before = Requests().size();
  const double target = duration * 0.8;
  view_->Eval("orinPlayer.player.seek(" + std::to_string(target) + ")");
  // It lands there (not at the end, not on an earlier keyframe) and plays on from there.
  ASSERT_TRUE(
      view_->WaitTrue("!orinPlayer.player.video.seeking && orinPlayer.player.video.currentTime > 0 && "
                      "orinPlayer.player.video.readyState >= 3",
                      20s))
      << PlayerError();
  const double landed = CurrentTime();
  EXPECT_GE(landed, target - 0.1);
  EXPECT_LT(landed, target + 1.0);
  ASSERT_TRUE(WaitForTime(landed + 1.0, 10s)) << PlayerError();
  EXPECT_FALSE(view_->Truth("orinPlayer.player.video.ended"));

  std::vector<std::string> requests = Requests();
  ASSERT_GT(requests.size(), before);
  const std::string& seekRequest = requests[before];
  size_t start = seekRequest.find("&start=");
  ASSERT_NE(start, std::string::npos);
  EXPECT_GT(std::stoll(seekRequest.substr(start + 7)), 1000000) << seekRequest;
  EXPECT_NE(seekRequest.find("&end=0"), std::string::npos) << seekRequest;
  EXPECT_EQ(PlayerError(), "null");
  view_->Grab("video-after-seek");
}

// A seek into what is not buffered yet, made while the whole file has been loaded but not all of
// it appended (the library then holds back its end of stream until the appends are done), lands
// where it was asked and plays on. It used to end the video: the held-back end of stream outlived
// the seek's flush and ended the stream with nothing of the new position in it.
TEST_F(PlayerPages, ASeekWhileTheLoadedFileIsStillBeingAppendedPlaysOn) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Open(links_.Video(Media("video/lesson-big.flv"), 101, 12, 3, 0));
    // The moment the file is loaded (the library's event on the page's player), a seek to a
    // keyframe well past what is appended.
    view_->Eval(
        "window.seekedTo = null; orinPlayer.player._player.on(mpegts.Events.LOADING_COMPLETE, () => {"
        " if (window.seekedTo !== null) return;"
        " const p = orinPlayer.player, v = p.video;"
        " const end = v.buffered.length ? v.buffered.end(v.buffered.length - 1) : 0;"
        " const target = p.keyframeTimes()"
        "   .filter((t) => t >= end + 2 && t <= v.duration - " +
        std::to_string(3 + round) +
        ").pop();"
        " window.seekedTo = target === undefined ? -1 : target;"
        " if (target !== undefined) p.seek(target); }); true");
    ASSERT_TRUE(view_->WaitTrue("window.seekedTo !== null", 30s)) << PlayerError();
    const double target = view_->Number("window.seekedTo");
    ASSERT_GT(target, 0) << "everything was appended before the load completed: nothing to seek past";
    ASSERT_TRUE(view_->WaitTrue(
        "orinPlayer.player.video.currentTime >= " + std::to_string(target + 0.5) + " || orinPlayer.player.video.ended",
        20s))
        << "stuck at " << CurrentTime();
    EXPECT_FALSE(view_->Truth("orinPlayer.player.video.ended"))
        << "ended at " << CurrentTime() << " after a seek to " << target;
    EXPECT_LT(CurrentTime(), target + 3.0);
    EXPECT_EQ(PlayerError(), "null");
  }
}

TEST_F(PlayerPages, AVideoLargerThanOneConnectionPlaysPastItsFirst50MiB) {
  Open(links_.Video(Media("video/lesson-big.flv"), 101, 12, 3, 0));
  ASSERT_TRUE(WaitForTime(0.2)) << PlayerError();
  view_->Eval("orinPlayer.player.setSpeed(2)");
  const double size =
      static_cast<double>(std::filesystem::file_size(std::string(ORIN_DEMO_MEDIA_DIR) + "video/lesson-big.flv"));
  const double duration = view_->Number("orinPlayer.player.video.duration");
  const double capTime = duration * kConnectionCap / size;
  ASSERT_LT(capTime + 1.5, duration);
  ASSERT_TRUE(WaitForTime(capTime + 1.5, 40s))
      << PlayerError() << " at " << CurrentTime() << " " << testing::PrintToString(Requests());

  // The first connection ended at the cap (after the chunk that crossed it) and the page went on
  // from where it ended, with a new connection.
  std::vector<std::string> requests = Requests();
  ASSERT_GE(requests.size(), 2u) << testing::PrintToString(requests);
  EXPECT_NE(requests[0].find("&start=0&end=0"), std::string::npos) << requests[0];
  size_t start = requests[1].find("&start=");
  ASSERT_NE(start, std::string::npos);
  const int64_t resumedFrom = std::stoll(requests[1].substr(start + 7));
  EXPECT_GE(resumedFrom, kConnectionCap);
  EXPECT_LT(resumedFrom, kConnectionCap + (1 << 20));
  EXPECT_EQ(PlayerError(), "null");
  EXPECT_GT(ColourCount(view_->Grab("video-past-50mib"), QRect(0, 0, 960, 440)), 20u);
}

TEST_F(PlayerPages, AVideoResumesAtTheGivenSecondWithTheLogoAndEnglishTexts) {
  links_.extra = "&showPlayLogo=true&playLogoPath=" + UrlEncode(Media("logo.png")) +
                 "&playLogoLocation=2&defaultIdc=&idc=" + UrlEncode("{\"list\":[]}") + "&lang=en";
  Open(links_.Video(Media("video/lesson-a.flv"), 101, 11, 1, 12));
  ASSERT_TRUE(WaitForTime(12.0)) << PlayerError();
  EXPECT_LT(view_->Number("orinPlayer.player.requestLog.length"), 4);
  EXPECT_TRUE(view_->WaitTrue("orinPlayer.player.logo.complete && orinPlayer.player.logo.naturalWidth === 96", 5s));
  // Top right.
  EXPECT_GT(view_->Number("orinPlayer.player.logo.getBoundingClientRect().left"), 480);
  EXPECT_LT(view_->Number("orinPlayer.player.logo.getBoundingClientRect().top"), 100);
  // The position is set at once; playing from it follows when the seek's data arrives.
  EXPECT_TRUE(view_->WaitTrue("orinPlayer.player.playButton.title === 'Pause'", 10s))
      << view_->Text("orinPlayer.player.playButton.title");
  view_->Grab("video-resumed-logo-en");
}

// Where the learner leaves a video is kept for the next viewing: reported while it plays, at a
// seek, a pause and when the page goes; a video watched to its end starts over next time.
TEST_F(PlayerPages, WhereTheLearnerLeavesAVideoIsKeptForTheNextViewing) {
  auto storedSecond = [] {
    ResumePointRecord point;
    return GetCourseDB().GetResumePoint("learner", 101, 26, point) ? point.second : -2;
  };
  Open(links_.Video(Media("video/lesson-b.flv"), 101, 26, 1, 0));
  ASSERT_TRUE(WaitForTime(0.5)) << PlayerError();
  view_->Eval("orinPlayer.player.seek(4.2)");
  EXPECT_TRUE(test::WaitFor([&] { return storedSecond() == 4; }, 10s)) << storedSecond();
  ASSERT_TRUE(WaitForTime(5.1)) << PlayerError();
  view_->Eval("orinPlayer.player.pause()");
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.player.video.paused", 5s));
  const int pausedAt = static_cast<int>(CurrentTime());
  EXPECT_TRUE(test::WaitFor([&] { return storedSecond() == pausedAt; }, 10s)) << storedSecond();

  // The window replaces the page (the blank movie first): the page reports where it stood.
  view_->Eval("orinPlayer.player.video.currentTime = 6.6; orinPlayer.player.play(); true");
  ASSERT_TRUE(WaitForTime(6.8)) << PlayerError();
  ASSERT_TRUE(view_->Load(links_.PageUrl("Flash\\black.swf")));
  EXPECT_TRUE(test::WaitFor([&] { return storedSecond() >= 6; }, 10s)) << storedSecond();

  // Watched to the end.
  Open(links_.Video(Media("video/lesson-b.flv"), 101, 26, 1, 7));
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.player.video.ended", 20s)) << PlayerError();
  EXPECT_TRUE(test::WaitFor([&] { return storedSecond() == 0; }, 10s)) << storedSecond();
}

TEST_F(PlayerPages, AMediaRequestThatFailsShowsAMessageWithRetry) {
  // An address that is not the service's: the media server refuses it.
  Open(links_.Video("http://127.0.0.1:9/elsewhere/video.flv", 101, 11, 1, 0));
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.player.error !== null", 20s));
  EXPECT_EQ(view_->Text("orinPlayer.player.message.hidden"), "false");
  EXPECT_NE(PlayerError().find("403"), std::string::npos) << PlayerError();
  EXPECT_EQ(view_->Text("orinPlayer.player.spinner.hidden"), "true");
  QImage shown = view_->Grab("video-error");
  EXPECT_GT(ColourCount(shown, QRect(280, 170, 400, 200)), 3u);  // the message box, not a black page

  // Retry asks again (and fails again, visibly).
  const double requests = view_->Number("orinPlayer.player.requestLog.length");
  view_->Eval("orinPlayer.player.retryButton.click()");
  EXPECT_TRUE(view_->WaitTrue("orinPlayer.player.requestLog.length > " + std::to_string(requests), 5s));
  EXPECT_TRUE(view_->WaitTrue("orinPlayer.player.error !== null", 20s));
}

TEST_F(PlayerPages, TheMediaServerGoingAwayMidVideoEndsInTheMessage) {
  ASSERT_EQ(test::HttpGet(Demo().Url("/_demo/fault?mode=rate&rate=200000&match=lesson-a&count=1")).status, 200);
  Open(links_.Video(Media("video/lesson-a.flv"), 101, 11, 1, 0));
  ASSERT_TRUE(WaitForTime(0.5)) << PlayerError();
  rig_->server->Stop();
  // A seek past what is buffered must connect again, and cannot.
  view_->Eval("orinPlayer.player.seek(orinPlayer.player.video.duration * 0.9)");
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.player.error !== null", 30s));
  EXPECT_EQ(view_->Text("orinPlayer.player.message.hidden"), "false");
  view_->Grab("video-server-gone");
}

TEST_F(PlayerPages, ADocumentRendersItsPagesAndTurnsThem) {
  GetContext().StartTracking(101, 14, "oc", kUuid);
  links_.extra = "&lang=zh";
  Open(links_.Document(Media("doc/14/page1.swf"), 101, 14, -1, 3));
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.view.shownPage === 1", 30s))
      << view_->Text("JSON.stringify(orinPlayer.view.error)");
  const QRect stage(40, 40, 880, 420);
  QImage first;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        first = view_->Grab("document-page1");
        return DrawnShare(first, stage, Qt::white) > 0.02;
      },
      10s))
      << "the Ruffle stage stays blank";
  EXPECT_EQ(view_->Text("orinPlayer.view.pageText.textContent"), "第 1 / 3 页");

  view_->Eval("windInterface()");
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.view.shownPage === 2", 20s));
  QImage second;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        second = view_->Grab("document-page2");
        return ChangedShare(first, second, stage) > 0.002;
      },
      10s))
      << "turning the page changed nothing on the stage";
  EXPECT_TRUE(test::WaitFor([] { return GetContext().GetLearnProgress().page == 2; }, 5s));

  // Past the last page nothing happens; back goes back.
  view_->Eval("orinPlayer.view.showPage(3)");
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.view.shownPage === 3", 20s));
  view_->Eval("windInterface()");
  test::Pump(300ms);
  EXPECT_EQ(view_->Number("orinPlayer.view.shownPage"), 3);
  EXPECT_EQ(view_->Text("orinPlayer.view.nextButton.disabled"), "true");
  view_->Eval("rewindInterface()");
  EXPECT_TRUE(view_->WaitTrue("orinPlayer.view.shownPage === 2", 20s));
  EXPECT_EQ(view_->Text("JSON.stringify(orinPlayer.reporter.sent)"), R"(["page=1","page=2","page=3","page=2"])");
}

TEST_F(PlayerPages, ADocumentStartsAtItsLastPage) {
  Open(links_.Document(Media("doc/32/page1.swf"), 102, 32, 3, 4));
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.view.shownPage === 3", 30s));
  EXPECT_EQ(view_->Text("JSON.stringify(orinPlayer.reporter.sent)"), R"(["page=3"])");
  EXPECT_EQ(view_->Text("orinPlayer.view.previousButton.disabled"), "false");
  // Without a language in the address, the browser's (English here) chooses the texts.
  EXPECT_EQ(view_->Text("orinPlayer.view.pageText.textContent"), "Page 3 / 4");
}

TEST_F(PlayerPages, AMissingDocumentPageShowsTheMessage) {
  Open(links_.Document(Media("doc/14/page1.swf"), 101, 14, 7, 9));  // pages 4-9 do not exist
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.view.error !== null", 40s));
  EXPECT_EQ(view_->Text("orinPlayer.view.message.hidden"), "false");
  EXPECT_EQ(view_->Text("JSON.stringify(orinPlayer.reporter.sent)"), "[]");
  view_->Grab("document-missing-page");
}

TEST_F(PlayerPages, AThreeScreenLessonTurnsItsPageAtTheCue) {
  GetContext().StartTracking(101, 15, "oc", kUuid);
  Open(links_.ThreeScreens(Media("video/lesson-b.flv"), Media("doc/16/page1.swf"), 101, 15, 16, 0, -1, 3));
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.view.shownPage === 1", 30s));
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.cues() !== null && orinPlayer.cues().length === 3", 5s));
  ASSERT_TRUE(WaitForTime(0.5)) << PlayerError();
  QImage first = view_->Grab("three-screens-page1");
  // The cue at 3 s turns to page 2 by itself.
  ASSERT_TRUE(view_->WaitTrue("orinPlayer.view.shownPage === 2", 20s)) << CurrentTime();
  EXPECT_GE(CurrentTime(), 3.0);
  QImage second;
  const QRect documentArea(480, 30, 460, 400);
  EXPECT_TRUE(test::WaitFor(
      [&] {
        second = view_->Grab("three-screens-page2");
        return ChangedShare(first, second, documentArea) > 0.002;
      },
      10s));
  EXPECT_GT(ColourCount(second, QRect(0, 100, 440, 300)), 20u);  // the video beside it
  // The lesson reports as a video: statuses only.
  EXPECT_EQ(view_->Text("orinPlayer.reporter.sent[0]"), "status=start");
  EXPECT_EQ(view_->Number("orinPlayer.reporter.sent.filter((text) => text.startsWith('page=')).length"), 0);

  // A seek back turns back.
  view_->Eval("orinPlayer.player.seek(0.5)");
  EXPECT_TRUE(view_->WaitTrue("orinPlayer.view.shownPage === 1", 20s));
}

TEST_F(PlayerPages, TheBlankPageIsBlack) {
  ASSERT_TRUE(view_->Load(links_.PageUrl("Flash\\black.swf")));
  QImage blank = view_->Grab("black");
  EXPECT_EQ(ColourCount(blank, blank.rect()), 1u);
  EXPECT_EQ(qRed(blank.pixel(10, 10)) + qGreen(blank.pixel(10, 10)) + qBlue(blank.pixel(10, 10)), 0);
}

}  // namespace
}  // namespace orin
