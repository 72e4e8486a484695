/*
 * Exercises the curl fetch engine against a local range file server, checking what lands in a
 * temporary cache folder, what notices reach a message queue window, and what bytes reach
 * per-socket data callbacks. Plain downloads pass no data callback and are judged by their
 * progress, complete and failed notices and by the final cache file. Stream tasks carry a socket
 * number; their chunks and end reports are routed through the global `g_sinks` map to a
 * `StreamSink`, which the test registers before adding the task. `StreamGate` blocks stream
 * callbacks to fill the stream thread pool. Each fixture test gets its own folders, server, window
 * and engine, closed in `TearDown`.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>

#include "course/cache_download.h"
#include "course/curl_fetch_engine.h"
#include "platform/message_queue_window.h"
#include "platform/tick.h"
#include "support/byte_pattern.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"
#include "support/wait_until.h"
#include "unit/course/range_file_server.h"

namespace orin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Declared ahead so that `g_sinks` can hold sink pointers before the struct body.
struct StreamSink;

// The sinks by socket number; a stream whose sink is gone delivers to nothing.
std::mutex g_sinks_lock;
// Engine threads read this map from the callbacks and tests write it, always under `g_sinks_lock`;
// a socket number maps to at most one sink.
std::map<int, StreamSink*> g_sinks;

// What a stream delivered to the data callback, found by the task's socket number.
struct StreamSink {
  StreamSink() = default;
  // Copying is deleted because `g_sinks` stores the sink's address; a copy would not be
  // registered, and the original's entry would outlive a moved value.
  StreamSink(const StreamSink&) = delete;
  StreamSink& operator=(const StreamSink&) = delete;
  // A stream may still be ending (its end callback) when the test that made the sink returns.
  ~StreamSink() {
    std::lock_guard<std::mutex> registry(g_sinks_lock);
    // Removes every entry that points at this sink, under the registry lock the callbacks take
    // first, so a late chunk or end finds no entry and returns instead of writing into a destroyed
    // sink.
    std::erase_if(g_sinks, [this](const auto& entry) { return entry.second == this; });
  }

  // Guards all fields below; callbacks write them on engine threads while the test thread waits on
  // them or reads them.
  std::mutex lock;
  // Notified after each appended chunk and each recorded end, so both wait methods share one
  // condition.
  std::condition_variable grown;
  std::string bytes;
  // The `total` argument of each chunk call, in arrival order; tests expect it to be the file size
  // minus the start offset.
  std::vector<int64_t> totals;
  int chunks = 0;
  // Tests compare this with a one-element vector, so a second end report for the same stream fails
  // them.
  std::vector<StreamEnd> ends;  // what the end callback was told

  // Returns true as soon as at least `count` bytes are collected, including bytes that arrived
  // before the call; it returns false once `limit` passes.
  bool WaitForBytes(size_t count, std::chrono::milliseconds limit = 20000ms) {
    std::unique_lock<std::mutex> guard(lock);
    return grown.wait_for(guard, limit, [&] { return bytes.size() >= count; });
  }
  // Locked read for use while chunks may still be arriving.
  size_t Size() {
    std::lock_guard<std::mutex> guard(lock);
    return bytes.size();
  }
  // True once any end has been recorded, false after `limit`.
  bool WaitForEnd(std::chrono::milliseconds limit = 20000ms) {
    std::unique_lock<std::mutex> guard(lock);
    return grown.wait_for(guard, limit, [&] { return !ends.empty(); });
  }
};

// Data callback for stream tasks. The registry lock stays held while the sink is written, so the
// sink's destructor cannot run in between. A socket with no sink drops the chunk, yet still
// returns 0.
int CollectChunk(int socket, const char* chunk, int64_t length, int64_t total, int, CLocalServerMgr*) {
  std::lock_guard<std::mutex> registry(g_sinks_lock);
  auto found = g_sinks.find(socket);
  if (found == g_sinks.end()) return 0;
  StreamSink* sink = found->second;
  std::lock_guard<std::mutex> guard(sink->lock);
  // Appends exactly `length` bytes, so `bytes` is the concatenation of this socket's chunks in
  // callback order.
  sink->bytes.append(chunk, static_cast<size_t>(length));
  sink->totals.push_back(total);
  ++sink->chunks;
  sink->grown.notify_all();
  return 0;
}

// End callback for every task built by `Task`. It records each end it is told about, so duplicates
// stay visible; a socket without a sink ignores the end.
void CollectEnd(int socket, StreamEnd end, CLocalServerMgr*) {
  std::lock_guard<std::mutex> registry(g_sinks_lock);
  auto found = g_sinks.find(socket);
  if (found == g_sinks.end()) return;
  StreamSink* sink = found->second;
  std::lock_guard<std::mutex> guard(sink->lock);
  sink->ends.push_back(end);
  sink->grown.notify_all();
}

// Holds every chunk handed to it until the gate opens, as players that take nothing for a while
// do; counts the streams that ended.
struct StreamGate {
  // Single global gate (`g_gate`). `held` counts callbacks blocked right now, `ended` counts end
  // callbacks, and nothing shown sets `open` back to false.
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  size_t held = 0;
  size_t ended = 0;

  void Open() {
    std::lock_guard<std::mutex> guard(lock);
    open = true;
    changed.notify_all();
  }
  // Takes a reference to one of this gate's counters so the same wait serves `held` and `ended`;
  // it reads the counter under `lock` and gives up after 20 s.
  bool WaitFor(const size_t& count, size_t wanted) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, 20000ms, [&] { return count == wanted; });
  }
};
StreamGate g_gate;

// Blocks the calling stream thread until the gate opens. `held` rises before the wait and falls
// after it, so it equals the number of threads stuck here; with 120 players it peaks at the pool's
// maximum.
int HoldChunk(int, const char*, int64_t, int64_t, int, CLocalServerMgr*) {
  std::unique_lock<std::mutex> guard(g_gate.lock);
  ++g_gate.held;
  g_gate.changed.notify_all();
  g_gate.changed.wait(guard, [] { return g_gate.open; });
  --g_gate.held;
  return 0;
}

// Counts stream ends so a test can wait until all players have finished.
void CountEnd(int, StreamEnd, CLocalServerMgr*) {
  std::lock_guard<std::mutex> guard(g_gate.lock);
  ++g_gate.ended;
  g_gate.changed.notify_all();
}

// Each test gets fresh temporary folders, a fresh server, a window and an engine; `engine_` is
// started by the tests that need it.
class FetchEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `cache_` ends in '/', so cache file names are appended to it directly when building paths.
    cache_ = folders_.data() + "cache/";
    fs::create_directories(cache_);
  }
  void TearDown() override {
    // The engine is closed before the map is emptied; emptying it also drops entries that tests
    // added directly rather than through a sink they destroyed.
    engine_.Close();
    std::lock_guard<std::mutex> registry(g_sinks_lock);
    g_sinks.clear();
  }

  // Every task uses course 5 and file 9, which `StopTask(5, 9, 0)` relies on. The socket defaults
  // to -1 for plain downloads, and notices are posted to `window_` with `UM_DOWNLOAD_ERROR`.
  FetchTask Task(const std::string& path, const std::string& name, int socket = -1, int64_t start = 0) {
    FetchTask task;
    task.courseId = 5;
    task.fileId = 9;
    task.socket = socket;
    task.notifyWindow = window_.handle();
    task.notifyMessage = UM_DOWNLOAD_ERROR;
    task.startOffset = start;
    task.fileName = name;
    task.downloadUrl = server_.Url(path);
    task.cacheFolder = cache_;
    task.fileType = 1;
    // Routes every task's end report through `g_sinks`; tests that count ends instead replace it.
    task.endCallback = &CollectEnd;
    return task;
  }
  // Adds a stream task whose chunks land in `sink`.
  bool AddStream(FetchTask task, StreamSink& sink) {
    {
      // Registered before `AddTask`, because chunks that arrive before the entry exists are
      // dropped by `CollectChunk`.
      std::lock_guard<std::mutex> registry(g_sinks_lock);
      g_sinks[task.socket] = &sink;
    }
    return engine_.AddTask(task, &CollectChunk);
  }

  // One message taken from the window. A nonzero `wParam` is an error code such as
  // `kErrorWriteFault`; the status fields stay zero unless the message carried a fetch notice.
  // `atMs` is the tick count at receipt.
  struct Seen {
    int wParam;
    int status;
    int64_t received, total;
    std::string path, error;
    uint64_t atMs;
  };
  // Notices up to and including the first with a status in `last` (or a wParam error when
  // `last` holds 0), waiting at most `limit`.
  std::vector<Seen> NoticesUntil(std::vector<int> last, std::chrono::milliseconds limit = 20000ms) {
    std::vector<Seen> seen;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      // Waits at most 50 ms, so the deadline is rechecked at least that often; a timeout yields no
      // message and the loop simply continues.
      auto message = window_.TakeMessage(50ms);
      if (!message) continue;
      // Status, lengths and strings start empty so an error-only message keeps status 0.
      Seen entry{static_cast<int>(message->wParam), 0, 0, 0, {}, {}, TickCountMs()};
      if (auto notice = TakeFetchNotice(*message)) {
        entry.status = notice->status;
        entry.received = notice->receivedLength;
        entry.total = notice->totalLength;
        entry.path = notice->localPath;
        entry.error = notice->errorText;
        // The notice's fields are copied first and the notice is then handed back to the engine.
        engine_.FreeNotice(std::move(notice));
      }
      seen.push_back(entry);
      // Error messages map to key 0 and others to their status. For example, with `last` =
      // {kFetchStatusFailed} a write-fault error is collected and the loop stops at the failed
      // notice. A timeout returns whatever was gathered.
      int key = entry.wParam != 0 ? 0 : entry.status;
      if (std::find(last.begin(), last.end(), key) != last.end()) break;
    }
    return seen;
  }

  test::TempFolders folders_;
  std::string cache_;
  test::RangeFileServer server_;
  CMessageQueueWindow window_{"__op3MainWnd__"};
  CCurlFetchEngine engine_;
};

TEST_F(FetchEngineTest, ADownloadFillsTheCacheAndReportsProgressThenCompletion) {
  const std::string file = test::BytePattern(3 << 20, 1);
  server_.AddFile("/media/a.flv", file);
  // 3 MiB served at 3 MiB per second, so the download lasts about a second and yields several
  // progress notices.
  server_.Misbehave("/media/a.flv", {.bytesPerSecond = 3 << 20});
  ASSERT_TRUE(engine_.Start());
  uint64_t began = TickCountMs();
  // A null data callback makes this a plain download with no stream.
  ASSERT_TRUE(engine_.AddTask(Task("/media/a.flv", "77_9_a.flv"), nullptr));
  auto notices = NoticesUntil({kFetchStatusComplete, kFetchStatusFailed});
  uint64_t elapsed = TickCountMs() - began;
  ASSERT_FALSE(notices.empty());
  const Seen& done = notices.back();
  ASSERT_EQ(done.status, kFetchStatusComplete);
  EXPECT_EQ(done.total, static_cast<int64_t>(file.size()));
  EXPECT_EQ(done.path, cache_ + "77_9_a.flv");
  ASSERT_GE(notices.size(), 2u);
  int64_t last = 0;
  // Every notice but the last is progress, reported against the `.downloadtemp` name; only
  // completion names the final file.
  for (size_t i = 0; i + 1 < notices.size(); ++i) {
    EXPECT_EQ(notices[i].status, kFetchStatusProgress);
    EXPECT_GE(notices[i].received, last);
    EXPECT_EQ(notices[i].total, static_cast<int64_t>(file.size()));
    EXPECT_EQ(notices[i].path, cache_ + "77_9_a.flv.downloadtemp");
    last = notices[i].received;
  }
  // Progress comes at most every 500 ms.
  EXPECT_LE(notices.size() - 1, elapsed / CCacheDownload::kProgressIntervalMs + 1);
  EXPECT_EQ(test::ReadFile(cache_ + "77_9_a.flv"), file);
  EXPECT_FALSE(fs::exists(cache_ + "77_9_a.flv.downloadtemp"));
}

TEST_F(FetchEngineTest, APartialCacheFileIsResumedOrStartedAgainAsTheServerAnswers) {
  const std::string file = test::BytePattern(2 << 20, 2);
  // Each case leaves a 1,000,000-byte partial cache file. A resumed range request picks up at
  // 1000000. Ignoring the range sends the whole file, which replaces the stale bytes in one
  // request. A reply from a shifted offset forces a new request without a range. A cut after
  // 300000 bytes resumes at 1000000 + 300000 = 1300000.
  struct Case {
    const char* name;
    test::RangeFileServer::Behaviour behaviour;
    bool goodPartial;  // the partial file holds the file's first bytes (else stale bytes)
    // Server log entries this case must add: the path, plus the Range value when one was sent.
    std::vector<std::string> requests;
  } cases[] = {
      {"resumed with a range", {.uses = 0}, true, {"/f.flv bytes=1000000-"}},
      {"server ignores the range", {.ignoreRange = true}, false, {"/f.flv bytes=1000000-"}},
      {"server answers from another offset", {.rangeShift = 10}, false, {"/f.flv bytes=1000000-", "/f.flv"}},
      {"broken transfer resumes where it stopped",
       {.cutAfter = 300000},
       true,
       {"/f.flv bytes=1000000-", "/f.flv bytes=1300000-"}},
  };
  ASSERT_TRUE(engine_.Start());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = "/f.flv";
    // The same server path is re-added for each case with new behaviour, while the cache name
    // changes so that earlier finished files play no part.
    server_.AddFile(path, file);
    server_.Misbehave(path, c.behaviour);
    std::string name = "77_9_f" + std::to_string(n++) + ".flv";
    test::WriteFile(cache_ + name + ".downloadtemp",
                    c.goodPartial ? file.substr(0, 1000000) : std::string(1000000, 'x'));
    // The server's request log grows across cases, so only entries after `before` are compared.
    size_t before = server_.RequestCount();
    ASSERT_TRUE(engine_.AddTask(Task(path, name), nullptr));
    auto notices = NoticesUntil({kFetchStatusComplete, kFetchStatusFailed});
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().status, kFetchStatusComplete);
    EXPECT_TRUE(test::ReadFile(cache_ + name) == file);
    auto requests = server_.Requests();
    EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<long>(before), requests.end()), c.requests);
  }
}

TEST_F(FetchEngineTest, ErrorStatusesEndInAFailedNotice) {
  server_.AddFile("/gone.flv", "x");
  // A 404 is expected to fail after a single request.
  server_.Misbehave("/gone.flv", {.status = 404});
  server_.AddFile("/busy.flv", "x");
  // 503 for the next 100 uses, more than any retry count, so every attempt fails.
  server_.Misbehave("/busy.flv", {.status = 503, .uses = 100});
  ASSERT_TRUE(engine_.Start());
  ASSERT_TRUE(engine_.AddTask(Task("/gone.flv", "77_9_gone.flv"), nullptr));
  auto notices = NoticesUntil({kFetchStatusComplete, kFetchStatusFailed});
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().status, kFetchStatusFailed);
  EXPECT_EQ(notices.back().error, "HTTP status 404");
  EXPECT_EQ(server_.RequestCount(), 1u);  // not worth a second attempt

  ASSERT_TRUE(engine_.AddTask(Task("/busy.flv", "77_9_busy.flv"), nullptr));
  notices = NoticesUntil({kFetchStatusComplete, kFetchStatusFailed});
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().status, kFetchStatusFailed);
  // The one 404 request plus `kMaxAttempts` requests for the busy file.
  EXPECT_EQ(server_.RequestCount(), 1u + CCacheDownload::kMaxAttempts);
  EXPECT_FALSE(fs::exists(cache_ + "77_9_gone.flv"));
}

TEST_F(FetchEngineTest, AFileThatCannotBeWrittenPostsItsWindowsError) {
  server_.AddFile("/a.flv", test::BytePattern(1000, 3));
  fs::create_directories(cache_ + "77_9_a.flv.downloadtemp");  // the temporary name is taken by a folder
  ASSERT_TRUE(engine_.Start());
  ASSERT_TRUE(engine_.AddTask(Task("/a.flv", "77_9_a.flv"), nullptr));
  // Two messages are expected: first a window error (`kErrorWriteFault` in `wParam`) and then the
  // failed notice.
  auto notices = NoticesUntil({kFetchStatusFailed});
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].wParam, kErrorWriteFault);
  EXPECT_EQ(notices[1].status, kFetchStatusFailed);

  struct Case {
    // `errno` values paired with the error code the engine posts; a full disk and an exceeded
    // quota both map to disk full.
    int error, windows;
  } cases[] = {{ENOSPC, kErrorDiskFull},
               {EDQUOT, kErrorDiskFull},
               {EACCES, kErrorAccessDenied},
               {EROFS, kErrorWriteProtect},
               {EIO, kErrorWriteFault}};
  for (const Case& c : cases) EXPECT_EQ(CCacheDownload::WindowsErrorFromErrno(c.error), c.windows) << c.error;
}

TEST_F(FetchEngineTest, UnsafeNamesAndAddressesAreRefused) {
  ASSERT_TRUE(engine_.Start());
  server_.AddFile("/a.flv", "abc");
  // Refused names: a parent step, a separator, empty, ".", "..", an embedded NUL (a 3-byte string
  // built with its length) and a 300-character name.
  for (std::string name : std::vector<std::string>{"../escape.flv", "a/b.flv", "", ".", "..", std::string("a\0b", 3),
                                                   std::string(300, 'n')}) {
    // A refused name makes `AddTask` return false and still posts exactly one failed notice, which
    // is drained within 2 s.
    EXPECT_FALSE(engine_.AddTask(Task("/a.flv", name), nullptr)) << name;
    auto notices = NoticesUntil({kFetchStatusFailed}, 2000ms);
    ASSERT_EQ(notices.size(), 1u);
  }
  for (std::string url :
       std::vector<std::string>{"file:///etc/passwd", "ftp://127.0.0.1/a.flv", "", "127.0.0.1/a.flv"}) {
    // Bad URLs are only checked for a false result; no notice is awaited for them.
    FetchTask task = Task("/a.flv", "77_9_ok.flv");
    task.downloadUrl = url;
    EXPECT_FALSE(engine_.AddTask(task, nullptr)) << url;
  }
  // Nothing may be written one level above the cache folder, where "../escape.flv" would land.
  EXPECT_FALSE(fs::exists(folders_.data() + "escape.flv"));
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(FetchEngineTest, ACompleteCacheFileIsStreamedFromTheStartOffsetWithoutTheNetwork) {
  const std::string file = test::BytePattern(700000, 4);
  test::WriteFile(cache_ + "77_9_c.flv", file);
  ASSERT_TRUE(engine_.Start());
  StreamSink sink;
  // Socket 41 starting at 123456 into a 700000-byte cached file, so 576544 bytes are expected.
  FetchTask task = Task("/c.flv", "77_9_c.flv", 41, 123456);
  // Marking the task complete makes the engine stream from the cache file; the zero request count
  // at the end shows that no request was made.
  task.taskState = kFetchTaskStateComplete;
  ASSERT_TRUE(AddStream(task, sink));
  ASSERT_TRUE(sink.WaitForBytes(file.size() - 123456));
  auto notices = NoticesUntil({kFetchStatusAlreadyComplete}, 5000ms);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().status, kFetchStatusAlreadyComplete);
  // Held while reading `bytes` and `totals`, because callbacks may still be running.
  std::lock_guard<std::mutex> guard(sink.lock);
  EXPECT_TRUE(sink.bytes == file.substr(123456));
  // Each chunk reports the remaining length (700000 - 123456) as its total, not the file size.
  for (int64_t total : sink.totals) EXPECT_EQ(total, static_cast<int64_t>(file.size()) - 123456);
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(FetchEngineTest, ABurstOfPlayersIsServedByABoundedPoolOfStreamThreadsThatShrinksBack) {
  constexpr size_t kPlayers = 120;
  test::WriteFile(cache_ + "77_9_c.flv", test::BytePattern(1000, 4));
  // A separate engine whose idle threads end quickly; the fixture's `engine_` is never started
  // here.
  CCurlFetchEngine engine(100ms);  // threads beyond the kept ones end after 100 ms without a stream
  ASSERT_TRUE(engine.Start());
  struct OpenAtEnd {
    // Opening the gate releases every thread blocked in `HoldChunk`.
    ~OpenAtEnd() { g_gate.Open(); }
  } openAtEnd;  // a failed assertion must not leave the threads held
  for (size_t i = 0; i < kPlayers; ++i) {
    // Sockets 1000 to 1119, all streaming the same cached 1000-byte file.
    FetchTask task = Task("/c.flv", "77_9_c.flv", 1000 + static_cast<int>(i));
    task.endCallback = &CountEnd;
    ASSERT_TRUE(engine.AddTask(task, &HoldChunk));
  }
  // Every thread holds a player that takes nothing; the other players wait for a thread.
  ASSERT_TRUE(g_gate.WaitFor(g_gate.held, CCurlFetchEngine::kMaxStreamThreads));
  EXPECT_EQ(engine.StreamThreads(), CCurlFetchEngine::kMaxStreamThreads);
  // Streams still waiting for a thread count as running, so all 120 are counted.
  EXPECT_EQ(engine.RunningStreams(), kPlayers);
  g_gate.Open();
  ASSERT_TRUE(g_gate.WaitFor(g_gate.ended, kPlayers));
  EXPECT_LE(engine.StreamThreads(), CCurlFetchEngine::kMaxStreamThreads);
  // Without streams the pool shrinks back to the threads it keeps.
  EXPECT_TRUE(test::WaitUntil([&] { return engine.StreamThreads() == CCurlFetchEngine::kKeptStreamThreads; }));
  StreamSink later;
  {
    std::lock_guard<std::mutex> registry(g_sinks_lock);
    // Registered by hand because `AddStream` adds to `engine_`, not to this local engine; 2000 is
    // clear of the earlier socket range.
    g_sinks[2000] = &later;
  }
  ASSERT_TRUE(engine.AddTask(Task("/c.flv", "77_9_c.flv", 2000), &CollectChunk));
  ASSERT_TRUE(later.WaitForEnd());
  EXPECT_EQ(later.Size(), 1000u);
  EXPECT_EQ(engine.StreamThreads(), CCurlFetchEngine::kKeptStreamThreads);  // served by a kept thread
  engine.Close();
  // After `Close` the pool has no threads at all.
  EXPECT_EQ(engine.StreamThreads(), 0u);
}

TEST_F(FetchEngineTest, AFullDiskIsReportedOncePerDownloadNotOncePerSeek) {
  const std::string file = test::BytePattern(300000, 7);
  server_.AddFile("/full.flv", file);
  // Every write of the cache file fails as it does on a full disk (ENOSPC).
  fs::create_symlink("/dev/full", cache_ + "77_9_full.flv.downloadtemp");
  ASSERT_TRUE(engine_.Start());
  // Drains every queued message without waiting, returns each notice, and counts the disk-full
  // errors.
  auto diskFullReports = [&] {
    size_t reports = 0;
    while (auto message = window_.TakeMessage(0ms)) {
      if (auto notice = TakeFetchNotice(*message)) engine_.FreeNotice(std::move(notice));
      reports += message->wParam == kErrorDiskFull;
    }
    return reports;
  };
  size_t reports = 0;
  for (int seek = 0; seek < 4; ++seek) {
    SCOPED_TRACE(seek);
    StreamSink sink;
    // Starts at 0, 70000, 140000 and 210000 on sockets 300 to 303.
    int64_t start = seek * 70000;
    ASSERT_TRUE(AddStream(Task("/full.flv", "77_9_full.flv", 300 + seek, start), sink));
    ASSERT_TRUE(sink.WaitForEnd());
    EXPECT_EQ(sink.ends, std::vector<StreamEnd>{StreamEnd::kDelivered});
    // The stream still gets its bytes even though the cache file cannot be written.
    EXPECT_TRUE(sink.bytes == file.substr(static_cast<size_t>(start))) << "the player is served from the network";
    // Waits for the download to finish so that its report is queued before this round's count.
    ASSERT_TRUE(test::WaitUntil([&] { return engine_.RunningDownloads() == 0; }));
    reports += diskFullReports();
  }
  // Four seeks over one file yield a single disk-full report.
  EXPECT_EQ(reports, 1u);
  // Asking to download the file again is a new download, which may report again.
  ASSERT_TRUE(engine_.AddTask(Task("/full.flv", "77_9_full.flv"), nullptr));
  auto notices = NoticesUntil({kFetchStatusFailed});
  // Disk-full error first, then the failed notice.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].wParam, kErrorDiskFull);
  EXPECT_FALSE(fs::exists(cache_ + "77_9_full.flv"));
}

TEST_F(FetchEngineTest, AFileThatPlaysWhileItDownloadsIsFetchedOnce) {
  const std::string file = test::BytePattern(4 << 20, 5);
  server_.AddFile("/d.flv", file);
  // 4 MiB at 4 MiB per second keeps the download running while both streams start.
  server_.Misbehave("/d.flv", {.bytesPerSecond = 4 << 20});
  ASSERT_TRUE(engine_.Start());
  ASSERT_TRUE(engine_.AddTask(Task("/d.flv", "77_9_d.flv"), nullptr));
  StreamSink first, second;
  ASSERT_TRUE(AddStream(Task("/d.flv", "77_9_d.flv", 51, 0), first));
  std::this_thread::sleep_for(200ms);
  // Starts 200 ms later, at offset 100, on socket 52.
  ASSERT_TRUE(AddStream(Task("/d.flv", "77_9_d.flv", 52, 100), second));
  ASSERT_TRUE(first.WaitForBytes(file.size()));
  ASSERT_TRUE(second.WaitForBytes(file.size() - 100));
  EXPECT_TRUE(first.bytes == file);
  EXPECT_TRUE(second.bytes == file.substr(100));
  // Only the single download request appears, so both streams are fed from the download rather
  // than from requests of their own.
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"/d.flv"});
  auto notices = NoticesUntil({kFetchStatusComplete});
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().status, kFetchStatusComplete);
  EXPECT_TRUE(test::ReadFile(cache_ + "77_9_d.flv") == file);
}

TEST_F(FetchEngineTest, AStartBeyondTheDownloadedPartHasARequestOfItsOwn) {
  const std::string file = test::BytePattern(4 << 20, 6);
  server_.AddFile("/e.flv", file);
  // At 2 MiB per second the 4 MiB download needs about 1.5 s to reach 3 MiB.
  server_.Misbehave("/e.flv", {.bytesPerSecond = 2 << 20});  // only the download is slow
  ASSERT_TRUE(engine_.Start());
  ASSERT_TRUE(engine_.AddTask(Task("/e.flv", "77_9_e.flv"), nullptr));
  // Waits for the download's request so that it comes first in the server log.
  ASSERT_TRUE(test::WaitUntil([&] { return server_.RequestCount() > 0; }));
  StreamSink seek;
  const int64_t kStart = 3 << 20;
  ASSERT_TRUE(AddStream(Task("/e.flv", "77_9_e.flv", 61, kStart), seek));
  ASSERT_TRUE(seek.WaitForBytes(file.size() - kStart));
  EXPECT_TRUE(seek.bytes == file.substr(kStart));
  // The first chunk's total is 4194304 - 3145728 = 1048576, the length from the start offset.
  EXPECT_EQ(seek.totals.front(), static_cast<int64_t>(file.size()) - kStart);
  // The seek's own request asks for bytes=3145728- (that is, 3 << 20).
  EXPECT_EQ(server_.Requests(), (std::vector<std::string>{"/e.flv", "/e.flv bytes=3145728-"}));
  auto notices = NoticesUntil({kFetchStatusComplete});
  ASSERT_FALSE(notices.empty());
  EXPECT_TRUE(test::ReadFile(cache_ + "77_9_e.flv") == file);  // written by the download alone
}

TEST_F(FetchEngineTest, EveryStreamTellsOnceHowItEnded) {
  const std::string file = test::BytePattern(300000, 8);
  server_.AddFile("/whole.flv", file);
  server_.AddFile("/empty.flv", "");
  const std::string longFile = test::BytePattern(2 << 20, 9);
  server_.AddFile("/cut.flv", longFile);
  // Every request for it is cut: the download's attempts and the stream's own request alike.
  server_.Misbehave("/cut.flv", {.cutAfter = 100000, .uses = 100});
  test::WriteFile(cache_ + "77_9_cached.flv", file);
  test::WriteFile(cache_ + "77_9_cached-empty.flv", "");
  struct Case {
    const char* name;
    std::string path, cacheName;
    int64_t start;
    StreamEnd end;
    // For a cut source this is a lower bound; for other cases it is the exact count.
    size_t bytes;  // delivered before the end (at least, for a cut)
  } cases[] = {
      {"the whole file", "/whole.flv", "77_9_whole.flv", 0, StreamEnd::kDelivered, file.size()},
      {"a file the service lacks", "/missing.flv", "77_9_missing.flv", 0, StreamEnd::kNotFound, 0},
      {"a start past the end, not cached", "/whole.flv", "77_9_past.flv", 400000, StreamEnd::kOutOfRange, 0},
      {"a start past the end, cached", "/cached.flv", "77_9_cached.flv", 400000, StreamEnd::kDelivered, 0},
      {"a start at the end, cached", "/cached.flv", "77_9_cached.flv", 300000, StreamEnd::kDelivered, 0},
      {"an empty file, not cached", "/empty.flv", "77_9_empty.flv", 0, StreamEnd::kDelivered, 0},
      {"an empty file, cached", "/cached-empty.flv", "77_9_cached-empty.flv", 0, StreamEnd::kDelivered, 0},
      {"a source cut mid-way every time", "/cut.flv", "77_9_cut.flv", 0, StreamEnd::kFailed, 100000},
  };
  ASSERT_TRUE(engine_.Start());
  // Incremented before use, so the cases run on sockets 71 to 78.
  int socket = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamSink sink;
    ASSERT_TRUE(AddStream(Task(c.path, c.cacheName, ++socket, c.start), sink));
    ASSERT_TRUE(sink.WaitForEnd(60000ms));
    // Each case waits until no streams are running, so its end cannot be confused with the next
    // case's.
    ASSERT_TRUE(test::WaitUntil([&] { return engine_.RunningStreams() == 0; }));
    std::lock_guard<std::mutex> guard(sink.lock);
    EXPECT_EQ(sink.ends, std::vector<StreamEnd>{c.end});
    // A failed stream must hold a true prefix of the file, at least 100000 bytes long and shorter
    // than the whole file.
    if (c.end == StreamEnd::kFailed) {
      EXPECT_GE(sink.bytes.size(), c.bytes);
      EXPECT_LT(sink.bytes.size(), longFile.size());
      EXPECT_TRUE(sink.bytes == longFile.substr(0, sink.bytes.size()));
    } else {
      EXPECT_EQ(sink.bytes.size(), c.bytes);
    }
  }

  // A stream stopped because its connection went away says so (its own request is slow too).
  server_.Misbehave("/whole.flv", {.bytesPerSecond = 64 << 10, .uses = 10});
  StreamSink leaving;
  ASSERT_TRUE(AddStream(Task("/whole.flv", "77_9_slow.flv", 90, 1000), leaving));
  ASSERT_TRUE(leaving.WaitForBytes(1));
  // Releasing socket 90 is expected to end its stream with `kStopped` rather than `kFailed`.
  engine_.ReleaseSocket(90);
  ASSERT_TRUE(leaving.WaitForEnd());
  std::lock_guard<std::mutex> guard(leaving.lock);
  EXPECT_EQ(leaving.ends, std::vector<StreamEnd>{StreamEnd::kStopped});
}

TEST_F(FetchEngineTest, ReleasingASocketEndsItsChunksButNotTheDownload) {
  const std::string file = test::BytePattern(3 << 20, 7);
  server_.AddFile("/g.flv", file);
  server_.Misbehave("/g.flv", {.bytesPerSecond = 3 << 20});
  ASSERT_TRUE(engine_.Start());
  StreamSink sink;
  ASSERT_TRUE(AddStream(Task("/g.flv", "77_9_g.flv", 71, 0), sink));
  ASSERT_TRUE(sink.WaitForBytes(1));
  // Releasing the socket stops its chunks, while the download continues.
  engine_.ReleaseSocket(71);
  ASSERT_TRUE(test::WaitUntil([&] { return engine_.RunningStreams() == 0; }));
  // Snapshot taken after the stream has stopped; the size must not change later, even as the
  // download completes.
  size_t kept = sink.Size();
  auto notices = NoticesUntil({kFetchStatusComplete, kFetchStatusFailed, kFetchStatusStopped});
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().status, kFetchStatusComplete);
  EXPECT_EQ(sink.Size(), kept);
  EXPECT_LT(kept, file.size());
  EXPECT_TRUE(test::ReadFile(cache_ + "77_9_g.flv") == file);
}

TEST_F(FetchEngineTest, StoppingBySocketEndsTheDownloadItStarted) {
  server_.AddFile("/h.flv", test::BytePattern(3 << 20, 8));
  server_.Misbehave("/h.flv", {.bytesPerSecond = 1 << 20});
  ASSERT_TRUE(engine_.Start());
  StreamSink sink;
  ASSERT_TRUE(AddStream(Task("/h.flv", "77_9_h.flv", 81, 0), sink));
  ASSERT_TRUE(sink.WaitForBytes(1));
  // Stopping by socket 81 ends the download that this stream's task started.
  engine_.StopSocketTask(81, 0);
  auto notices = NoticesUntil({kFetchStatusStopped, kFetchStatusComplete});
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().status, kFetchStatusStopped);
  // The stopped notice names the temporary file, and no final cache file is created.
  EXPECT_EQ(notices.back().path, cache_ + "77_9_h.flv.downloadtemp");
  ASSERT_TRUE(test::WaitUntil([&] { return engine_.RunningDownloads() + engine_.RunningStreams() == 0; }));
  EXPECT_FALSE(fs::exists(cache_ + "77_9_h.flv"));
}

TEST_F(FetchEngineTest, StoppingAFileLeavesItsPlayerStreamToFinishOnItsOwn) {
  const std::string file = test::BytePattern(3 << 20, 9);
  server_.AddFile("/k.flv", file);
  server_.Misbehave("/k.flv", {.bytesPerSecond = 1 << 20});
  ASSERT_TRUE(engine_.Start());
  StreamSink sink;
  ASSERT_TRUE(AddStream(Task("/k.flv", "77_9_k.flv", 91, 0), sink));
  ASSERT_TRUE(sink.WaitForBytes(100000));
  // Matches the course 5 and file 9 that `Task` sets, and stops that download.
  engine_.StopTask(5, 9, 0);
  auto notices = NoticesUntil({kFetchStatusStopped, kFetchStatusComplete});
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().status, kFetchStatusStopped);
  ASSERT_TRUE(sink.WaitForBytes(file.size()));
  EXPECT_TRUE(sink.bytes == file);
  auto requests = server_.Requests();
  // The download's request plus one range request from the stream continuing on its own.
  ASSERT_EQ(requests.size(), 2u);
  // `rfind` at position 0 tests that the second request starts with a range on /k.flv.
  EXPECT_EQ(requests[1].rfind("/k.flv bytes=", 0), 0u);
}

TEST_F(FetchEngineTest, TasksWaitForStartAndCloseEndsEverythingPromptly) {
  for (int i = 0; i < 4; ++i) {
    std::string path = "/slow" + std::to_string(i) + ".flv";
    server_.AddFile(path, test::BytePattern(8 << 20, i));
    // 8 MiB at 256 KiB per second takes about 32 s per file, so every transfer is still running
    // when `Close` is called.
    server_.Misbehave(path, {.bytesPerSecond = 256 << 10, .uses = 10});
  }
  // A task added before `Start` is accepted but makes no request until the engine starts.
  ASSERT_TRUE(engine_.AddTask(Task("/slow0.flv", "77_9_slow0.flv"), nullptr));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server_.RequestCount(), 0u);  // not started yet
  ASSERT_TRUE(engine_.Start());
  StreamSink sinks[3];
  for (int i = 1; i < 4; ++i) {
    // Sockets 101 to 103; the third starts at 6 MiB (6 << 20).
    ASSERT_TRUE(AddStream(Task("/slow" + std::to_string(i) + ".flv", "77_9_slow" + std::to_string(i) + ".flv", 100 + i,
                               i == 3 ? 6 << 20 : 0),
                          sinks[i - 1]));
  }
  for (StreamSink& sink : sinks) ASSERT_TRUE(sink.WaitForBytes(1));
  EXPECT_EQ(engine_.RunningStreams(), 3u);
  // Runs `Close` on another thread so that a hang shows up as a 10 s timeout instead of blocking
  // the test.
  auto closing = std::async(std::launch::async, [this] { engine_.Close(); });
  ASSERT_EQ(closing.wait_for(10s), std::future_status::ready) << "Close must not wait for the transfers";
  EXPECT_EQ(engine_.RunningStreams(), 0u);
  EXPECT_EQ(engine_.RunningDownloads(), 0u);
  // A closed engine refuses new tasks.
  EXPECT_FALSE(engine_.AddTask(Task("/slow0.flv", "77_9_slow0.flv"), nullptr));
}

TEST(FetchEngineProcess, TheProcessEngineIsItsOwnersAndClosesOnce) {
  // `owned` makes the process engine for this scope, so `GetFetchEngine` returns that same
  // instance.
  test::FetchEngineScope owned;
  IFetchEngine* engine = GetFetchEngine();
  ASSERT_EQ(engine, &owned.engine);
  EXPECT_EQ(GetFetchEngine(), engine);
  CCurlFetchEngine other;
  // `CloseFetchEngine` acts only on the process's engine; `other` stays usable.
  CloseFetchEngine(&other);  // not the process's engine: nothing happens to it
  EXPECT_TRUE(other.Start());
  CloseFetchEngine(engine);
  CloseFetchEngine(engine);  // a second close of the same engine does nothing
  EXPECT_EQ(GetFetchEngine(), engine) << "the closed engine lives until its owner ends";
  EXPECT_FALSE(engine->Start()) << "a closed engine refuses work";
}

TEST(FetchEngineProcess, WithoutAnOwnerTheEngineIsAWiringFault) {
  test::TempFolders folders;
  // With no owner scope alive, `GetFetchEngine` ends the process with this message.
  EXPECT_DEATH(GetFetchEngine(), "The download engine used while no owner has made it");
}

}  // namespace
}  // namespace orin
