#pragma once
// The player pages as the client runs them: the demo school as the service, a real media server
// with the real download engine, and the pages of the program's "Flash" folder in a
// QWebEngineView, opened from movie addresses written like the client's templates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "common/conversions.h"
#include "common/log.h"
#include "course/curl_fetch_engine.h"
#include "integration/mediaserver/main_window_stand_in.h"
#include "mediaserver/local_server_mgr.h"
#include "net/service_origins.h"
#include "storage/course_db.h"
#include "support/demo_school_process.h"
#include "support/gui_app.h"
#include "support/http_get.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin::test {

// The media server and what it needs, as the main window sets them up after a sign-in. Tests
// build it through StartMediaServerRig() only, so a change in how the server is made is one edit.
struct MediaServerRig {
  std::unique_ptr<TempFolders> folders;
  std::optional<ContextScope> context;
  std::optional<CourseDBScope> db;
  std::unique_ptr<CCurlFetchEngine> engine;
  std::unique_ptr<MainWindowStandIn> mainWindow;
  std::unique_ptr<CLocalServerMgr> server;

  ~MediaServerRig() {
    // The main window's order: stop the server, close the engine, then let them go.
    if (server) server->Stop();
    if (engine) engine->Close();
    mainWindow.reset();
    server.reset();
    engine.reset();
    db.reset();
    context.reset();
  }
  int Port() const { return server->GetPort(); }
  std::string Root() const { return "http://127.0.0.1:" + std::to_string(Port()) + "/"; }
};

// Signed in as "learner" (id 77) against `demo`; the media server listens and the engine runs.
inline std::unique_ptr<MediaServerRig> StartMediaServerRig(const DemoSchoolProcess& demo) {
  auto rig = std::make_unique<MediaServerRig>();
  GetServiceOrigins().Clear();
  rig->folders = std::make_unique<TempFolders>();
  const std::string port = std::to_string(demo.HttpPort());
  rig->folders->WriteIni("[gateway]\ndownhost=127.0.0.1\ndownport=" + port + "\nhost=127.0.0.1\nport=" + port + "\n");
  rig->context.emplace();  // reads the OrinPlayer.ini just written
  rig->db.emplace();
  CAppContext& context = rig->context->context;
  context.SetUserName("learner");
  context.SetUserId(77);
  context.SetDownloadOptions("learner", 2, "");
  rig->engine = std::make_unique<CCurlFetchEngine>();
  if (!rig->engine->Start()) return nullptr;
  rig->mainWindow = std::make_unique<MainWindowStandIn>(rig->engine.get());
  rig->server = std::make_unique<CLocalServerMgr>();
  rig->server->SetFetchEngine(rig->engine.get());
  if (!rig->server->StartListening().empty() || !rig->server->Start()) return nullptr;
  rig->server->SetNotifyWindow(rig->mainWindow->handle());
  return rig;
}

// The movie addresses of the client, parameter for parameter. `root` is the media server's.
struct MovieLinks {
  std::string root;
  std::string user = "learner";
  std::string extra;  // appended: play-logo part, data centres, lang

  std::string Video(const std::string& address, int courseId, int fileId, int fileType, int start) const {
    return "Flash\\QuillonVideoPlayer.swf?mediaServerRoot=" + UrlEncode(root) + "&fileName=" + After(address, '/') +
           "&fileType=" + std::to_string(fileType) + "&start=" + std::to_string(start) + "&currentUser=" + user +
           "&courseId=" + std::to_string(courseId) + "&fileId=" + std::to_string(fileId) +
           "&downloadUrl=" + UrlEncode(address) + extra;
  }
  std::string Document(const std::string& firstPage, int courseId, int fileId, int lastPage, int length) const {
    return "Flash\\DocumentPlayer.swf?mediaServerRoot=" + UrlEncode(root) + "&courseId=" + std::to_string(courseId) +
           "&fileId=" + std::to_string(fileId) + "&fileType=2&lastPage=" + std::to_string(lastPage) +
           "&length=" + std::to_string(length) + "&downloadUrl=" + UrlEncode(UpToLastSlash(firstPage)) + extra;
  }
  std::string ThreeScreens(const std::string& video, const std::string& firstPage, int courseId, int fileId,
                           int slaveFileId, int start, int lastPage, int docLength) const {
    return "Flash\\threeScreens.swf?mediaServerRoot=" + UrlEncode(root) + "&videoName=" + After(video, '/') +
           "&videoFileType=1&pdfFileType=2&xmlFileType=5&courseId=" + std::to_string(courseId) +
           "&fileId=" + std::to_string(fileId) + "&&slaveFileId=" + std::to_string(slaveFileId) + "&" +
           "start=" + std::to_string(start) + "&type=oc&currentUser=" + user + "&lastPage=" + std::to_string(lastPage) +
           "&docLength=" + std::to_string(docLength) + "&videoUrl=" + UrlEncode(video) +
           "&pdfUrl=" + UrlEncode(UpToLastSlash(firstPage)) + extra;
  }

