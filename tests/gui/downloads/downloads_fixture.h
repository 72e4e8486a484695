#pragma once
// The main window with the real browser, engine and database against the demo school, for the
// windows of downloading: one program folder, demo school and browser profile for the program,
// fresh services and database for each test, a learner signed in with a remembered account.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "browser/cef_client_app.h"
#include "browser/cef_client_handler.h"
#include "course/course_refresh.h"
#include "course/lesson_lookup.h"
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
#include "ui/download_list_view.h"
#include "ui/download_page.h"
#include "ui/main_wnd.h"
#include "ui/page_control_ui.h"
#include "ui/paint_manager_ui.h"
#include "ui/tab_layout_ui.h"

namespace orin::test {

using std::chrono::seconds;

class DownloadWindowsTest : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "zhangsan";
  static constexpr const char* kPassword = "123456";
  static constexpr int kUserId = 1001;
  static constexpr int kPython = 101;

  static void SetUpTestSuite() {
    GuiApp();
    folders_ = new TempFolders;
    school_ = new DemoSchoolProcess(ORIN_DEMO_SCHOOL_EXE, folders_->root() + "demo/");
    ASSERT_TRUE(school_->Started()) << school_->Error();
    folders_->WriteIni(school_->ClientIni());
    CPaintManagerUI::SetInstancePath(ProgramFolder());
    ASSERT_TRUE(CefClientApp::Initialize());
  }
  static void TearDownTestSuite() {
    CefClientApp::Shutdown();
    delete school_;
    delete folders_;
  }

  void SetUp() override {
    std::filesystem::remove_all(DataFolder() + "DB");
    std::filesystem::remove_all(DataFolder() + "OPlayerCourses");
    services_.emplace();
    HttpGet(school_->Url("/_demo/reset"));
    DeleteAllCookies();
    Pump(std::chrono::milliseconds(200));
  }

  void TearDown() override {
    CloseWindow();
    services_.reset();
  }

  void CloseWindow() {
    if (!window_) return;
    window_->Close(1);
    WaitFor([&] { return window_.isNull(); }, seconds(30));
  }

  // The main window, signed in as the remembered learner.
  CMainWnd* OpenSignedInWindow() {
    EXPECT_TRUE(GetCourseDB().SaveUser(kUser, 1, kPassword));
    window_ = new CMainWnd(*services_);
    EXPECT_TRUE(window_->Create(nullptr, CMainWnd::kWindowName, WindowImplBase::Kind::Frame));
    window_->resize(1100, 720);
    window_->ShowWindow(true);
    EXPECT_TRUE(WaitFor([&] { return Control("logoutbtn") && Control("logoutbtn")->IsVisible(); }, seconds(60)));
    return window_;
  }

  CControlUI* Control(const char* name) { return window_->PaintManager().FindControl(name); }
  template <class T>
  T* ControlAs(const char* name) {
    return window_->PaintManager().FindControlAs<T>(name);
  }
  CDownloadListView* List() { return ControlAs<CDownloadListView>("downloadlist"); }
  CDownloadListElementUI* Row(int courseId, int fileId) { return List()->Element(courseId, fileId); }
  int DownloadPageState() { return ControlAs<CTabLayoutUI>("downloadPage")->GetCurSel(); }
  void Click(CControlUI* control) { QTest::mouseClick(control, Qt::LeftButton); }

  // The course's tree from the demo school, stored for the learner as a download stores it.
  std::unique_ptr<CourseFileItem> StoredCourse(int courseId) {
    auto course = std::make_unique<CourseFileItem>();
    EXPECT_TRUE(RefreshCourse(courseId, false, course.get()));
    EXPECT_TRUE(GetCourseDB().SaveCourseware(*course, kUser));
    return course;
  }

  // The learner's stored download row of a file; dstate -1 when there is none.
  DownloadRecord StoredRow(int courseId, int fileId) {
    DownloadRecord row;
    if (!GetCourseDB().QueryDownload(kUser, courseId, fileId, row)) row.dstate = -1;
    return row;
  }

  // The data centres deliver at most `bytesPerSecond` (0: as fast as they can).
  void ThrottleCentres(int bytesPerSecond) {
    for (const char* idc : {"bj", "gz", "sh"}) {
      HttpGet(school_->Url("/_demo/dc?idc=" + std::string(idc) + "&rate=" + std::to_string(bytesPerSecond)));
    }
  }

  // The demo's own copy of a media file.
  static std::string DemoMedia(const std::string& path) { return ReadFile(ORIN_DEMO_MEDIA_DIR + path); }

  static TempFolders* folders_;
  static DemoSchoolProcess* school_;
  std::optional<CAppServices> services_;
  QPointer<CMainWnd> window_;
  ScriptedPrompt prompt_;
};

inline TempFolders* DownloadWindowsTest::folders_ = nullptr;
inline DemoSchoolProcess* DownloadWindowsTest::school_ = nullptr;

}  // namespace orin::test
