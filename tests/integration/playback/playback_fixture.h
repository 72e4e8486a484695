#pragma once
// Playback launch and download management against the demo school, started once per program on
// free loopback ports. Each test gets fresh folders, an OrinPlayer.ini naming the demo as web host
// and gateway, a user signed in at the demo (so the permission digest matches), the real course
// tree of the demo, and fakes for the windows, the download list and the message boxes.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "app/download_link_queue.h"
#include "common/log.h"
#include "course/course_refresh.h"
#include "course/download_manager.h"
#include "course/lesson_lookup.h"
#include "course/playback_launch.h"
#include "net/service_origins.h"
#include "platform/message_queue_window.h"
#include "platform/window_messages.h"
#include "storage/course_db.h"
#include "support/demo_school_process.h"
#include "support/http_get.h"
#include "support/scripted_prompt.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"
#include "unit/mediaserver/fake_fetch_engine.h"

namespace orin::test {

// The windows as the main window would provide them; records what playback asked of them.
class FakeWindows : public IPlaybackWindows {
 public:
  explicit FakeWindows(WindowHandle main) : main_(main) {}
  WindowHandle MainWindow() const override { return main_; }
  bool FlashPresent() const override { return flashPresent; }
  bool FlashWindowVisible() const override { return flashVisible; }
  bool OpenPlayWindow(const CourseFileItem& course, const CourseFileItem& item) override {
    opened.emplace_back(course.courseid, item.fileid);
    return true;
  }
  void ShowPlayWindow() override { ++shown; }
  int MediaServerPort() const override { return mediaServerPort; }
  void CloseAllMediaClients(bool stopTasks) override { closedClients.push_back(stopTasks); }
  void StartProgressUpload() override { ++uploads; }

  bool flashPresent = true;
  bool flashVisible = true;
  int mediaServerPort = 40123;
  std::vector<std::pair<int, int>> opened;  // (course id, file id)
  int shown = 0;
  std::vector<bool> closedClients;
  int uploads = 0;

 private:
  WindowHandle main_;
};

// The download list: elements by (course id, file id) and every row update.
class FakeDownloadList : public IDownloadListView {
 public:
  bool HasElement(int courseId, int fileId) const override { return elements.count({courseId, fileId}) > 0; }
  bool InsertElementAfter(int courseId, const CourseFileItem& item) override {
    if (failInsert || !HasElement(courseId, 0)) return false;
    elements[{courseId, item.fileid}] =
        DownloadRowState{courseId, item.fileid, item.dstate, item.filelen, static_cast<int>(item.progress), 0};
    inserted.emplace_back(courseId, item.fileid);
    return true;
  }
  void UpdateRow(const DownloadRowState& row) override {
    updates.push_back(row);
    auto element = elements.find({row.courseId, row.fileId});
    if (element != elements.end()) element->second = row;
  }
  void RemoveElement(int courseId, int fileId) override { elements.erase({courseId, fileId}); }
  bool IsEmpty() const override { return elements.empty(); }
  void ShowEmptyPage() override { ++emptyPageShown; }
  void SetPlaying(int courseId, int fileId) override { playing = {courseId, fileId}; }

  DownloadRowState Element(int courseId, int fileId) const {
    auto element = elements.find({courseId, fileId});
    return element == elements.end() ? DownloadRowState{courseId, fileId, -1} : element->second;
  }
  void AddCourse(int courseId) { elements[{courseId, 0}] = DownloadRowState{courseId, 0}; }
  std::vector<DownloadRowState> UpdatesOf(int fileId) const {
    std::vector<DownloadRowState> out;
    for (const DownloadRowState& row : updates) {
      if (row.fileId == fileId) out.push_back(row);
    }
    return out;
  }

  std::map<std::pair<int, int>, DownloadRowState> elements;
  std::vector<std::pair<int, int>> inserted;
  std::vector<DownloadRowState> updates;
  std::pair<int, int> playing{-1, -1};
  int emptyPageShown = 0;
  bool failInsert = false;
};

// A message queued for a fake window, taken out (the text of its payload alongside).
struct PostedMessage {
  uint32_t id;
  intptr_t wParam, lParam;
  std::string text;
};

class PlaybackTest : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "zhangsan";
  static constexpr int kUserId = 1001;
  static constexpr int kPython = 101;

  static DemoSchoolProcess& Demo() {
    static TempFolders demoFolders;
    static DemoSchoolProcess demo(ORIN_DEMO_SCHOOL_EXE, demoFolders.root() + "demo-data/");
    return demo;
  }

  // Before any test's own folders exist: making the demo's folders points the folder variables
  // at them, which each test's folders then replace.
  static void SetUpTestSuite() { Demo(); }

  void SetUp() override {
    ASSERT_TRUE(Demo().Started()) << Demo().Error();
    ASSERT_EQ(HttpGet(Demo().Url("/_demo/reset")).status, 200);
    WriteIni(Demo().HttpPort());
    ResetAll();
    SignIn();
    GetDownloadLinkQueue().Clear();
    GetServiceOrigins().Clear();
    main_ = std::make_unique<CMessageQueueWindow>(kMainWndClass);
    flash_ = std::make_unique<CMessageQueueWindow>(kFlashWndClass);
    windows_ = std::make_unique<FakeWindows>(main_->handle());
    playback_ = std::make_unique<CPlaybackLaunch>(*windows_, GetCourseDB());
    playback_->SetDownloadListView(&list_);
    downloads_ = std::make_unique<CDownloadManager>(*windows_, *playback_, GetCourseDB(), &engine_);
    downloads_->SetDownloadListView(&list_);
  }