  // What the Flash window loads for a movie address: "Flash\X.swf?query" becomes the page
  // X.html?query of the media server's Flash-folder route.
  std::string PageUrl(const std::string& movie) const {
    size_t name = movie.find("Flash\\") + 6;
    size_t swf = movie.find(".swf", name);
    return root + "Flash/" + movie.substr(name, swf - name) + ".html" + movie.substr(swf + 4);
  }

  static std::string After(const std::string& text, char c) { return text.substr(text.rfind(c) + 1); }
  static std::string UpToLastSlash(const std::string& text) { return text.substr(0, text.rfind('/') + 1); }
};

// A view of the size of the play window's Flash area, with what the Flash window sets: media
// plays without a click, pages may go full screen.
class PlayerView {
 public:
  PlayerView() : profile_(new QWebEngineProfile()), view_(new QWebEngineView()) {
    auto* page = new QWebEnginePage(profile_, view_.get());
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    QObject::connect(page, &QWebEnginePage::fullScreenRequested,
                     [](QWebEngineFullScreenRequest request) { request.accept(); });
    view_->setPage(page);
    view_->resize(960, 540);
    view_->show();
  }
  ~PlayerView() {
    view_.reset();
    delete profile_;
  }

  bool Load(const std::string& url) {
    bool finished = false, ok = false;
    QObject::connect(view_->page(), &QWebEnginePage::loadFinished, [&](bool success) {
      finished = true;
      ok = success;
    });
    view_->load(QUrl(QString::fromStdString(url)));
    WaitFor([&] { return finished; }, std::chrono::seconds(30));
    view_->page()->disconnect(SIGNAL(loadFinished(bool)));
    return ok;
  }

  // The value of a script (its last expression); an invalid QVariant on time-out.
  QVariant Eval(const std::string& script, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto result = std::make_shared<std::optional<QVariant>>();
    view_->page()->runJavaScript(QString::fromStdString(script), [result](const QVariant& value) { *result = value; });
    WaitFor([&] { return result->has_value(); }, limit);
    return result->value_or(QVariant());
  }
  double Number(const std::string& script) { return Eval(script).toDouble(); }
  bool Truth(const std::string& script) { return Eval("Boolean(" + script + ")").toBool(); }
  std::string Text(const std::string& script) { return Eval("String(" + script + ")").toString().toStdString(); }

  // Polls a script until it is true.
  bool WaitTrue(const std::string& script, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (Truth(script)) return true;
      Pump(std::chrono::milliseconds(50));
    }
    return Truth(script);
  }

  // The view as drawn, and saved under `name` in the screenshot folder for a person to look at.
  QImage Grab(const std::string& name) {
    Pump(std::chrono::milliseconds(150));
    QImage image = view_->grab().toImage();
    std::filesystem::create_directories(ORIN_SCREENSHOT_DIR);
    image.save(QString::fromStdString(std::string(ORIN_SCREENSHOT_DIR) + name + ".png"));
    return image;
  }

  QWebEngineView& view() { return *view_; }

 private:
  QWebEngineProfile* profile_;  // off the record: nothing cached between tests
  std::unique_ptr<QWebEngineView> view_;
};

}  // namespace orin::test
