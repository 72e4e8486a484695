// The media server backed by the download engine, against the demo school: a real HTTP client
// (libcurl, and ffprobe on a video) asks for media as the player pages do.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <regex>

#include "common/log.h"
#include "course/curl_fetch_engine.h"
#include "integration/mediaserver/main_window_stand_in.h"
#include "mediaserver/local_server_mgr.h"
#include "platform/folders.h"
#include "support/byte_pattern.h"
#include "support/demo_school_process.h"
#include "support/http_get.h"
#include "support/temp_folders.h"
#include "support/wait_until.h"
#include "unit/course/range_file_server.h"
#include "unit/mediaserver/fake_media_server_services.h"
#include "unit/mediaserver/raw_client.h"

namespace orin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::MainWindowStandIn;

// 60 MiB is 62,914,560 bytes, so the file is 62,926,905 bytes; a connection capped near 50 MiB
// cannot carry it all, and the successive-starts test needs exactly two requests.
constexpr size_t kBigFileSize = (60 << 20) + 12345;  // more than one connection carries
// The 13 bytes the server puts before any video body that starts past offset 0. The string is
// built with an explicit length so that no byte in it ends the string early.
const std::string kFlvHeader(reinterpret_cast<const char*>(CLocalServerMgr::kFlvHeader), 13);

// One libcurl transfer's outcome: the transport result, the HTTP status (0 when no response line
// arrived), the raw header block and the body.
struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string head;
  std::string body;
};

// libcurl callback for both headers and body: appends size*count bytes to the std::string given as
// user data and returns the same count, which tells libcurl that everything was taken.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The body target and byte limit for AppendUntil; a limit of SIZE_MAX never aborts.
struct AbortingSink {
  std::string* body;
  size_t limit;
};
// The chunk is appended before the check, so the body may pass the limit by up to one chunk.
// Returning any count other than size*count makes curl_easy_perform fail with CURLE_WRITE_ERROR,
// which the leaving-player test expects.
size_t AppendUntil(char* data, size_t size, size_t count, void* out) {
  auto* sink = static_cast<AbortingSink*>(out);
  sink->body->append(data, size * count);
  return sink->body->size() >= sink->limit ? 0 : size * count;  // 0 ends the transfer: the player leaves
}

// One blocking GET with optional extra request headers. With abortAfter left at SIZE_MAX the whole
// body is read. The status is read even when the transfer failed, so cut or refused answers can
// still be checked.
Fetched Fetch(const std::string& url, const std::vector<std::string>& headers = {}, size_t abortAfter = SIZE_MAX) {
  Fetched fetched;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  AbortingSink sink{&fetched.body, abortAfter};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Without NOSIGNAL, libcurl may use signals for timeouts, which is not allowed here because
  // Fetch also runs on std::async threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Loopback requests must not go through any proxy set in the environment.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Without PATH_AS_IS, libcurl would collapse "../../escape" before sending, and the climbing
  // request would never reach the server in that form.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &fetched.head);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendUntil);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // Only the transport outcome is recorded here; an HTTP 4xx answer still gives CURLE_OK.
  fetched.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return fetched;
}

// Case-insensitive search over the raw header block for the first "Name: value\r\n" line. For
// example, "Content-Length: 4013\r\n" yields "4013". Returns an empty string when the header is
// absent.
std::string HeaderValue(const std::string& head, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(head, match, std::regex(name + ": ([^\r]*)\r\n", std::regex::icase))) return {};
  return match[1];
}

