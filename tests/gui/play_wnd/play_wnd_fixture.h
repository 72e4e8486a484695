#pragma once
// A play window over a real media server that serves a temporary "Flash" folder of small test
// pages, which record every call and key they get; a queue window stands in for the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEngineView>
#include <filesystem>
#include <memory>
#include <optional>

#include "course/playback_windows.h"
#include "mediaserver/local_server_mgr.h"
#include "platform/folders.h"
#include "platform/message_queue_window.h"
#include "platform/window_messages.h"
#include "support/gui_app.h"
#include "support/temp_folders.h"
#include "ui/course_list_view.h"
#include "ui/flash_wnd.h"
#include "ui/logic/play_window_rules.h"
#include "ui/paint_manager_ui.h"
#include "ui/play_wnd.h"
#include "ui/web_player_ui.h"

namespace orin::test {

// Each page keeps what reached it: the player functions it was called with, the keys and mouse
// presses it saw itself.
inline std::string RecordingPage(const std::string& title, const std::string& background) {
  return R"(<!doctype html><html><head><meta charset="utf-8"><title>)" + title + R"(</title>
<style>html,body{margin:0;height:100%;background:)" +
         background + R"(;}</style></head>
<body><script>
window.calls = []; window.keys = []; window.downs = [];
function spaceInterface() { calls.push('space'); }
function rewindInterface() { calls.push('rewind'); }
function windInterface() { calls.push('wind'); }
document.addEventListener('keydown', e => keys.push(e.key));
document.addEventListener('mousedown', e => downs.push(e.button));
</script></body></html>)";
}

// A course shaped like the demo school's: a file at the top, a chapter with a section (and a
// section below it), a second chapter.
inline std::unique_ptr<CourseFileItem> Item(int itemType, int fileId, const std::string& name, int fileType = 1) {
  auto item = std::make_unique<CourseFileItem>();
  item->courseid = 101;
  item->itemtype = itemType;
  item->fileid = fileId;
  item->filename = name;
  item->filetype = itemType == 4 ? fileType : 0;
  item->webtype = "oc";
  return item;
}

inline std::unique_ptr<CourseFileItem> DemoCourse() {
  auto course = Item(1, 0, "Python 入门——“零”基础");
  course->AddChild(Item(4, 26, "导学：课程介绍 Introduction"));
  CourseFileItem& chapter1 = course->AddChild(Item(2, 1, "第一章 基础 Chapter 1: Basics"));
  CourseFileItem& section = chapter1.AddChild(Item(3, 2, "1.1 安装与“环境” Setting up"));
  section.AddChild(Item(4, 11, "视频：安装 Python Installing Python"));
  section.AddChild(Item(4, 12, "视频（高清）：第一个程序 First program", 3));
  section.AddChild(Item(3, 4, "1.1.1 深入一点 A level deeper")).AddChild(Item(4, 25, "第三层的课件 Three levels down"));
  chapter1.AddChild(Item(4, 13, "Flash 课件：变量 Flash courseware", 0));
  chapter1.AddChild(Item(4, 14, "讲义：变量与类型 Handout", 2));
  CourseFileItem& chapter2 = course->AddChild(Item(2, 3, "第二章 进阶 Chapter 2: Going further"));
  chapter2.AddChild(Item(4, 15, "三分屏：函数 Three-screen: functions", 4));
  chapter2.AddChild(Item(4, 19, "旧式三分屏 Legacy three-screen"));
  for (auto& child : course->children) child->parentid = 0;
  return course;
}

class PlayWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GuiApp();
    // A Flash folder of our own instead of the built one.
    const std::filesystem::path flash = std::filesystem::path(folders_.program()) / "Flash";
    std::filesystem::remove(flash);
    std::filesystem::create_directories(flash);
    WriteFile((flash / "QuillonVideoPlayer.html").string(), RecordingPage("video", "#203040"));
    WriteFile((flash / "black.html").string(), RecordingPage("blank", "#000000"));
    CPaintManagerUI::SetInstancePath(ProgramFolder());
    ASSERT_EQ(server_.StartListening(), "");
    server_.Start();
    port_ = server_.GetPort();
  }

  void TearDown() override {
    if (window_) {
      window_->Close();
      WaitFor([&] { return window_.isNull(); });
    }
    server_.Stop();
  }

  CPlayWnd* Open(int fileId = 11, std::unique_ptr<CourseFileItem> course = DemoCourse()) {
    course_ = std::move(course);
    const CourseFileItem* item = FindCourseFile(*course_, fileId);
    EXPECT_NE(item, nullptr);
    const int port = port_;
    window_ = new CPlayWnd(main_.handle(), *course_, *item, [port] { return port; });
    EXPECT_TRUE(window_->Create(nullptr, "", WindowImplBase::Kind::Frame, true));
    EXPECT_TRUE(WaitFor([&] { return window_->isVisible() && window_->FlashWindow(); }));
    Pump(std::chrono::milliseconds(50));
    return window_;
  }

  CFlashWnd* Flash() { return window_->FlashWindow(); }
  CWebPlayerUI* Player() { return Flash()->Player(); }
  CCourseListView* List() { return window_->CourseList(); }
  CControlUI* Control(const char* name) { return window_->PaintManager().FindControl(name); }

  std::string Movie(const std::string& nameAndQuery) { return ProgramFolder() + "Flash/" + nameAndQuery; }

  // Hands the Flash window a movie as playback does and waits until its page has loaded.
  bool PlayMovie(const std::string& movie, const QString& expectedAddress) {
    PostMessage(FindWindow(kFlashWndClass), UM_FLASH_SET_MOVIE, 0, 0, std::make_unique<TextPayload>(movie));
    return WaitFor([&] {
      return Player()->CurrentAddress() == expectedAddress && Js("typeof spaceInterface === 'function'") == "true";
    });
  }

  // Gives the player's page the keyboard focus, as a click into it would; true once a key typed
  // into the view reaches the page (the first ones after the focus moves may not), with the
  // page's records emptied again.
  bool FocusPage() {
    QWidget* view = Player()->View()->focusProxy();
    if (!view) return false;
    QApplication::setActiveWindow(window_);
    view->setFocus(Qt::MouseFocusReason);
    const bool reached = WaitFor(
        [&] {
          QTest::keyClick(view, Qt::Key_Z);
          Pump(std::chrono::milliseconds(50));
          return Js("keys.includes('z')") == "true";
        },
        std::chrono::seconds(10));
    Js("keys.length = 0; downs.length = 0; calls.length = 0; true");
    return reached;
  }

  QString PageAddress(const std::string& pageAndQuery) {
    return QString("http://127.0.0.1:%1/Flash/%2").arg(port_).arg(QString::fromStdString(pageAndQuery));
  }

  QString Js(const QString& script) {
    QString result;
    bool done = false;
    Player()->RunScript(script, [&](const QVariant& value) {
      result = value.toString();
      done = true;
    });
    WaitFor([&] { return done; }, std::chrono::seconds(10));
    return result;
  }

  // The main window's messages of one number, in order.
  std::vector<Message> TakeMainMessages(uint32_t id, std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
    std::vector<Message> found;
    WaitFor([&] { return main_.PendingCount() > 0; }, wait);
    while (std::optional<Message> message = main_.TakeMessage()) {
      if (message->id == id) found.push_back(std::move(*message));
    }
    return found;
  }

  TempFolders folders_;
  CLocalServerMgr server_;
  int port_ = -1;
  CMessageQueueWindow main_{"__op3MainWnd__"};
  std::unique_ptr<CourseFileItem> course_;
  QPointer<CPlayWnd> window_;
};

}  // namespace orin::test
