// Downloading end to end, through the windows, against the demo school. The client is this test
// program in its client role (the two DISABLED_ tests below, run by the first test in a child
// process with the same program and data folders):
//   1. a download link on the course page opens the selection window; three files ticked with
//      two downloads at a time give two downloading and one waiting on the download page, with
//      percentages that move; the client is then killed with SIGKILL in the middle;
//   2. started again, it signs in with the remembered account, the downloads resume with Range
//      requests (the demo's request log) and finish byte for byte as the demo's files; deleting
//      the course's last file removes its row and the course's row.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "app/app_context.h"
#include "browser/browser_view.h"
#include "browser/cef_client_app.h"
#include "browser/cef_client_handler.h"
#include "platform/folders.h"
#include "platform/window_messages.h"
#include "services/app_services.h"
#include "storage/course_db.h"
#include "support/demo_school_process.h"
#include "support/gui_app.h"
#include "support/http_get.h"
#include "support/scripted_prompt.h"
#include "support/temp_folders.h"
#include "ui/course_load_list_view.h"
#include "ui/download_list_view.h"
#include "ui/download_list_wnd.h"
#include "ui/main_wnd.h"
#include "ui/paint_manager_ui.h"
#include "ui/tab_layout_ui.h"
#include "updater/installer_checksum.h"

namespace orin::test {
namespace {

using std::chrono::seconds;

constexpr const char* kUser = "zhangsan";
constexpr int kPython = 101;
// The three files ticked, and the demo media behind them.
const std::map<int, std::string> kFiles = {
    {26, "video/lesson-b.flv"}, {11, "video/lesson-a.flv"}, {12, "video/lesson-b.flv"}};

std::string CacheFile(int fileId) {
  return DataFolder() + "OPlayerCourses/1001_" + std::to_string(fileId) + "_" +
         std::filesystem::path(kFiles.at(fileId)).filename().string();
}

int64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

// --- the client role ---------------------------------------------------------------------------------

// The client as start-up makes it: browser, services, the main window signed in with the
// remembered account. Boxes are answered by a script.
class Client {
 public:
  Client() {
    GuiApp();
    CPaintManagerUI::SetInstancePath(ProgramFolder());
    initialized_ = CefClientApp::Initialize();
    services_.emplace();
  }
  ~Client() {
    if (window_) {
      window_->Close(1);
      WaitFor([&] { return window_.isNull(); }, seconds(30));
    }
    services_.reset();
    if (initialized_) CefClientApp::Shutdown();
  }

  bool Open() {
    if (!initialized_) return false;
    window_ = new CMainWnd(*services_);
    if (!window_->Create(nullptr, CMainWnd::kWindowName, WindowImplBase::Kind::Frame)) return false;
    window_->resize(1100, 720);
    window_->ShowWindow(true);
    return WaitFor([&] { return Control("logoutbtn")->IsVisible(); }, seconds(60));
  }

  CControlUI* Control(const char* name) { return window_->PaintManager().FindControl(name); }
  CDownloadListView* List() { return window_->PaintManager().FindControlAs<CDownloadListView>("downloadlist"); }
  CDownloadListElementUI* Row(int fileId) { return List()->Element(kPython, fileId); }
  CCourseDB& Db() { return services_->CourseDB(); }
  int StoredState(int fileId) {
    DownloadRecord row;
    return Db().QueryDownload(kUser, kPython, fileId, row) ? row.dstate : -1;
  }
  QString RunJs(const QString& script) {
    QString result;
    bool done = false;
    window_->Handler()->Browser()->page()->runJavaScript(script, [&](const QVariant& value) {
      result = value.toString();
      done = true;
    });
    WaitFor([&] { return done; }, seconds(10));
    return result;
  }

  ScriptedPrompt prompt;