class MediaServerIntegration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the XXXXXX in the buffer with the unique name it creates. pattern.data()
    // gives a writable buffer, and the result gets a trailing "/".
    std::string pattern = (fs::temp_directory_path() / "orin-media-suite-XXXXXX").string();
    suiteFolder_ = std::string(mkdtemp(pattern.data())) + "/";
    std::string media = suiteFolder_ + "media/";
    fs::create_directories(media + "big");
    // The demo's sample media are linked into a folder that also holds the generated files, so the
    // demo serves both from a single --media root.
    for (const char* entry : {"video", "doc", "xml", "logo.png"}) {
      fs::create_symlink(fs::path(ORIN_DEMO_MEDIA_DIR) / entry, fs::path(media) / entry);
    }
    // Kept in memory so that bodies and cache files can be compared with the source byte for byte.
    // It is freed in TearDownTestSuite.
    bigFile_ = new std::string(test::BytePattern(kBigFileSize));
    test::WriteFile(media + "big/big.flv", *bigFile_);
    // A zero-length source, used for the 416 cases.
    test::WriteFile(media + "big/empty.flv", "");
    demo_ = new test::DemoSchoolProcess(ORIN_DEMO_SCHOOL_EXE, suiteFolder_ + "demo-data/", {"--media", media});
  }
  // The error_code overload lets a failed folder removal pass without throwing.
  static void TearDownTestSuite() {
    delete demo_;
    delete bigFile_;
    std::error_code ignored;
    fs::remove_all(suiteFolder_, ignored);
  }

  // The demo process is shared, so rate and cut rules left by an earlier test are cleared first.
  // Then the wiring follows a fixed order: the engine starts before the window that hands notices
  // back to it, and the notify window is set only after the server is started.
  void SetUp() override {
    ASSERT_TRUE(demo_->Started()) << demo_->Error();
    ASSERT_TRUE(fs::exists(std::string(ORIN_DEMO_MEDIA_DIR) + "video/lesson-a.flv"))
        << "the sample media are missing: run demo/school/make_media.sh";
    test::HttpGet(demo_->Url("/_demo/faults?clear=1"));
    folders_ = std::make_unique<test::TempFolders>();
    // Points the gateway download host at the demo's loopback port.
    folders_->WriteIni("[gateway]\ndownhost=127.0.0.1\ndownport=" + std::to_string(demo_->HttpPort()) + "\n");
    services_ = std::make_unique<test::FakeMediaServerServices>(folders_->data(), folders_->program(), nullptr);
    CAppContext& context = services_->context;
    context.SetUserName("learner");
    context.SetUserId(77);
    // Cache files are named "77_<fileId>_<name>" here, from user id 77.
    cache_ = folders_->data() + "OPlayerCourses/";
    context.SetDownloadOptions("learner", 2, "");  // the default cache folder
    engine_ = std::make_unique<CCurlFetchEngine>();
    ASSERT_TRUE(engine_->Start());
    mainWindow_ = std::make_unique<MainWindowStandIn>(engine_.get());
    server_ = std::make_unique<CLocalServerMgr>(*services_);
    server_->SetFetchEngine(engine_.get());
    // StartListening returns an empty string on success, and any other text is shown as the reason
    // for failure.
    ASSERT_EQ(server_->StartListening(), "");
    ASSERT_TRUE(server_->Start());
    server_->SetNotifyWindow(mainWindow_->handle());
  }
  void TearDown() override {
    // The main window's order: stop the server, close the engine, destroy the server.
    if (server_) server_->Stop();
    if (engine_) engine_->Close();
    mainWindow_.reset();
    server_.reset();
    engine_.reset();
    // The server was built on a reference to *services_, so services_ is released only after the
    // server.
    services_.reset();
  }

  // The address on the demo school that the server is told to fetch from (downloadUrl).
  static std::string DemoMedia(const std::string& relative) {
    return "http://127.0.0.1:" + std::to_string(demo_->HttpPort()) + "/media/" + relative;
  }
  std::string Root() const { return "http://127.0.0.1:" + std::to_string(server_->GetPort()) + "/"; }
  std::string VideoUrl(const std::string& relative, int64_t start, uint64_t end, int fileId = 11) const {
    std::string name = relative.substr(relative.rfind('/') + 1);
    return Root() + name + "?fileType=1&courseId=101&fileId=" + std::to_string(fileId) +
           "&downloadUrl=" + DemoMedia(relative) + "&start=" + std::to_string(start) + "&end=" + std::to_string(end);
  }
  static std::string Source(const std::string& relative) {
    return test::ReadFile(std::string(ORIN_DEMO_MEDIA_DIR) + relative);
  }
  // Asks the demo to throttle the next `count` requests whose path contains `match` to the given
  // rate.
  void SlowDown(const std::string& match, int bytesPerSecond, int count = 1) {
    auto reply = test::HttpGet(demo_->Url("/_demo/fault?mode=rate&rate=" + std::to_string(bytesPerSecond) +
                                          "&match=" + match + "&count=" + std::to_string(count)));
    ASSERT_EQ(reply.status, 200) << reply.body;
  }
  // Only notices with wParam 0 carry status and ids. Statuses come back in arrival order for the
  // given file.
  std::vector<int> NoticeStatuses(int fileId) {
    std::vector<int> statuses;
    for (const auto& notice : mainWindow_->Notices()) {
      if (notice.fileId == fileId && notice.wParam == 0) statuses.push_back(notice.status);
    }
    return statuses;
  }
  bool WaitForNotice(int fileId, int status) {
    return test::WaitUntil([&] {
      auto statuses = NoticeStatuses(fileId);
      return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    });
  }
  // Searching again from at+1 counts overlapping matches too; a missing log yields 0 when ReadFile
  // gives an empty string.
  size_t LogCount(const std::string& text) {
    std::string log = test::ReadFile(DataFolder() + "Log/log.txt");
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  static inline std::string suiteFolder_;
  static inline std::string* bigFile_ = nullptr;
  static inline test::DemoSchoolProcess* demo_ = nullptr;

  std::unique_ptr<test::TempFolders> folders_;
  std::string cache_;
  std::unique_ptr<CCurlFetchEngine> engine_;
  std::unique_ptr<MainWindowStandIn> mainWindow_;
  std::unique_ptr<test::FakeMediaServerServices> services_;
  std::unique_ptr<CLocalServerMgr> server_;
};

