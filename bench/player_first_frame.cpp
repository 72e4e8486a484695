// The video player page in the real QtWebEngine: time from loading the page to its first frame
// (the first timeupdate with currentTime > 0), and from a seek to the middle, made as soon as the
// first frame shows (so it goes to the network), to the first frame there,
// through the media server (its download engine fetching from the demo school, and from its
// cache), next to the same page and the same FLV from a plain server with the same request
// contract (the pages and the file from disk; start/end, the FLV header of a start>0 answer).
// Rounds alternate between the three; medians and ratios are printed.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "common/conversions.h"
#include "common/process_service.h"
#include "course/curl_fetch_engine.h"
#include "integration/mediaserver/main_window_stand_in.h"
#include "mediaserver/flash_folder_route.h"
#include "mediaserver/local_server_mgr.h"
#include "mediaserver/media_request.h"
#include "net/service_origins.h"
#include "platform/folders.h"
#include "platform/socket_util.h"
#include "storage/course_db.h"
#include "support/demo_school_process.h"

using namespace orin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Rounds come from ORIN_BENCH_ROUNDS when it is set, else 7; a value that atoi reads as 0 runs no
// measured rounds, and every Median below then returns -1.
const int kRounds = std::getenv("ORIN_BENCH_ROUNDS") ? std::atoi(std::getenv("ORIN_BENCH_ROUNDS")) : 7;
constexpr const char* kVideo = "video/lesson-big.flv";

// Runs a nested Qt event loop for about `ms` milliseconds, so queued page, timer and runJavaScript
// callbacks are delivered while the caller waits.
void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Checks `done` before the deadline, so a condition that holds exactly at the limit still returns
// true; between checks it pumps events for 5 ms, because results that arrive by callback only
// appear while the loop runs.
bool WaitFor(const std::function<bool()>& done, int limitMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (Clock::now() >= until) return false;
    Pump(5);
  }
  return true;
}

// The plain server: the Flash folder's files, and every video request answered from one file
// on disk by sendfile from its start= byte (up to end=, exclusive, when given).
class PlainServer {
 public:
  // Listens on an ephemeral loopback port with a backlog of 64 and starts the accept thread, so
  // Port() is usable as soon as construction returns.
  PlainServer(std::string flashFolder, std::string video) : flash_(std::move(flashFolder)), video_(std::move(video)) {
    listener_ = ListenOnLoopback(0, 64);
    port_ = LocalPort(listener_);
    thread_ = std::thread([this] { Accept(); });
  }
  // stop_ ends the accept loop within one 20 ms poll, so once thread_ is joined no worker can be
  // added; each worker is then joined, which waits until its client closes, since Serve drains the
  // socket to EOF.
  ~PlainServer() {
    stop_ = true;
    thread_.join();
    for (std::thread& worker : workers_) worker.join();
    CloseSocket(listener_);
  }
  int Port() const { return port_; }