 private:
  bool initialized_ = false;
  std::optional<CAppServices> services_;
  QPointer<CMainWnd> window_;
};

CDownloadListWnd* SelectionWindow() {
  return qobject_cast<CDownloadListWnd*>(WindowImplBase::FromHandle(FindWindow(CDownloadListWnd::kClassName)));
}

TEST(DownloadsEndToEndClient, DISABLED_FirstRunStartsThreeDownloadsFromTheCoursePage) {
  const char* mark = getenv("ORIN_E2E_MARK");
  ASSERT_NE(mark, nullptr);
  Client client;
  ASSERT_TRUE(client.Db().SaveUser(kUser, 1, "123456"));
  ASSERT_TRUE(client.Open());

  // The learner's course centre (the toolbar's button) and a course's download link there.
  QTest::mouseClick(client.Control("centerbtn"), Qt::LeftButton);
  const QString link = "document.querySelector('a[href*=\"/course/download?courseId=101\"]')";
  ASSERT_TRUE(WaitFor([&] { return client.RunJs("!!" + link) == "true"; }, seconds(30)))
      << "the course centre shows no download link";
  client.RunJs(link + ".click(); true");
  ASSERT_TRUE(WaitFor([] { return SelectionWindow() && SelectionWindow()->List()->isVisible(); }, seconds(30)));
  CCourseLoadListView* list = SelectionWindow()->List();
  for (const auto& [fileId, media] : kFiles) {
    for (int index = 0; index < list->Count(); ++index) {
      CCourseLoadListElementUI* row = list->Row(index);
      if (row->Item().fileid == fileId) QTest::mouseClick(row, Qt::LeftButton, {}, row->BoxRect().center());
    }
  }
  ASSERT_EQ(list->TickedFileCount(), 3);
  QTest::mouseClick(SelectionWindow()->PaintManager().FindControl("startdownloadbtn"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !client.prompt.calls().empty(); }, seconds(30)));
  EXPECT_EQ(client.prompt.calls().back().text, "已加入下载列表");

  // The download page: two downloading, one waiting, percentages moving.
  QTest::mouseClick(client.Control("downloadbtn"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return client.Row(26) && client.Row(11) && client.Row(12); }, seconds(30)));
  int running = 0, waiting = 0;
  for (const auto& [fileId, media] : kFiles) {
    running += client.Row(fileId)->Item().dstate == 1;
    waiting += client.Row(fileId)->Item().dstate == 3;
    EXPECT_EQ(client.Row(fileId)->Item().dstate, client.StoredState(fileId)) << fileId;
  }
  EXPECT_EQ(running, 2);
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(client.Row(12)->Item().dstate, 3) << "the third ticked file waits";
  std::map<int, int> first;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (int fileId : {26, 11}) {
          if (client.Row(fileId)->Percent() > 0 && !first.count(fileId)) first[fileId] = client.Row(fileId)->Percent();
        }
        return first.size() == 2 && client.Row(26)->Percent() > first[26] && client.Row(11)->Percent() > first[11];
      },
      seconds(60)))
      << "the percentages do not move";
  EXPECT_FALSE(client.Row(11)->TimeLeftText().empty());

  WriteFile(mark, "ready");
  // Runs until it is killed.
  for (;;) Pump(std::chrono::milliseconds(200));
}

TEST(DownloadsEndToEndClient, DISABLED_SecondRunResumesFinishesAndDeletes) {
  Client client;
  ASSERT_TRUE(client.Open()) << "the remembered account signs in";
  QTest::mouseClick(client.Control("downloadbtn"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return client.Row(26) && client.Row(11) && client.Row(12); }, seconds(30)));
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& [fileId, media] : kFiles) {
          if (client.StoredState(fileId) != 4) return false;
        }
        return true;
      },
      seconds(120)))
      << "the downloads did not finish";
  ASSERT_TRUE(WaitFor([&] { return client.Row(11)->StatusText() == "100%"; }));

  // Byte for byte the demo's files, with no partial file left.
  for (const auto& [fileId, media] : kFiles) {
    EXPECT_EQ(Sha256FileHex(CacheFile(fileId)), Sha256FileHex(ORIN_DEMO_MEDIA_DIR + media)) << fileId;
    EXPECT_FALSE(std::filesystem::exists(CacheFile(fileId) + ".downloadtemp")) << fileId;
  }

  // Deleting the files one by one; the course's row goes with its last file.
  for (int fileId : {26, 12, 11}) {
    client.prompt.Answer(IDYES);
    CDownloadListElementUI* row = client.Row(fileId);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->DeleteRect().center());
    ASSERT_TRUE(WaitFor([&] { return !client.List()->HasElement(kPython, fileId); })) << fileId;
    EXPECT_EQ(client.List()->HasElement(kPython, 0), fileId != 11);
    EXPECT_FALSE(std::filesystem::exists(CacheFile(fileId))) << fileId;
  }
  EXPECT_TRUE(client.List()->IsEmpty());
  EXPECT_EQ(client.StoredState(11), -1);
}

// --- the test ----------------------------------------------------------------------------------------

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