TEST_F(MediaServerIntegration, AWholeVideoIsServedCachedAndReadableByFfprobe) {
  const std::string source = Source("video/lesson-a.flv");
  // start=0 and end=0 ask for the whole file, with no FLV header in front.
  Fetched whole = Fetch(VideoUrl("video/lesson-a.flv", 0, 0));
  ASSERT_EQ(whole.code, CURLE_OK);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(HeaderValue(whole.head, "Content-Length"), std::to_string(source.size()));
  EXPECT_EQ(HeaderValue(whole.head, "Content-Type"), "video/quicktime");
  EXPECT_TRUE(whole.body == source);

  // The engine reports progress and then completion, and the cache holds the file.
  ASSERT_TRUE(WaitForNotice(11, kFetchStatusComplete));
  std::vector<int> statuses = NoticeStatuses(11);
  // At least one progress notice must come before the completion.
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses.back(), kFetchStatusComplete);
  for (size_t i = 0; i + 1 < statuses.size(); ++i) EXPECT_EQ(statuses[i], kFetchStatusProgress);
  EXPECT_TRUE(test::ReadFile(cache_ + "77_11_lesson-a.flv") == source);
  // On completion, the .downloadtemp file has become the final cache file.
  EXPECT_FALSE(fs::exists(cache_ + "77_11_lesson-a.flv.downloadtemp"));

  // A real demuxer reads the whole video through the server (now from the cache).
  std::string command = "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" +
                        VideoUrl("video/lesson-a.flv", 0, 0) + "' 2>&1";
  FILE* probe = popen(command.c_str(), "r");
  ASSERT_NE(probe, nullptr);
  char line[256] = {};
  std::string output;
  while (fgets(line, sizeof line, probe)) output += line;
  // pclose returns 0 only when ffprobe exited with status 0.
  EXPECT_EQ(pclose(probe), 0) << output;
  double duration = std::atof(output.c_str());
  EXPECT_GT(duration, 19.0) << output;
  EXPECT_LT(duration, 21.0) << output;
  // The second request finds the file complete in the cache, and the engine says so with this
  // status.
  EXPECT_TRUE(WaitForNotice(11, kFetchStatusAlreadyComplete));
}