 private:
  // The 20 ms poll timeout exists only so stop_ is rechecked; workers_ is touched by this thread
  // alone until the destructor joins it.
  void Accept() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (poll(&wait, 1, 20) <= 0) continue;
      int fd = AcceptConnection(listener_);
      if (fd < 0) continue;
      int noDelay = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  }
  // Reads until the blank line that ends the head; bytes after it are ignored, and a peer that
  // closes first gets no answer.
  void Serve(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        close(fd);
        return;
      }
      head.append(buffer, static_cast<size_t>(got));
    }
    // The target is the text between the first and second spaces of the request line, e.g. "GET
    // /Flash/a.html?x=1 HTTP/1.1" gives "/Flash/a.html?x=1".
    std::string target = head.substr(head.find(' ') + 1);
    target = target.substr(0, target.find(' '));
    std::string path;
    // When this returns true, `path` is the Flash-folder file opened below; otherwise the target
    // must parse as a video request or it gets the empty reply.
    bool flash = FlashFilePath(target, flash_, &path);
    VideoRequest request;
    if (!flash && !ParseVideoRequest(target, &request)) {
      // A status report or anything else: an empty answer.
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      SendAll(fd, reply.data(), reply.size());
      close(fd);
      return;
    }
    // Every video request opens the one video_ file, whatever course or file id it names.
    int file = open(flash ? path.c_str() : video_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file < 0 || fstat(file, &info) != 0) {
      std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      SendAll(fd, reply.data(), reply.size());
      if (file >= 0) close(file);
      close(fd);
      return;
    }
    // start is clamped to the file size, and end is used only when it lies past start, exclusive.
    // Example: size 1000, start=200, end=500 sends bytes 200..499 with Content-Length 300+13;
    // end=0 sends 200..999.
    off_t from = flash ? 0 : std::min<off_t>(request.start, info.st_size);
    off_t to = info.st_size;
    if (!flash && request.end > static_cast<uint64_t>(from)) to = std::min<off_t>(to, static_cast<off_t>(request.end));
    // Only a video answer from a nonzero offset is prefixed with the 13-byte FLV header, so a
    // mid-file slice still parses as FLV; Content-Length counts those 13 bytes.
    bool flvHeader = !flash && from > 0;
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: " + (flash ? FlashContentType(path) : "video/x-flv") +
                        "\r\nCache-Control: no-cache\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(to - from + (flvHeader ? 13 : 0)) + "\r\n\r\n";
    if (flvHeader) reply.append(reinterpret_cast<const char*>(CLocalServerMgr::kFlvHeader), 13);
    SendAll(fd, reply.data(), reply.size());
    off_t offset = from;
    // sendfile advances `offset` itself; an error or a zero return ends the answer early, leaving
    // the client short of Content-Length.
    while (offset < to) {
      ssize_t sent = sendfile(fd, file, &offset, static_cast<size_t>(std::min<off_t>(to - offset, 1 << 20)));
      if (sent <= 0) break;
    }
    close(file);
    // Half-closes and then drains until the client closes, so close() never finds unread input,
    // which would reset the connection and could discard data still in flight.
    shutdown(fd, SHUT_WR);
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    close(fd);
  }

  std::string flash_, video_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;
};

// -1 marks a measure that never completed; Median drops such values.
struct Sample {
  double firstFrameMs = -1;
  double seekMs = -1;
};

class Bench {
 public:
  Bench() : profile_(new QWebEngineProfile()) {}
  // Each page made by Measure is parented to its stack-local view and is gone before this runs, so
  // the profile outlives every page using it.
  ~Bench() { delete profile_; }

  // Opens `url` in a fresh view; the first frame's time since the page's navigation began, then
  // the time from a seek to the middle to the first frame there.
  Sample Measure(const std::string& url) {
    Sample sample;
    QWebEngineView view;
    // Parented to the view, the page is destroyed with it when Measure returns.
    auto* page = new QWebEnginePage(profile_, &view);
    // Without this, autoplay would wait for a user gesture and no first frame would ever come.
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    view.setPage(page);
    view.resize(960, 540);
    view.show();
    view.load(QUrl(QString::fromStdString(url)));
    // Runs the script and pumps events for up to 10 s; on a timeout it returns an empty QVariant,
    // which reads as false or 0.
    auto eval = [&](const QString& script) {
      std::optional<QVariant> result;
      page->runJavaScript(script, [&](const QVariant& value) { result = value; });
      WaitFor([&] { return result.has_value(); }, 10000);
      return result.value_or(QVariant());
    };
    // The `window.orinPlayer &&` guard keeps the check false instead of throwing while the player
    // script has not yet loaded.
    if (!WaitFor([&] { return eval("window.orinPlayer && orinPlayer.player.firstFrameAt !== null").toBool(); },
                 30000)) {
      std::fprintf(stderr, "no first frame from %s\n", url.c_str());
      return sample;
    }
    sample.firstFrameMs = eval("orinPlayer.player.firstFrameAt").toDouble();
    // Seeks to half the duration and records the time from the seek call to the first timeupdate
    // that has finished seeking with currentTime in [target-0.05, target+2). For a 120 s video the
    // target is 60: a timeupdate at 60.3 counts, one at 62.0 does not. Each watched event is
    // logged to benchEvents for the failure report.
    eval(R"(
      window.benchSeek = null;
      window.benchEvents = [];
      (() => {
        const video = orinPlayer.player.video;
        const target = video.duration * 0.5;
        const begin = performance.now();
        const check = (event) => {
          benchEvents.push([event.type, video.currentTime, video.seeking, performance.now() - begin]);
          if (event.type === 'timeupdate' && !video.seeking && video.currentTime >= target - 0.05 && video.currentTime < target + 2) {
            window.benchSeek = performance.now() - begin;
            video.removeEventListener('timeupdate', check);
          }
        };
        for (const type of ['timeupdate', 'seeking', 'seeked', 'playing', 'waiting', 'ended']) video.addEventListener(type, check);
        orinPlayer.player.seek(target);
      })();
      true)");
    // On a timeout seekMs stays -1, and the player's position, state, buffered ranges, the start=
    // part of each logged request and the events are printed instead.
    if (WaitFor([&] { return eval("window.benchSeek !== null").toBool(); }, 15000)) {
      sample.seekMs = eval("window.benchSeek").toDouble();
    } else {
      std::fprintf(
          stderr, "no frame after the seek: %s\n",
          eval(
              "JSON.stringify({t: orinPlayer.player.video.currentTime, d: orinPlayer.player.video.duration, "
              "seeking: orinPlayer.player.video.seeking, paused: orinPlayer.player.video.paused, "
              "ready: orinPlayer.player.video.readyState, error: orinPlayer.player.error, "
              "buffered: Array.from({length: orinPlayer.player.video.buffered.length}, (_, i) => "
              "[orinPlayer.player.video.buffered.start(i), orinPlayer.player.video.buffered.end(i)]), "
              "requests: orinPlayer.player.requestLog.map((r) => r.slice(r.indexOf('&start='))), events: benchEvents})")
              .toString()
              .toStdString()
              .c_str());
    }
    return sample;
  }