pid_t StartClient(const std::string& test, const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> env;
  for (char** item = environ; *item; ++item) env.emplace_back(*item);
  env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  for (std::string& item : env) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::string self = SelfPath();
  std::string filter = "--gtest_filter=DownloadsEndToEndClient." + test;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  return posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// The exit status of `pid` once it ended; nullopt when it still runs after `limit`.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Polls `done` until it holds (true), the child `pid` ends or two minutes pass (false).
bool WaitUntilOrExit(pid_t pid, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until || kill(pid, 0) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(DownloadsEndToEnd, KilledInTheMiddleTheDownloadsResumeWithRangesAfterTheNextSignIn) {
  TempFolders folders;
  DemoSchoolProcess school(ORIN_DEMO_SCHOOL_EXE, folders.root() + "demo/");
  ASSERT_TRUE(school.Started()) << school.Error();
  folders.WriteIni(school.ClientIni());
  auto throttle = [&](int rate) {
    for (const char* idc : {"bj", "gz", "sh"}) {
      HttpGet(school.Url("/_demo/dc?idc=" + std::string(idc) + "&rate=" + std::to_string(rate)));
    }
  };
  throttle(48 * 1024);

  // First run: three downloads started through the windows, then SIGKILL in the middle of lesson-a.
  const std::string mark = folders.root() + "first-run-ready";
  const pid_t first = StartClient("DISABLED_FirstRunStartsThreeDownloadsFromTheCoursePage", {"ORIN_E2E_MARK=" + mark});
  ASSERT_GT(first, 0);
  const auto until = std::chrono::steady_clock::now() + seconds(180);
  std::optional<int> ended;
  while (!std::filesystem::exists(mark) && !(ended = WaitForExit(first, std::chrono::milliseconds(100)))) {
    if (std::chrono::steady_clock::now() > until) break;
  }
  if (!std::filesystem::exists(mark)) {
    if (!ended) {
      kill(first, SIGKILL);
      waitpid(first, nullptr, 0);
    }
    FAIL() << "the first run did not reach its downloads";
  }
  const int64_t lessonA = static_cast<int64_t>(ReadFile(ORIN_DEMO_MEDIA_DIR + kFiles.at(11)).size());
  const std::string partialA = CacheFile(11) + ".downloadtemp";
  ASSERT_TRUE(WaitUntilOrExit(first, [&] { return SizeOf(partialA) >= lessonA / 4; }))
      << "lesson-a did not get a quarter in";
  ASSERT_EQ(kill(first, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // What the killed run left: partial files, rows still marked as running.
  std::map<int, int64_t> left;
  for (const auto& [fileId, media] : kFiles) left[fileId] = SizeOf(CacheFile(fileId) + ".downloadtemp");
  ASSERT_GT(left[11], 0);
  ASSERT_LT(left[11], lessonA);
  HttpGet(school.Url("/_demo/requests?clear=1"));
  throttle(512 * 1024);

  // Second run: sign-in, resume, finish, delete.
  const pid_t second = StartClient("DISABLED_SecondRunResumesFinishesAndDeletes", {});
  ASSERT_GT(second, 0);
  const std::optional<int> secondStatus = WaitForExit(second, seconds(300));
  if (!secondStatus) {
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
  }
  ASSERT_TRUE(secondStatus.has_value()) << "the second run did not end";
  EXPECT_TRUE(WIFEXITED(*secondStatus) && WEXITSTATUS(*secondStatus) == 0) << "the second run failed";

  // Each partial file was resumed from where it stopped: a Range request from its length, and
  // never a request for its first bytes again.
  const Json::Value requests = HttpGet(school.Url("/_demo/requests")).JsonBody();
  for (const auto& [fileId, bytes] : left) {
    if (bytes <= 0) continue;
    const std::string path = "/media/" + kFiles.at(fileId);
    bool resumed = false, fromStart = false;
    for (const Json::Value& request : requests) {
      if (request["target"].asString().rfind(path, 0) != 0 || request["method"].asString() != "GET") continue;
      const std::string range = request["range"].asString();
      if (range == "bytes=" + std::to_string(bytes) + "-") resumed = true;
      if (range.empty() || range == "bytes=0-") fromStart = true;
    }
    EXPECT_TRUE(resumed) << "file " << fileId << " was not resumed from byte " << bytes;
    if (fileId == 11) {
      EXPECT_FALSE(fromStart) << "lesson-a was fetched from its start again";
    }
  }
}

}  // namespace
}  // namespace orin::test
