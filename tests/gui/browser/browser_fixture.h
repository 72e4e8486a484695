#pragma once
// The real QtWebEngine against the demo school: one application object, one profile and one demo
// for the whole program (QtWebEngine allows one initialisation per process); each test gets a
// fresh handler, a fresh context, a queue window standing in for the main window and a cookie
// store emptied afterwards.
#include <gtest/gtest.h>
#include <json/json.h>

#include <QApplication>
#include <QSignalSpy>
#include <QWebEngineProfile>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "browser/browser_page.h"
#include "browser/browser_view.h"
#include "browser/cef_client_app.h"
#include "browser/cef_client_handler.h"
#include "common/log.h"
#include "platform/folders.h"
#include "platform/message_queue_window.h"
#include "platform/window_messages.h"
#include "storage/course_db.h"
#include "support/demo_school_process.h"
#include "support/http_get.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin::test {

// Generous: a cold QtWebEngine start on a busy machine takes seconds.
constexpr int kWaitMs = 30000;

// Runs the event loop until `done` holds or `limitMs` passes; returns `done()`.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = kWaitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class BrowserEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS",
           "--no-sandbox --disable-gpu --disable-background-networking --disable-component-update "
           "--disable-sync --no-first-run",
           1);
    folders_ = std::make_unique<TempFolders>();
    demo_ = std::make_unique<DemoSchoolProcess>(ORIN_DEMO_SCHOOL_EXE, folders_->root() + "demo-data/");
    ASSERT_TRUE(demo_->Started()) << demo_->Error();
    const std::string port = std::to_string(demo_->HttpPort());
    folders_->WriteIni("[gateway]\r\ndownhost=127.0.0.1\r\ndownport=" + port +
                       "\r\nlogonServer=127.0.0.1\r\nlogonPort=" + port +
                       "\r\n[site]\r\nhost=127.0.0.1\r\nport=" + std::to_string(demo_->SitePort()) + "\r\n");
    db_ = std::make_unique<CourseDBScope>();  // one database for the whole program, as in the client
    CefClientApp::PrepareProcess();
    static int argc = 1;
    static char name[] = "gui_browser";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    ASSERT_TRUE(CefClientApp::Initialize());
  }

  void TearDown() override {
    CefClientApp::Shutdown();
    app_.reset();
    demo_.reset();
    db_.reset();
    folders_.reset();
  }

  static BrowserEnvironment* instance;
  DemoSchoolProcess& Demo() { return *demo_; }
  TempFolders& Folders() { return *folders_; }

 private:
  std::unique_ptr<TempFolders> folders_;
  std::unique_ptr<CourseDBScope> db_;
  std::unique_ptr<DemoSchoolProcess> demo_;
  std::unique_ptr<QApplication> app_;
};

// What the main window would hear.
class RecordingDelegate : public CefDelegate {
 public:
  void OnBrowserCreated(CBrowserView* browser) override { created.push_back(browser); }
  void OnBrowserClosed(CBrowserView* browser) override { closed.push_back(browser); }
  void OnSignedOut(bool pushedOut) override {
    signedOut.push_back(pushedOut);
    // The window signs out while the context still names the user.
    userAtSignOut.push_back(GetContext().UserName());
  }
  bool ShowPage(const HistoryEntry& entry) override {
    shown.push_back(entry);
    return true;
  }
  void OnHistoryChanged() override { ++historyChanges; }
  void OnPageLoadFailed(const std::string& address) override { failed.push_back(address); }

  std::vector<CBrowserView*> created;
  std::vector<CBrowserView*> closed;
  std::vector<bool> signedOut;
  std::vector<std::string> userAtSignOut;
  std::vector<HistoryEntry> shown;
  std::vector<std::string> failed;
  int historyChanges = 0;
};

class BrowserHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Demo().Started());
    ASSERT_EQ(HttpGet(Demo().Url("/_demo/reset")).status, 200);
    context_.emplace();
    window_ = std::make_unique<CMessageQueueWindow>("__op3MainWnd__");
    handler_ = std::make_unique<CefClientHandler>(&delegate_, window_->handle());
    handler_->SetExternalOpener([this](const QUrl& url) {
      opened_.push_back(url);
      return true;
    });
  }

  void TearDown() override {
    DeleteAllCookies();
    EXPECT_TRUE(WaitFor([this] { return handler_->CookieText().empty(); })) << handler_->CookieText();
    handler_->DetachDelegate();
    handler_.reset();
    window_.reset();
    // Widgets deleted later go now, before the next test's browser.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    context_.reset();
  }

  static DemoSchoolProcess& Demo() { return BrowserEnvironment::instance->Demo(); }
  static std::string Site(const std::string& path) { return "http://" + Demo().WebHost() + path; }
  // The site tabs' web site: an origin of its own.
  static std::string WebSite(const std::string& path) { return Demo().SiteUrl(path); }
  static std::string LogText() { return ReadFile(DataFolder() + "Log/log.txt"); }

  CBrowserPage* Page() { return handler_->Browser()->Page(); }

  // Creates the browser on `address` and waits for the page.
  void OpenBrowser(const std::string& address) {
    ASSERT_TRUE(handler_->CreateBrowser(nullptr, address));
    QSignalSpy finished(Page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(WaitFor([&] { return !finished.isEmpty(); })) << "no page for " << address;
    ASSERT_TRUE(WaitFor([&] { return delegate_.created.size() == 1; }));
  }

  // Waits until the page loads nothing (a page's own script may be on its way somewhere).
  void Settle() {
    ASSERT_TRUE(WaitFor([&] { return !Page()->isLoading(); }));
  }

  // Loads `address` and waits until the main frame finished it.
  void Load(const std::string& address) {
    Settle();
    QSignalSpy finished(Page(), &QWebEnginePage::loadFinished);
    handler_->LoadPage(address);
    ASSERT_TRUE(WaitFor([&] { return !finished.isEmpty() && !Page()->isLoading(); })) << "no page for " << address;
  }

  // Runs a script in the page and waits for its result.
  QVariant Run(const QString& script) {
    std::optional<QVariant> result;
    Page()->runJavaScript(script, [&](const QVariant& value) { result = value; });
    EXPECT_TRUE(WaitFor([&] { return result.has_value(); })) << script.toStdString();
    return result.value_or(QVariant());
  }

  // Runs `script`, whose last act sets window.__done, and waits for that.
  void RunUntilDone(const QString& script) {
    Run(QStringLiteral("window.__done = false;") + script);
    ASSERT_TRUE(WaitFor([&] { return Run(QStringLiteral("window.__done === true")).toBool(); }));
  }

  // The next message posted to the stand-in main window, waiting for it with the event loop running.
  std::optional<Message> NextMessage() {
    std::optional<Message> message;
    WaitFor([&] {
      message = window_->TakeMessage();
      return message.has_value();
    });
    return message;
  }

  // The demo's request log, from the start of this test.
  Json::Value DemoRequests() {
    HttpReply reply = HttpGet(Demo().Url("/_demo/requests"));
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(reply.body.data(), reply.body.data() + reply.body.size(), &value, &errors));
    return value;
  }

  std::vector<Json::Value> RequestsTo(const std::string& pathPrefix) {
    std::vector<Json::Value> found;
    for (const Json::Value& record : DemoRequests()) {
      if (record["target"].asString().rfind(pathPrefix, 0) == 0) found.push_back(record);
    }
    return found;
  }

  std::optional<ContextScope> context_;
  RecordingDelegate delegate_;
  std::unique_ptr<CMessageQueueWindow> window_;
  std::unique_ptr<CefClientHandler> handler_;
  std::vector<QUrl> opened_;
};

}  // namespace orin::test