TEST_F(MediaServerIntegration, StartNIsAnsweredLikeThePseudoStreamingServer) {
  const std::string source = Source("video/lesson-a.flv");
  // Twice: while nothing is cached (its own range request), then from the complete cache file.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int64_t start : {1000, 777777}) {
      Fetched part = Fetch(VideoUrl("video/lesson-a.flv", start, 0));
      ASSERT_EQ(part.code, CURLE_OK);
      // The length is the 13-byte header plus the rest of the file. For a start of 1000 and a file
      // of S bytes, that is S - 987.
      EXPECT_EQ(HeaderValue(part.head, "Content-Length"), std::to_string(13 + source.size() - start));
      EXPECT_TRUE(part.body == kFlvHeader + source.substr(start));
      // The demo's own start= answer is the reference the server must match byte for byte.
      auto reference = test::HttpGet(demo_->Url("/media/video/lesson-a.flv?start=" + std::to_string(start)));
      EXPECT_TRUE(part.body == reference.body);
    }
    if (round == 0) {
      // After round 0, a whole fetch fills the cache, so round 1 is served from the complete file.
      Fetch(VideoUrl("video/lesson-a.flv", 0, 0));
      ASSERT_TRUE(WaitForNotice(11, kFetchStatusComplete));
    }
  }
}

TEST_F(MediaServerIntegration, AStartEndRangeCarriesExactlyItsBytes) {
  const std::string source = Source("video/lesson-b.flv");
  Fetched part = Fetch(VideoUrl("video/lesson-b.flv", 1000, 5000, 26));
  ASSERT_EQ(part.code, CURLE_OK);
  // end is exclusive: bytes 1000 to 4999 are 4000 bytes, plus the 13-byte header, which gives
  // 4013.
  EXPECT_EQ(HeaderValue(part.head, "Content-Length"), "4013");
  EXPECT_TRUE(part.body == kFlvHeader + source.substr(1000, 4000));
  // A range from 0 gets no header: exactly the first 4096 bytes.
  Fetched head = Fetch(VideoUrl("video/lesson-b.flv", 0, 4096, 26));
  ASSERT_EQ(head.code, CURLE_OK);
  EXPECT_TRUE(head.body == source.substr(0, 4096));
}

TEST_F(MediaServerIntegration, DocumentPagesAndLessonXml) {
  const std::string page = Source("doc/13/page1.swf");
  Fetched document = Fetch(Root() + "?fileType=2&courseId=101&fileId=13&downloadUrl=" + DemoMedia("doc/13/page1.swf"));
  ASSERT_EQ(document.code, CURLE_OK);
  EXPECT_EQ(HeaderValue(document.head, "Content-Type"), "application/x-shockwave-flash");
  EXPECT_TRUE(document.body == page);
  ASSERT_TRUE(WaitForNotice(13, kFetchStatusComplete));
  // A document's cache name carries one more segment than a video's, as expected here.
  EXPECT_TRUE(test::ReadFile(cache_ + "77_13_13_page1.swf") == page);

  // fileType=5 passes a gateway path (not a full address) plus its own query parameters through
  // downloadUrl.
  Fetched lesson = Fetch(Root() + "?fileType=5&downloadUrl=/course.do&action=getLessonXml&courseId=101&id=15&v=1");
  ASSERT_EQ(lesson.code, CURLE_OK);
  EXPECT_EQ(HeaderValue(lesson.head, "Content-Type"), "text/xml;charset=utf-8");
  auto reference = test::HttpGet(demo_->Url("/course.do?action=getLessonXml&courseId=101&id=15&v=1"));
  ASSERT_EQ(reference.status, 200);
  EXPECT_EQ(lesson.body, reference.body);
  EXPECT_NE(lesson.body.find("<lesson"), std::string::npos);
  // The lesson XML is cached under the lesson id (15), not under a fileId.
  EXPECT_TRUE(test::WaitUntil([&] { return fs::exists(cache_ + "77_15.xml"); }));
  EXPECT_TRUE(NoticeStatuses(15).empty());  // lesson XML is fetched without notices
}