 private:
  QWebEngineProfile* profile_;  // off the record: nothing cached between rounds
};

// Drops the -1 failures and returns the upper median: index 3 of 7 values, index 2 of 4; -1 when
// nothing is left.
double Median(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// fileName is the last path segment of the address, e.g. ".../media/video/lesson-big.flv" gives
// "lesson-big.flv"; root and address are URL-encoded because they sit inside the query.
std::string MovieQuery(const std::string& root, const std::string& address, int fileId) {
  std::string name = address.substr(address.rfind('/') + 1);
  return "?mediaServerRoot=" + UrlEncode(root) + "&fileName=" + name + "&fileType=1&start=0&currentUser=bench" +
         "&courseId=101&fileId=" + std::to_string(fileId) + "&downloadUrl=" + UrlEncode(address);
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a socket whose client has left would otherwise end the process.
  signal(SIGPIPE, SIG_IGN);
  // An overwrite flag of 0 lets values already in the environment win over these defaults.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS",
         "--no-sandbox --disable-gpu --disable-background-networking --disable-component-update --no-first-run "
         "--autoplay-policy=no-user-gesture-required",
         0);
  // Must be set before QApplication is constructed, as QtWebEngine requires.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  const std::string media = std::string(ORIN_DEMO_MEDIA_DIR);
  if (!fs::exists(media + kVideo)) {
    std::fprintf(stderr, "the sample media are missing: run demo/school/make_media.sh\n");
    return 1;
  }
  std::string pattern = (fs::temp_directory_path() / "orin-bench-player-XXXXXX").string();
  std::string root = std::string(mkdtemp(pattern.data())) + "/";
  fs::create_directories(root + "program");
  // The page and its scripts come from this Flash link in both servers, so both serve the same
  // files.
  fs::create_directory_symlink(ORIN_FLASH_DIR, root + "program/Flash");
  setenv("ORINPLAYER_PROGRAM_DIR", (root + "program/").c_str(), 1);
  setenv("ORINPLAYER_DATA_DIR", (root + "data/").c_str(), 1);
  CFolderScope folders;  // the folders the environment now names

  test::DemoSchoolProcess demo(ORIN_DEMO_SCHOOL_EXE, root + "demo-data/", {"--media", media});
  if (!demo.Started()) {
    std::fprintf(stderr, "demo school: %s\n", demo.Error().c_str());
    return 1;
  }
  // Points the gateway at the demo school's HTTP port; it must be written before CAppContext is
  // constructed.
  std::ofstream(root + "program/OrinPlayer.ini")
      << "[gateway]\ndownhost=127.0.0.1\ndownport=" << demo.HttpPort() << "\n";
  CAppContext context;  // reads the OrinPlayer.ini just written
  CProcessService<CAppContext> contextService(context);
  CCourseDB db(CourseDBPath());
  CProcessService<CCourseDB> dbService(db);
  context.SetUserName("bench");
  context.SetUserId(77);
  context.SetDownloadOptions("bench", 2, "");
  const std::string cache = DataFolder() + "OPlayerCourses/";
  fs::create_directories(cache);
  // File 12 is complete in the cache; every cold round uses a file id not seen before.
  fs::copy_file(media + kVideo, cache + "77_12_lesson-big.flv");

  CCurlFetchEngine engine;
  engine.Start();
  test::MainWindowStandIn mainWindow(&engine);
  CLocalServerMgr server;
  server.SetFetchEngine(&engine);
  std::string failure = server.StartListening();
  // If only Start() fails, `failure` is empty and the message carries no reason.
  if (!failure.empty() || !server.Start()) {
    std::fprintf(stderr, "media server: %s\n", failure.c_str());
    return 1;
  }
  server.SetNotifyWindow(mainWindow.handle());
  PlainServer plain(std::string(ORIN_FLASH_DIR) + "/", media + kVideo);

  const std::string address = demo.Url("/media/") + kVideo;
  const std::string mediaRoot = "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/";
  const std::string plainRoot = "http://127.0.0.1:" + std::to_string(plain.Port()) + "/";
  const std::string page = "Flash/QuillonVideoPlayer.html";

  Bench bench;
  bench.Measure(plainRoot + page + MovieQuery(plainRoot, address, 12));  // warm the engine and the page cache
  bench.Measure(mediaRoot + page + MovieQuery(mediaRoot, address, 12));
  std::vector<double> plainFirst, plainSeek, cachedFirst, cachedSeek, coldFirst, coldSeek;
  // Each round runs plain, then cached (file 12), then cold with id 2000+round, so the cold file's
  // cache name is new and the engine must fetch it from the demo school; the media server's
  // clients are closed after each media measure.
  for (int round = 0; round < kRounds; ++round) {
    Sample p = bench.Measure(plainRoot + page + MovieQuery(plainRoot, address, 12));
    server.CloseAllClients(true);
    Sample c = bench.Measure(mediaRoot + page + MovieQuery(mediaRoot, address, 12));
    server.CloseAllClients(true);
    Sample f = bench.Measure(mediaRoot + page + MovieQuery(mediaRoot, address, 2000 + round));
    server.CloseAllClients(true);
    plainFirst.push_back(p.firstFrameMs);
    plainSeek.push_back(p.seekMs);
    cachedFirst.push_back(c.firstFrameMs);
    cachedSeek.push_back(c.seekMs);
    coldFirst.push_back(f.firstFrameMs);
    coldSeek.push_back(f.seekMs);
  }

  // fs_ avoids a clash with the filesystem alias fs.
  const double pf = Median(plainFirst), ps = Median(plainSeek);
  const double cf = Median(cachedFirst), cs = Median(cachedSeek);
  const double ff = Median(coldFirst), fs_ = Median(coldSeek);
  std::printf("player page, %s (%.1f MB), median of %d rounds\n", kVideo,
              static_cast<double>(fs::file_size(media + kVideo)) / 1e6, kRounds);
  std::printf("                                         first frame   seek to 50%% -> frame\n");
  std::printf("  plain server, same contract (baseline) %8.0f ms   %8.0f ms\n", pf, ps);
  std::printf("  media server, file in the cache        %8.0f ms   %8.0f ms\n", cf, cs);
  std::printf("  media server, fetching from the school %8.0f ms   %8.0f ms\n", ff, fs_);
  // Counts -1 entries; a round with no first frame also leaves seekMs at -1, so such rounds are
  // counted here too.
  auto failed = [](const std::vector<double>& values) { return std::count(values.begin(), values.end(), -1.0); };
  std::printf(
      "  seeks that never showed a frame there (the video ended instead): %ld plain, %ld cached, %ld fetching\n",
      static_cast<long>(failed(plainSeek)), static_cast<long>(failed(cachedSeek)), static_cast<long>(failed(coldSeek)));
  // Ratios of medians; a median of -1 from all-failed rounds gives a negative ratio.
  std::printf("  ratio cached/baseline: first frame %.2f, seek %.2f (goal <= 1.30)\n", cf / pf, cs / ps);
  std::printf("  ratio fetching/baseline: first frame %.2f, seek %.2f (goal <= 1.30)\n", ff / pf, fs_ / ps);

  // The media server is stopped before its fetch engine closes; the plain server, demo process and
  // the rest are torn down when main's scope ends.
  server.Stop();
  engine.Close();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