  void TearDown() override {
    GetContext().SetStore(nullptr);
    downloads_.reset();
    playback_.reset();
    flash_.reset();
    main_.reset();
    db_.reset();
    context_.reset();
  }

  // A context read from the INI of the moment and a database of the test's own.
  void ResetAll() {
    db_.reset();
    RereadContext();
    db_.emplace();
  }
  // The context again, from the INI of the moment (what a new start of the client reads).
  void RereadContext() {
    context_.reset();
    context_.emplace();
  }

  // OrinPlayer.ini with the demo (or whatever listens on `port`) as web host and gateway.
  void WriteIni(int port) {
    const std::string p = std::to_string(port);
    folders_.WriteIni("[gateway]\r\nhost=127.0.0.1\r\nport=" + p + "\r\nlogonServer=127.0.0.1\r\nlogonPort=" + p +
                      "\r\ndownhost=127.0.0.1\r\ndownport=" + p + "\r\n");
  }

  // Signs in at the demo (the permission digest needs an open sign-in) and sets the context's user.
  void SignIn() {
    HttpReply reply =
        HttpGet(Demo().Url("/login.do?j_username=zhangsan&j_password=123456&_acegi_security_remember_me=off"));
    ASSERT_EQ(reply.status, 200) << reply.body;
    std::string cookie;
    for (const std::string& value : reply.Headers("Set-Cookie")) cookie += value.substr(0, value.find(';')) + ";";
    UseSignIn(cookie);
  }
  void UseSignIn(const std::string& cookie) {
    CAppContext& context = GetContext();
    context.SetUserName(kUser);
    context.SetPasswordText("123456");
    context.SetUserId(kUserId);
    context.SetServiceCookie(cookie);
    context.SetDownloadOptions(kUser, 2, folders_.data() + "cache/");
    context.SetStore(&GetCourseDB());
    cookie_ = cookie;
  }

  // The demo's course tree, fetched and stored as the main window does before playing.
  std::unique_ptr<CourseFileItem> Course(int id, bool snapshot = false) {
    auto course = std::make_unique<CourseFileItem>();
    EXPECT_TRUE(RefreshCourse(id, snapshot, course.get()));
    EXPECT_TRUE(GetCourseDB().SaveCourseware(*course, kUser));
    return course;
  }
  static CourseFileItem& Lesson(CourseFileItem& course, int fileId) {
    CourseFileItem* lesson = FindLesson(course, course.courseid, fileId);
    EXPECT_NE(lesson, nullptr) << fileId;
    static CourseFileItem none;
    return lesson ? *lesson : none;
  }

  using Posted = PostedMessage;
  static std::vector<Posted> Drain(CMessageQueueWindow& window) {
    std::vector<Posted> out;
    while (auto message = window.TakeMessage()) {
      const TextPayload* text = PayloadAs<TextPayload>(*message);
      out.push_back({message->id, message->wParam, message->lParam, text ? text->text : ""});
    }
    return out;
  }
  static std::vector<Posted> Only(const std::vector<Posted>& all, uint32_t id) {
    std::vector<Posted> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const Posted& p) { return p.id == id; });
    return out;
  }

  // Request targets of the demo's log containing `part`, after it settled.
  static std::vector<std::string> Requests(const std::string& part) {
    Json::Value all = HttpGet(Demo().Url("/_demo/requests")).JsonBody();
    for (int quiet = 0, polls = 0; quiet < 3 && polls < 100; ++polls) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      Json::Value again = HttpGet(Demo().Url("/_demo/requests")).JsonBody();
      quiet = again.size() == all.size() ? quiet + 1 : 0;
      all = again;
    }
    std::vector<std::string> out;
    for (const Json::Value& request : all) {
      const std::string target = request["target"].asString();
      if (target.find(part) != std::string::npos && target.find("/_demo/") != 0) out.push_back(target);
    }
    return out;
  }
  static void AddFault(const std::string& query) {
    ASSERT_EQ(HttpGet(Demo().Url("/_demo/fault?" + query)).status, 200);
  }

  DownloadRecord Row(int courseId, int fileId) {
    DownloadRecord row;
    EXPECT_TRUE(GetCourseDB().QueryDownload(kUser, courseId, fileId, row)) << fileId;
    return row;
  }
  bool HasRow(int courseId, int fileId) {
    DownloadRecord row;
    return GetCourseDB().QueryDownload(kUser, courseId, fileId, row);
  }
  std::string LogText() const { return ReadFile(folders_.data() + "Log/log.txt"); }

  TempFolders folders_;
  std::optional<test::ContextScope> context_;
  std::optional<test::CourseDBScope> db_;
  std::string cookie_;
  std::unique_ptr<CMessageQueueWindow> main_, flash_;
  std::unique_ptr<FakeWindows> windows_;
  FakeDownloadList list_;
  FakeFetchEngine engine_;
  std::unique_ptr<CPlaybackLaunch> playback_;
  std::unique_ptr<CDownloadManager> downloads_;
};

}  // namespace orin::test