TEST_F(MediaServerIntegration, PlayStatusReachesTheTracker) {
  CAppContext& context = services_->context;
  context.StartTracking(101, 11, "oc", "1797095780000000");
  // The request path is spelled as the server expects it. A status=start report sets the tracked
  // time to 0.
  Fetched report = Fetch(Root() + "palyStatus.do?courseId=101&fileId=11&status=start&r=1");
  ASSERT_EQ(report.code, CURLE_OK);
  EXPECT_EQ(report.status, 200);
  EXPECT_EQ(report.body, "");
  EXPECT_TRUE(test::WaitUntil([&] { return context.GetLearnProgress().time == 0; }, 5s));

  context.StartTracking(101, 13, "oc", "1797095780000001");
  // A page report moves the tracked page, here to 3.
  Fetch(Root() + "palyStatus.do?courseId=101&fileId=13&page=3&r=2");
  EXPECT_TRUE(test::WaitUntil([&] { return context.GetLearnProgress().page == 3; }, 5s));
}

TEST_F(MediaServerIntegration, APlayerLeavingMidVideoIsReleasedAndLaterChunksDropped) {
  // At 4 MiB/s the file is far from done when the client leaves after 256 KiB.
  SlowDown("big.flv", 4 << 20);
  Fetched part = Fetch(VideoUrl("big/big.flv", 0, 0, 40), {}, 256 << 10);
  EXPECT_EQ(part.code, CURLE_WRITE_ERROR);
  ASSERT_TRUE(test::WaitUntil([&] { return !mainWindow_->Messages(UM_MEDIA_CONNECTION).empty(); }));
  auto closed = mainWindow_->Messages(UM_MEDIA_CONNECTION);
  // wParam 0 asks the main window to release the socket, not to stop its task.
  EXPECT_EQ(closed[0].wParam, 0);
  int socket = static_cast<int>(closed[0].lParam);
  EXPECT_TRUE(test::WaitUntil([&] { return engine_->RunningStreams() == 0; }));
  // Chunks arriving for the released socket may log a missing client at most once.
  EXPECT_LE(LogCount("Did not Find the Client!! the Socket = " + std::to_string(socket) + "\r\n"), 1u);
  // The file's download goes on for the cache.
  EXPECT_EQ(engine_->RunningDownloads(), 1u);
}

TEST_F(MediaServerIntegration, AStalledReaderIsGivenUp) {
  // The raw client sends its request and then never reads.
  test::RawClient reader(server_->GetPort(), 4096);
  // Keeps the leading "/" of the path: Root() ends in "/", so the cut is made one character
  // earlier.
  std::string target = VideoUrl("big/big.flv", 0, 0, 41).substr(Root().size() - 1);
  ASSERT_TRUE(reader.Send(test::GetRequest(target, "127.0.0.1:" + std::to_string(server_->GetPort()))));
  // It never reads: the server gives the connection up after its write budget.
  ASSERT_TRUE(test::WaitUntil([&] { return !mainWindow_->Messages(UM_MEDIA_CONNECTION).empty(); }, 60s));
  EXPECT_EQ(server_->ClientCount(), 0u);
  EXPECT_TRUE(test::WaitUntil([&] { return engine_->RunningStreams() == 0; }));
}

TEST_F(MediaServerIntegration, MoreThan64PlayersAtOnceAreAllServed) {
  const std::string source = Source("video/lesson-b.flv");
  // More than 64 connections at once, all open together.
  constexpr int kPlayers = 72;
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> handles;
  std::vector<std::string> bodies(kPlayers);
  for (int i = 0; i < kPlayers; ++i) {
    CURL* curl = curl_easy_init();
    // Player i starts at i*1000, so each body differs and can be checked against its own offset.
    std::string url = VideoUrl("video/lesson-b.flv", i * 1000, 0, 26);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bodies[i]);
    curl_multi_add_handle(multi, curl);
    handles.push_back(curl);
  }
  // 0 means libcurl puts no limit on total connections, so all 72 run in parallel.
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 0L);
  int running = 1;
  // Drives all transfers until none is running, waiting up to 100 ms between rounds.
  while (running > 0) {
    curl_multi_perform(multi, &running);
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  for (int i = 0; i < kPlayers; ++i) {
    // Player 0 starts at 0 and gets no header; every other player gets the 13-byte header first.
    std::string expected = (i == 0 ? std::string() : kFlvHeader) + source.substr(static_cast<size_t>(i) * 1000);
    EXPECT_TRUE(bodies[i] == expected) << "player " << i;
    curl_multi_remove_handle(multi, handles[i]);
    curl_easy_cleanup(handles[i]);
  }
  curl_multi_cleanup(multi);
}

