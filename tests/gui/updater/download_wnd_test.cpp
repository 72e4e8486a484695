// The updater's window: its screens, hot areas, retry and link, painted offscreen; and the
// picture of it mid-download (ORIN_UPDATER_SCREENSHOT names a PNG to write it to).
#include "updater/window/download_wnd.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <QImage>
#include <QMouseEvent>
#include <filesystem>
#include <optional>

#include "common/log.h"
#include "support/demo_school_process.h"
#include "support/gui_app.h"
#include "support/http_get.h"
#include "support/temp_folders.h"

namespace orin::test {
namespace {

class DownloadWndTest : public ::testing::Test {
 protected:
  static DemoSchoolProcess& Demo() {
    static TempFolders demoFolders;
    static DemoSchoolProcess demo(ORIN_DEMO_SCHOOL_EXE, demoFolders.root() + "demo-data/");
    return demo;
  }
  // Before any test's own folders: the demo's folders would take their place in the environment.
  static void SetUpTestSuite() { Demo(); }
  void SetUp() override {
    GuiApp();
    ASSERT_TRUE(Demo().Started()) << Demo().Error();
    ASSERT_EQ(HttpGet(Demo().Url("/_demo/reset")).status, 200);
    std::filesystem::create_directories(folders_.root() + "tmp");
    setenv("TMPDIR", (folders_.root() + "tmp").c_str(), 1);
    SetLogProgram(LogProgram::Updater);
    log_.emplace();  // opened at the updater's log path
  }
  void TearDown() override {
    log_.reset();
    SetLogProgram(LogProgram::Client);
    unsetenv("TMPDIR");
  }

  static void Click(QWidget& window, const QPoint& point) {
    QMouseEvent press(QEvent::MouseButtonPress, point, window.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, window.mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
  }
  static void Hover(QWidget& window, const QPoint& point) {
    QMouseEvent move(QEvent::MouseMove, point, window.mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
  }
  static QColor PixelAt(QWidget& window, const QPoint& point) { return window.grab().toImage().pixelColor(point); }

  TempFolders folders_;
  std::optional<CLogScope> log_;
};

TEST_F(DownloadWndTest, MidDownloadScreenShowsProgressAndItsButton) {
  // A slow installer: 400 KB at 100 KB/s.
  Json::Value settings = HttpGet(Demo().Url("/_demo/version?latest=3.1.0.0&installerSize=400000")).JsonBody();
  HttpGet(Demo().Url("/_demo/fault?mode=rate&rate=100000&match=Setup_3.1.0.0.exe&count=0"));
  CDownloadWnd window({settings["url"].asString(), "Orin播放器", "", ""});
  window.Create();
  window.show();
  ASSERT_TRUE(WaitFor([&] { return window.Percent() >= 40; }, std::chrono::seconds(20))) << window.Percent();
  EXPECT_EQ(window.CurrentScreen(), CDownloadWnd::kDownloading);
  EXPECT_EQ(window.size(), QSize(398, 272));
  EXPECT_EQ(window.windowTitle(), "OrinShare Update");
  EXPECT_FALSE(window.FontFamily().empty());

  Hover(window, window.AreaRect(CDownloadWnd::kButtonArea).center());
  EXPECT_TRUE(window.IsHovered(CDownloadWnd::kButtonArea));
  QImage picture = window.grab().toImage();
  // The bar is filled in its colour from the left, the hovered button is green.
  EXPECT_EQ(picture.pixelColor(40, 131).rgb() & 0xFFFFFF, 0x7092BEu);
  EXPECT_EQ(picture.pixelColor(window.AreaRect(CDownloadWnd::kButtonArea).topLeft() + QPoint(4, 4)).rgb() & 0xFFFFFF,
            0x22B14Cu);
  if (const char* path = std::getenv("ORIN_UPDATER_SCREENSHOT")) {
    Hover(window, QPoint(200, 200));
    EXPECT_TRUE(window.grab().save(path));
  }
  // Nothing but the caption's close area, the cancel button (no retry, no link) while downloading.
  EXPECT_TRUE(window.AreaRect(CDownloadWnd::kCancelArea).isEmpty());
  EXPECT_TRUE(window.AreaRect(CDownloadWnd::kLinkArea).isEmpty());
  Click(window, window.AreaRect(CDownloadWnd::kButtonArea).center());  // cancel
  EXPECT_FALSE(window.isVisible());
  EXPECT_NE(ReadFile(folders_.data() + "QL-Update/Log/log.txt").find("Info : Update EXIT"), std::string::npos);
}

TEST_F(DownloadWndTest, FailureScreenOffersRetryAndTheDownloadLink) {
  const std::string url = Demo().Url("/client/OrinPlayer/OrinPlayer_Setup_3.1.0.0.exe");
  HttpGet(Demo().Url("/_demo/fault?mode=status&code=404&match=Setup_3.1.0.0.exe"));
  CDownloadWnd window({url, "Orin播放器", "", ""});
  std::vector<std::string> opened;
  window.SetLinkOpener([&](const std::string& link) {
    opened.push_back(link);
    return true;
  });
  window.Create();
  window.show();
  ASSERT_TRUE(WaitFor([&] { return window.CurrentScreen() == CDownloadWnd::kFailed; }));
  EXPECT_EQ(window.ErrorText(), "服务器返回状态非OK");
  EXPECT_EQ(window.SystemError(), 404);
  EXPECT_EQ(PixelAt(window, QPoint(200, 20)).rgb() & 0xFFFFFF, 0xF2F5F9u) << "caption strip";

  QRect link = window.AreaRect(CDownloadWnd::kLinkArea);
  ASSERT_FALSE(link.isEmpty());
  Click(window, link.center());
  EXPECT_EQ(opened, std::vector<std::string>{url});

  // Retry: the fault was for one reply only, so the second run downloads and installs.
  Click(window, window.AreaRect(CDownloadWnd::kButtonArea).center());
  EXPECT_EQ(window.CurrentScreen(), CDownloadWnd::kDownloading);
  EXPECT_EQ(window.ErrorText(), "");
  // Without a client path, a finished install says so ("已经更新成功").
  ASSERT_TRUE(WaitFor([&] { return window.CurrentScreen() == CDownloadWnd::kMessage; }, std::chrono::seconds(30)));
  EXPECT_EQ(window.MessageText(), "已经更新成功");
  EXPECT_EQ(HttpGet(Demo().Url("/_demo/version")).JsonBody()["runs"].size(), 1u);
}

TEST_F(DownloadWndTest, MessagesForNothingToDoAndAMissingClient) {
  CDownloadWnd empty({"", "", "", ""});
  empty.Create();
  EXPECT_EQ(empty.CurrentScreen(), CDownloadWnd::kMessage);
  EXPECT_EQ(empty.MessageText(), "启动参数为空，无法启动更新");

  const std::string url = Demo().Url("/client/OrinPlayer/OrinPlayer_Setup_3.1.0.0.exe");
  CDownloadWnd missing({url, "Orin播放器", folders_.program() + "NoSuchClient", "a=1"});
  missing.Create();
  missing.show();
  ASSERT_TRUE(WaitFor([&] { return missing.CurrentScreen() == CDownloadWnd::kMessage; }, std::chrono::seconds(30)));
  EXPECT_EQ(missing.MessageText(), "安装失败，路径不存在");

  // The caption's close area closes the window.
  Click(missing, missing.AreaRect(CDownloadWnd::kCloseArea).center());
  EXPECT_FALSE(missing.isVisible());
}

}  // namespace
}  // namespace orin::test