TEST_F(MediaServerIntegration, StopDuringATransferEndsItAndItsTasks) {
  // Throttles up to five matching requests to 1 MiB/s, so the transfer is still running when Stop
  // comes.
  SlowDown("big.flv", 1 << 20, 5);
  auto transfer = std::async(std::launch::async, [&] { return Fetch(VideoUrl("big/big.flv", 0, 0, 42)); });
  ASSERT_TRUE(test::WaitUntil([&] { return engine_->RunningStreams() == 1; }));
  // Lets data flow before Stop, so that a running transfer is the one being cut.
  std::this_thread::sleep_for(300ms);
  server_->Stop();
  ASSERT_EQ(transfer.wait_for(10s), std::future_status::ready);
  Fetched cut = transfer.get();
  EXPECT_NE(cut.code, CURLE_OK);
  EXPECT_LT(cut.body.size(), kBigFileSize);
  ASSERT_TRUE(test::WaitUntil([&] { return !mainWindow_->Messages(UM_MEDIA_CONNECTION).empty(); }));
  // wParam 1 asks the main window to stop the socket's task, not only to release it.
  EXPECT_EQ(mainWindow_->Messages(UM_MEDIA_CONNECTION)[0].wParam, 1);
  // Stopping ends both the stream and the cache download of file 42.
  EXPECT_TRUE(test::WaitUntil([&] { return engine_->RunningStreams() == 0 && engine_->RunningDownloads() == 0; }));
  EXPECT_TRUE(WaitForNotice(42, kFetchStatusStopped));
}

TEST_F(MediaServerIntegration, AFileLargerThanOneConnectionIsReadToTheEndWithSuccessiveStarts) {
  std::string received;
  int connections = 0;
  // Each request starts where the data received so far ends. The limit of 10 only ends the loop if
  // the server keeps stopping early.
  while (received.size() < kBigFileSize && connections < 10) {
    int64_t start = static_cast<int64_t>(received.size());
    Fetched part = Fetch(VideoUrl("big/big.flv", start, 0, 43));
    ++connections;
    // Each connection announces the rest of the file and ends after 50 MiB at most.
    EXPECT_EQ(HeaderValue(part.head, "Content-Length"), std::to_string(kBigFileSize - start + (start > 0 ? 13 : 0)));
    std::string body = part.body;
    if (start > 0) {
      ASSERT_EQ(body.substr(0, 13), kFlvHeader);
      body.erase(0, 13);
    }
    ASSERT_FALSE(body.empty());
    // A connection may pass the per-connection cap by up to 256 KiB, since the cap is checked
    // after whole chunks.
    EXPECT_LE(body.size(), size_t{CLocalServerMgr::kMaxBytesPerConnection} + (256 << 10));
    received += body;
  }
  // 62,926,905 bytes need exactly two connections under a cap near 50 MiB.
  EXPECT_EQ(connections, 2);
  EXPECT_TRUE(received == *bigFile_);
  ASSERT_TRUE(WaitForNotice(43, kFetchStatusComplete));
  EXPECT_TRUE(test::ReadFile(cache_ + "77_43_big.flv") == *bigFile_);
}

TEST_F(MediaServerIntegration, ADownloadStoppedHalfwayResumesToAnIdenticalFile) {
  SlowDown("big.flv", 16 << 20);
  FetchTask task;
  task.courseId = 101;
  task.fileId = 44;
  task.notifyWindow = mainWindow_->handle();
  task.notifyMessage = UM_DOWNLOAD_ERROR;
  task.fileName = "77_44_big.flv";
  task.downloadUrl = DemoMedia("big/big.flv");
  task.cacheFolder = cache_;
  task.fileType = 1;
  fs::create_directories(cache_);
  ASSERT_TRUE(engine_->AddTask(task, nullptr));
  const std::string temp = cache_ + "77_44_big.flv.downloadtemp";
  // Waits until more than 20 MiB are on disk, so the resume has a real partial file.
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(temp) && fs::file_size(temp) > (20u << 20); }));
  // The engine goes away mid-transfer, as at a shutdown.
  mainWindow_->SetEngine(nullptr);
  engine_->Close();
  EXPECT_FALSE(fs::exists(cache_ + "77_44_big.flv"));
  // And as after a crash, the last bytes written may be lost.
  uintmax_t left = fs::file_size(temp) - 12345;
  fs::resize_file(temp, left);
  // Clears the demo's request log, so only the resumed run's requests are searched below.
  test::HttpGet(demo_->Url("/_demo/requests?clear=1"));

  engine_ = std::make_unique<CCurlFetchEngine>();
  ASSERT_TRUE(engine_->Start());
  mainWindow_->SetEngine(engine_.get());
  server_->SetFetchEngine(engine_.get());
  mainWindow_->ClearNotices();
  ASSERT_TRUE(engine_->AddTask(task, nullptr));
  ASSERT_TRUE(WaitForNotice(44, kFetchStatusComplete));
  EXPECT_TRUE(test::ReadFile(cache_ + "77_44_big.flv") == *bigFile_);
  auto log = test::HttpGet(demo_->Url("/_demo/requests"));
  // A "bytes=<left>-" range proves the engine resumed from the truncated file rather than starting
  // again.
  EXPECT_NE(log.body.find("bytes=" + std::to_string(left) + "-"), std::string::npos) << log.body.substr(0, 2000);
  // The first progress after the restart counts the bytes already there.
  auto notices = mainWindow_->Notices();
  ASSERT_FALSE(notices.empty());
  // The notices were cleared before the restart, so the first one here is the resumed task's first
  // progress.
  EXPECT_GE(notices.front().received, static_cast<int64_t>(left));
}

TEST_F(MediaServerIntegration, WhatCannotBeDeliveredIsAnsweredWithAnErrorNotLeftWaiting) {
  const int64_t size = static_cast<int64_t>(Source("video/lesson-b.flv").size());
  struct Case {
    const char* name;
    std::string url;
    long status;
  };
  // CURLE_OK with an empty body and the expected status shows the server answered and closed the
  // connection, rather than letting the client time out.
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    Fetched answer = Fetch(c.url);
    EXPECT_EQ(answer.code, CURLE_OK) << "answered and closed, not timed out";
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, "");
  };
  // Twice: while nothing is cached, then with every file complete in the cache.
  const Case notCached[] = {
      {"the service has no such file", VideoUrl("video/missing.flv", 0, 0, 50), 404},
      {"a start past the end", VideoUrl("video/lesson-b.flv", size + 1000, 0, 26), 416},
      {"a start at the end", VideoUrl("video/lesson-b.flv", size, 0, 26), 416},
      {"an empty file", VideoUrl("big/empty.flv", 0, 0, 51), 416},
  };
  for (const Case& c : notCached) check(c);
  // A whole fetch caches lesson-b. The empty file's earlier request has already started its own
  // download, so file 51 completes as well.
  Fetch(VideoUrl("video/lesson-b.flv", 0, 0, 26));
  ASSERT_TRUE(WaitForNotice(26, kFetchStatusComplete));
  ASSERT_TRUE(WaitForNotice(51, kFetchStatusComplete));
  ASSERT_TRUE(fs::exists(cache_ + "77_51_empty.flv"));
  const Case cached[] = {
      {"a start past the end, cached", VideoUrl("video/lesson-b.flv", size + 1000, 0, 26), 416},
      {"a start at the end, cached", VideoUrl("video/lesson-b.flv", size, 0, 26), 416},
      {"an empty file, cached", VideoUrl("big/empty.flv", 0, 0, 51), 416},
  };
  for (const Case& c : cached) check(c);
  // The answer goes out before its connection leaves the table.
  EXPECT_TRUE(test::WaitUntil([&] { return server_->ClientCount() == 0; }));
}

TEST_F(MediaServerIntegration, ASourceCutMidTransferClosesTheConnectionAndStartNGoesOn) {
  const std::string source = Source("video/lesson-a.flv");
  // Every request for the file is cut, the download's attempts and the stream's own alike.
  auto fault = test::HttpGet(demo_->Url("/_demo/fault?mode=cut&bytes=300000&match=lesson-a.flv&count=0"));
  ASSERT_EQ(fault.status, 200) << fault.body;
  Fetched cut = Fetch(VideoUrl("video/lesson-a.flv", 0, 0));
  // The answer announced the whole file's length, but fewer bytes came before the close, so
  // libcurl reports CURLE_PARTIAL_FILE.
  EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE) << "closed early, not left waiting";
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(HeaderValue(cut.head, "Content-Length"), std::to_string(source.size()));
  ASSERT_GE(cut.body.size(), 300000u);
  ASSERT_LT(cut.body.size(), source.size());
  EXPECT_TRUE(cut.body == source.substr(0, cut.body.size()));
  EXPECT_TRUE(test::WaitUntil([&] { return server_->ClientCount() == 0; }));

  // The service is back: the player goes on from where it stopped.
  test::HttpGet(demo_->Url("/_demo/faults?clear=1"));
  // The player asks again from the byte where it stopped.
  Fetched rest = Fetch(VideoUrl("video/lesson-a.flv", static_cast<int64_t>(cut.body.size()), 0));
  ASSERT_EQ(rest.code, CURLE_OK);
  // The resumed answer starts with the 13-byte header, which is dropped before joining. std::min
  // keeps substr within bounds if the body came back shorter.
  EXPECT_TRUE(cut.body + rest.body.substr(std::min<size_t>(13, rest.body.size())) == source);
}

TEST_F(MediaServerIntegration, MendedFaults) {
  std::string port = std::to_string(server_->GetPort());
  // Another Host than the server's own names is refused (DNS rebinding).
  Fetched rebound = Fetch(VideoUrl("video/lesson-b.flv", 0, 0, 26), {"Host: rebound.example:" + port});
  EXPECT_EQ(rebound.status, 403);
  // localhost counts as one of the server's own names.
  Fetched local = Fetch(VideoUrl("video/lesson-b.flv", 0, 0, 26), {"Host: localhost:" + port});
  EXPECT_EQ(local.status, 200);

  // Download addresses outside the service are never fetched.
  test::RangeFileServer outsider;
  // The outside server also holds the same file, so only the refusal can keep it from being
  // fetched.
  outsider.AddFile("/media/video/lesson-b.flv", Source("video/lesson-b.flv"));
  // Three refused sources: another local server, a file: address, and the media server's own
  // address.
  for (std::string url : std::vector<std::string>{outsider.Url("/media/video/lesson-b.flv"), "file:///etc/passwd",
                                                  Root() + "lesson-b.flv"}) {
    SCOPED_TRACE(url);
    Fetched refused = Fetch(Root() + "x.flv?fileType=1&courseId=101&fileId=26&downloadUrl=" + url + "&start=0&end=0");
    EXPECT_EQ(refused.status, 403);
  }
  // Zero requests shows that the outside server was never contacted, not merely that the client
  // got a 403.
  EXPECT_EQ(outsider.RequestCount(), 0u);

  // A request path that climbs out of the folder still names a file inside the cache folder.
  Fetched climbing = Fetch(Root() + "../../escape/lesson-b.flv?fileType=1&courseId=101&fileId=27&downloadUrl=" +
                           DemoMedia("video/lesson-b.flv") + "&start=0&end=0");
  // The cache name is built from the file's base name, so the climbing path still gives
  // 77_27_lesson-b.flv.
  EXPECT_EQ(climbing.status, 200);
  ASSERT_TRUE(WaitForNotice(27, kFetchStatusComplete));
  EXPECT_TRUE(fs::exists(cache_ + "77_27_lesson-b.flv"));
  EXPECT_FALSE(fs::exists(folders_->data() + "escape"));
  EXPECT_FALSE(fs::exists(folders_->root() + "escape"));
}

}  // namespace
}  // namespace orin
