#include "mediaserver/local_server_mgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

#include "common/log.h"
#include "platform/folders.h"
#include "platform/message_queue_window.h"
#include "support/byte_pattern.h"
#include "support/temp_folders.h"
#include "support/wait_until.h"
#include "unit/mediaserver/fake_fetch_engine.h"
#include "unit/mediaserver/fake_media_server_services.h"
#include "unit/mediaserver/raw_client.h"

namespace orin {
namespace {

using namespace std::chrono_literals;
using test::GetRequest;
using test::RawClient;

constexpr const char* kWebMedia = "http://127.0.0.1:8360/media/";  // on the configured web host

std::string MaskDate(const std::string& response) {
  return std::regex_replace(response, std::regex("Date: [^\r]*\r\n"), "Date: *\r\n");
}

std::string FlvHeader() { return std::string(reinterpret_cast<const char*>(CLocalServerMgr::kFlvHeader), 13); }

class MediaServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_ = std::make_unique<test::TempFolders>();
    folders_->WriteIni("[gateway]\ndownhost=127.0.0.1\ndownport=8360\n");
    services_ = std::make_unique<test::FakeMediaServerServices>(folders_->data(), folders_->program(), &engine_);
    CAppContext& context = services_->context;
    context.SetUserName("learner");
    context.SetUserId(77);
    cacheFolder_ = folders_->data() + "cache/";
    context.SetDownloadOptions("learner", 2, cacheFolder_);
    window_ = std::make_unique<CMessageQueueWindow>("__op3MainWnd__");
    StartServer(CLocalServerMgr::kHeadTimeoutMs);
  }
  // Ends the running server, if any, and starts one with this head time-out.
  void StartServer(unsigned headTimeoutMs) {
    if (server_) server_->Stop();
    server_ = std::make_unique<CLocalServerMgr>(*services_, headTimeoutMs);
    ASSERT_EQ(server_->StartListening(), "");
    ASSERT_TRUE(server_->Start());
    server_->SetNotifyWindow(window_->handle());
    port_ = server_->GetPort();
    host_ = "127.0.0.1:" + std::to_string(port_);
  }
  void TearDown() override {
    server_->Stop();
    server_.reset();
    window_.reset();
    services_.reset();
  }

  static std::string VideoTarget(int64_t start, uint64_t end, const std::string& path = "lesson.flv",
                                 const std::string& url = std::string(kWebMedia) + "lesson.flv", int fileId = 9) {
    return "/" + path + "?fileType=1&courseId=5&fileId=" + std::to_string(fileId) + "&downloadUrl=" + url +
           "&start=" + std::to_string(start) + "&end=" + std::to_string(end);
  }

  // Sends a request and waits for the task it makes.
  std::optional<FetchTask> Request(RawClient& client, const std::string& target, size_t taskIndex = 0) {
    EXPECT_TRUE(client.Send(GetRequest(target, host_)));
    return engine_.WaitTask(taskIndex);
  }

  // Every message with `id` posted so far, waiting up to `wait` for at least `count`.
  std::vector<Message> Messages(uint32_t id, size_t count = 1, std::chrono::milliseconds wait = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
      while (auto message = window_->TakeMessage(0ms)) {
        if (message->id == id) seen_.push_back(std::move(*message));
      }
      size_t matching = 0;
      for (const Message& message : seen_) matching += message.id == id;
      if (matching >= count || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(10ms);
    }
    std::vector<Message> out;
    for (Message& message : seen_) {
      if (message.id == id) out.emplace_back(message.id, message.wParam, message.lParam);
    }
    return out;
  }

  std::string LogText() { return test::ReadFile(DataFolder() + "Log/log.txt"); }
  size_t LogCount(const std::string& text) {
    std::string log = LogText();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  std::unique_ptr<test::TempFolders> folders_;
  std::string cacheFolder_;
  test::FakeFetchEngine engine_;
  std::unique_ptr<test::FakeMediaServerServices> services_;
  std::unique_ptr<CMessageQueueWindow> window_;
  std::unique_ptr<CLocalServerMgr> server_;
  std::vector<Message> seen_;
  int port_ = 0;
  std::string host_;
};

TEST_F(MediaServerTest, FirstResponseHeadsAreExactForEveryKind) {
  const std::string kVideoHead =
      "HTTP/1.1 200 OK\r\nDate: *\r\nServer: Quillon Client Team(Windows)\r\nContent-Type: video/quicktime\r\n"
      "Accept-Ranges: bytes\r\nContent-Length: ";
  struct Case {
    const char* name;
    std::string target;
    std::string expectedHead;  // up to the body
    bool flvHeader;
  } cases[] = {
      {"video from 0", VideoTarget(0, 0), kVideoHead + "6\r\n\r\n", false},
      {"video from 1000 counts the FLV header", VideoTarget(1000, 0), kVideoHead + "19\r\n\r\n", true},
      {"second video type",
       "/v.flv?fileType=3&courseId=5&fileId=9&downloadUrl=" + std::string(kWebMedia) + "v.flv&start=0&end=0",
       kVideoHead + "6\r\n\r\n", false},
      {"document page", "/?fileType=2&courseId=5&fileId=9&downloadUrl=" + std::string(kWebMedia) + "docs/123/page.swf",
       "HTTP/1.1 200 OK\r\nCache-Control: no-cache\r\nConnection: keep-alive\r\nContent-Length: 6\r\n"
       "Content-Type: application/x-shockwave-flash\r\nDate: *\r\nServer: Quillon Client Team(Windows)\r\n\r\n",
       false},
      {"lesson xml", "/?fileType=5&downloadUrl=/course.do&action=getXml&courseId=5&id=9&x=1",
       "HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=utf-8\r\nConnection: keep-alive\r\nAccept-Ranges: bytes\r\n"
       "Content-Length: 6\r\nDate: *\r\nServer: nginx/1.4.1\r\n\r\n",
       false},
  };
  size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    auto task = Request(client, c.target, index++);
    ASSERT_TRUE(task);
    engine_.Deliver(*task, "abc", 6);
    engine_.Deliver(*task, "def", 6);
    std::string response = client.Read();
    EXPECT_EQ(MaskDate(response), c.expectedHead + (c.flvHeader ? FlvHeader() : "") + "abcdef");
    EXPECT_TRUE(client.PeerClosed());
  }
}

TEST_F(MediaServerTest, VideoTaskCarriesTheRequestAndTheCache) {
  RawClient client(port_);
  auto task = Request(client, VideoTarget(4096, 0));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->courseId, 5);
  EXPECT_EQ(task->fileId, 9);
  EXPECT_EQ(task->startOffset, 4096);
  EXPECT_EQ(task->fileName, "77_9_lesson.flv");
  EXPECT_EQ(task->downloadUrl, std::string(kWebMedia) + "lesson.flv");
  EXPECT_EQ(task->cacheFolder, cacheFolder_);
  EXPECT_TRUE(std::filesystem::is_directory(cacheFolder_));
  EXPECT_EQ(task->notifyMessage, UM_DOWNLOAD_ERROR);
  EXPECT_EQ(task->notifyWindow, window_->handle());
  EXPECT_EQ(task->server, server_.get());
  EXPECT_EQ(task->taskState, kFetchTaskStateNew);
}

TEST_F(MediaServerTest, AFileCompleteInTheDatabaseGivesTaskState6) {
  DownloadRecord record;
  record.username = "learner";
  record.courseid = 5;
  record.fileid = 9;
  record.dstate = 4;
  ASSERT_TRUE(services_->db.SaveDownload(record));
  RawClient client(port_);
  auto task = Request(client, VideoTarget(0, 0));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->taskState, kFetchTaskStateComplete);
}

TEST_F(MediaServerTest, RangeWithEndCarriesExactlyEndMinusStartBytes) {
  RawClient client(port_);
  auto task = Request(client, VideoTarget(1000, 5000));
  ASSERT_TRUE(task);
  std::string media = test::BytePattern(9000, 1);
  for (size_t at = 0; at < media.size(); at += 3000) engine_.Deliver(*task, media.substr(at, 3000), 100000);
  std::string response = client.Read();
  EXPECT_NE(response.find("Content-Length: 4013\r\n"), std::string::npos);
  size_t body = response.find("\r\n\r\n") + 4;
  EXPECT_EQ(response.substr(body), FlvHeader() + media.substr(0, 4000));
  EXPECT_TRUE(client.PeerClosed());
}

TEST_F(MediaServerTest, AConnectionCarriesAtMost50MiBAndLaterChunksAreDropped) {
  RawClient client(port_);
  auto task = Request(client, VideoTarget(0, 0));
  ASSERT_TRUE(task);
  constexpr int64_t kTotal = 80ll << 20;
  std::string chunk = test::BytePattern(1 << 20, 2);
  auto reader = std::async(std::launch::async, [&] { return client.Read(SIZE_MAX, 10000); });
  for (int i = 0; i < 60; ++i) engine_.Deliver(*task, chunk, kTotal);
  std::string response = reader.get();
  size_t body = response.find("\r\n\r\n") + 4;
  EXPECT_NE(response.find("Content-Length: 83886080\r\n"), std::string::npos);  // the whole rest of the file
  EXPECT_EQ(response.size() - body, size_t{CLocalServerMgr::kMaxBytesPerConnection});
  auto closed = Messages(UM_MEDIA_CONNECTION);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].wParam, 0);
  EXPECT_EQ(closed[0].lParam, task->socket);
  std::string missing = "Did not Find the Client!! the Socket = " + std::to_string(task->socket);
  std::string log = LogText();
  size_t first = log.find(missing);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(missing, first + 1), std::string::npos) << "one log line for all dropped chunks";
}

TEST_F(MediaServerTest, OnlyRequestsNamingTheServerItselfAreAnswered) {
  struct Case {
    std::string host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:" + std::to_string(port_), true},
      {"localhost:" + std::to_string(port_), true},
      {"LocalHost:" + std::to_string(port_), true},
      {"attacker.example:" + std::to_string(port_), false},
      {"127.0.0.1", false},
      {"127.0.0.1:" + std::to_string(port_ + 1), false},
      {"127.0.0.1:" + std::to_string(port_) + ".attacker.example", false},
      {"", false},
  };
  size_t tasks = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    RawClient client(port_);
    std::string request = "GET " + VideoTarget(0, 0) + " HTTP/1.1\r\n" +
                          (c.host.empty() ? std::string() : "Host: " + c.host + "\r\n") + "\r\n";
    ASSERT_TRUE(client.Send(request));
    if (c.allowed) {
      ASSERT_TRUE(engine_.WaitTask(tasks++));
    } else {
      std::string response = client.Read();
      EXPECT_EQ(response.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << response;
      EXPECT_TRUE(client.PeerClosed());
      EXPECT_EQ(engine_.TaskCount(), tasks);
    }
  }
  // Two Host headers that disagree name no host.
  RawClient client(port_);
  client.Send("GET " + VideoTarget(0, 0) + " HTTP/1.1\r\nHost: " + host_ + "\r\nHost: attacker.example\r\n\r\n");
  EXPECT_EQ(client.Read().rfind("HTTP/1.1 403", 0), 0u);
}

TEST_F(MediaServerTest, MediaIsFetchedOnlyFromTheService) {
  services_->origins.Add("http://127.0.0.1:9100/");  // a data centre named by the service
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {std::string(kWebMedia) + "a.flv", true},
      {"http://127.0.0.1:9100/media/a.flv", true},
      {"file:///etc/passwd", false},
      {"http://other.example/a.flv", false},
      {"http://127.0.0.1:9101/a.flv", false},
      {"http://127.0.0.1:" + std::to_string(port_) + "/a.flv", false},
      {"http://localhost:" + std::to_string(port_) + "/a.flv", false},
      {"http://127.0.0.1:8360@other.example/a.flv", false},
      {"https://127.0.0.1:8360/a.flv", false},
      {"ftp://127.0.0.1:8360/a.flv", false},
      {"127.0.0.1:8360/a.flv", false},
  };
  size_t tasks = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    RawClient client(port_);
    ASSERT_TRUE(client.Send(GetRequest(VideoTarget(0, 0, "a.flv", c.url), host_)));
    if (c.allowed) {
      auto task = engine_.WaitTask(tasks++);
      ASSERT_TRUE(task);
      EXPECT_EQ(task->downloadUrl, c.url);
    } else {
      EXPECT_EQ(client.Read().rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u);
      EXPECT_EQ(engine_.TaskCount(), tasks);
    }
  }
  // A lesson XML path cannot step off the web host either.
  RawClient client(port_);
  client.Send(GetRequest("/?fileType=5&downloadUrl=@other.example/x.do&courseId=5&id=9&y", host_));
  EXPECT_EQ(client.Read().rfind("HTTP/1.1 403", 0), 0u);
}

TEST_F(MediaServerTest, CacheNamesFromRequestsStayInTheCacheFolder) {
  struct Case {
    std::string target;
    std::string fileName;
  } cases[] = {
      {VideoTarget(0, 0, "../../etc/x.flv"), "77_9_x.flv"},
      {VideoTarget(0, 0, "a%2F..%2F..%2Fb.flv"), "77_9_a%2F..%2F..%2Fb.flv"},
      {VideoTarget(0, 0, ".."), "77_9_.."},
      {"/?fileType=2&courseId=5&fileId=9&downloadUrl=" + std::string(kWebMedia) + "docs/../page.swf",
       "77_9_.._page.swf"},
      {"/?fileType=2&courseId=5&fileId=9&downloadUrl=" + std::string(kWebMedia) + "a\\b/..\\c.swf",
       "77_9_a_b_.._c.swf"},
  };
  size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RawClient client(port_);
    auto task = Request(client, c.target, index++);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->fileName, c.fileName);
    EXPECT_EQ(task->fileName.find('/'), std::string::npos);
  }
}

TEST_F(MediaServerTest, RequestsThatDoNotParseAreClosedWithoutAnAnswer) {
  for (std::string target :
       std::vector<std::string>{"/a.flv?fileType=1&courseId=5&fileId=9&downloadUrl=" + std::string(kWebMedia) + "a.flv",
                                "/a.flv?fileType=1&courseId=5&fileId=9&start=0&end=0",
                                "/?fileType=2&courseId=5&fileId=9&downloadUrl=page.swf",
                                "/?fileType=5&downloadUrl=/course.do&courseId=5&id=9"}) {
    SCOPED_TRACE(target);
    RawClient client(port_);
    ASSERT_TRUE(client.Send(GetRequest(target, host_)));
    EXPECT_EQ(client.Read(), "");
    EXPECT_TRUE(client.PeerClosed());
  }
  EXPECT_EQ(engine_.TaskCount(), 0u);
  EXPECT_NE(LogText().find("Error : Local Server Manager parse head failed! head is : /a.flv?fileType=1"),
            std::string::npos);
}

TEST_F(MediaServerTest, AHeadInSegmentsIsReadOnceCompleteAndLaterBytesAreNoRequest) {
  RawClient client(port_);
  std::string request = GetRequest(VideoTarget(0, 0), host_);
  for (size_t at = 0; at < request.size(); at += 7) {
    ASSERT_TRUE(client.Send(request.substr(at, 7)));
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(engine_.WaitTask(0));
  // A second request on the same connection (or any other bytes) does not start a second task.
  ASSERT_TRUE(client.Send(GetRequest(VideoTarget(10, 0), host_)));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(engine_.TaskCount(), 1u);
}

TEST_F(MediaServerTest, AnOversizedHeadIsRefused) {
  RawClient client(port_);
  std::string request = "GET " + VideoTarget(0, 0) + " HTTP/1.1\r\nHost: " + host_ + "\r\nX-Fill: ";
  request += std::string(kMaxRequestHeadBytes, 'x');
  client.Send(request);
  EXPECT_EQ(client.Read().rfind("HTTP/1.1 431", 0), 0u);
  EXPECT_TRUE(client.PeerClosed());
}

TEST_F(MediaServerTest, AConnectionWhoseHeadNeverCompletesIsClosedAfterTheHeadTimeOut) {
  StartServer(300);
  RawClient silent(port_);
  RawClient partial(port_);
  ASSERT_TRUE(partial.Send("GET " + VideoTarget(0, 0) + " HTTP/1.1\r\nHost: " + host_ + "\r\n"));
  RawClient garbled(port_);
  ASSERT_TRUE(garbled.Send("NONSENSE\r\n\r\n"));  // a head that does not parse never becomes a request
  RawClient served(port_);
  auto task = Request(served, VideoTarget(0, 0));
  ASSERT_TRUE(task);
  for (RawClient* idle : {&silent, &partial, &garbled}) {
    EXPECT_EQ(idle->Read(SIZE_MAX, 10000), "");
    EXPECT_TRUE(idle->PeerClosed());
  }
  EXPECT_EQ(LogCount("no complete request head within 300 ms."), 3u);
  // A connection whose request was taken outlives the time-out: its response still arrives.
  EXPECT_EQ(server_->ClientCount(), 1u);
  engine_.Deliver(*task, "ok", 2);
  std::string response = served.Read();
  EXPECT_EQ(response.substr(response.find("\r\n\r\n") + 4), "ok");
}

TEST_F(MediaServerTest, StatusReportsAreAnsweredAndReachTheTracker) {
  CAppContext& context = services_->context;
  context.StartTracking(5, 9, "oc", "4242");
  RawClient client(port_);
  client.Send(GetRequest("/palyStatus.do?courseId=5&fileId=9&page=4&t=1", host_));
  EXPECT_EQ(MaskDate(client.Read()),
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=utf-8\r\nAccept-Ranges: bytes\r\nContent-Length: 0\r\n"
            "Date: *\r\nServer: Quillon Client Team(Windows)\r\n\r\n");
  EXPECT_TRUE(client.PeerClosed());
  // The report is handed to the tracker right after the answer.
  test::WaitUntil([&] { return context.GetLearnProgress().page == 4; }, 5s);
  EXPECT_EQ(context.GetLearnProgress().page, 4);
  // The page is where the learner left the file; a position report (a video's second) joins it
  // there and never reaches the tracker.
  ResumePointRecord point;
  test::WaitUntil([&] { return services_->db.GetResumePoint(context.UserName(), 5, 9, point); }, 5s);
  EXPECT_EQ(point.page, 4);
  EXPECT_EQ(point.second, -1);
  RawClient position(port_);
  position.Send(GetRequest("/palyStatus.do?courseId=5&fileId=9&position=95&", host_));
  EXPECT_EQ(position.Read().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  test::WaitUntil([&] { return services_->db.GetResumePoint(context.UserName(), 5, 9, point) && point.second == 95; },
                  5s);
  EXPECT_EQ(point.second, 95);
  EXPECT_EQ(point.page, 4);
  EXPECT_EQ(context.GetLearnProgress().page, 4);

  // Any other request without a media kind gets the same empty answer and changes nothing.
  RawClient other(port_);
  other.Send(GetRequest("/favicon.ico", host_));
  EXPECT_EQ(other.Read().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(context.GetLearnProgress().page, 4);
  EXPECT_EQ(engine_.TaskCount(), 0u);
}

TEST_F(MediaServerTest, APeerClosingMidVideoIsReportedAndLaterChunksAreDropped) {
  RawClient client(port_);
  auto task = Request(client, VideoTarget(0, 0));
  ASSERT_TRUE(task);
  engine_.Deliver(*task, test::BytePattern(1000, 3), 1 << 20);
  EXPECT_EQ(client.Read(1, 5000).size(), 1u);
  client.Close();
  auto closed = Messages(UM_MEDIA_CONNECTION);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].wParam, 0);
  EXPECT_EQ(closed[0].lParam, task->socket);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(server_->RespondToClient(task->socket, "xyz", 3, 1 << 20, 1));
  }
  std::string missing = "Error : Local Server Response To Client, But Did not Find the Client!! the Socket = " +
                        std::to_string(task->socket);
  std::string log = LogText();
  size_t first = log.find(missing);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(missing, first + 1), std::string::npos);
  // The player left unread bytes behind, so its close arrives as a reset.
  EXPECT_TRUE(std::regex_search(log, std::regex("Error : Local Server recv client failed, Error = [0-9]+\\. Socket=" +
                                                std::to_string(task->socket) + "\\.")));
}

TEST_F(MediaServerTest, ALateChunkOfAClosedConnectionNeverReachesTheNextOne) {
  RawClient first(port_);
  auto gone = Request(first, VideoTarget(0, 0));
  ASSERT_TRUE(gone);
  first.Close();
  ASSERT_EQ(Messages(UM_MEDIA_CONNECTION).size(), 1u);
  // The kernel hands the next connection the descriptor number the first one had.
  RawClient next(port_);
  auto task = Request(next, VideoTarget(0, 0, "other.flv", std::string(kWebMedia) + "other.flv", 10), 1);
  ASSERT_TRUE(task);
  EXPECT_NE(task->socket, gone->socket);
  engine_.Deliver(*gone, "stale!", 1 << 20);  // still in flight for the closed connection
  engine_.Deliver(*task, "fresh", 5);
  std::string response = next.Read();
  EXPECT_EQ(response.substr(response.find("\r\n\r\n") + 4), "fresh");
}

TEST_F(MediaServerTest, AReaderThatStallsIsGivenUp) {
  RawClient client(port_, 4096);
  auto task = Request(client, VideoTarget(0, 0));
  ASSERT_TRUE(task);
  std::string chunk = test::BytePattern(1 << 20, 4);
  bool gaveUp = false;
  for (int i = 0; i < 40 && !gaveUp; ++i) {
    gaveUp = !server_->RespondToClient(task->socket, chunk.data(), chunk.size(), 45ll << 20, 1);
  }
  EXPECT_TRUE(gaveUp);
  EXPECT_EQ(server_->ClientCount(), 0u);
  auto closed = Messages(UM_MEDIA_CONNECTION);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].lParam, task->socket);
}

TEST_F(MediaServerTest, MoreThan64ConnectionsAreAllServed) {
  constexpr int kClients = 80;
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(clients.back()->connected());
  }
  // The last ones ask first: none waits for the earlier connections to go away.
  for (int i = kClients - 1; i >= 0; --i) {
    ASSERT_TRUE(
        clients[i]->Send(GetRequest(VideoTarget(0, 0, "f.flv", std::string(kWebMedia) + "f.flv", 100 + i), host_)));
  }
  ASSERT_TRUE(engine_.WaitTask(kClients - 1));
  for (int i = 0; i < kClients; ++i) {
    auto task = engine_.WaitTask(i);
    engine_.Deliver(*task, "ok", 2);
  }
  for (int i = 0; i < kClients; ++i) {
    std::string response = clients[i]->Read();
    EXPECT_EQ(response.substr(response.size() - 2), "ok") << i;
  }
}

TEST_F(MediaServerTest, AStreamThatEndsBeforeTheHeadIsAnsweredWithAnErrorAndClosed) {
  struct Case {
    const char* name;
    std::string target;
    StreamEnd end;
    std::string statusLine;
  } cases[] = {
      {"the service has no such file", VideoTarget(0, 0), StreamEnd::kNotFound, "HTTP/1.1 404 Not Found\r\n"},
      {"a start past the end", VideoTarget(5000, 0), StreamEnd::kOutOfRange, "HTTP/1.1 416 Range Not Satisfiable\r\n"},
      {"an empty file: all there was is nothing", VideoTarget(0, 0), StreamEnd::kDelivered,
       "HTTP/1.1 416 Range Not Satisfiable\r\n"},
      {"the source failed", VideoTarget(1000, 0), StreamEnd::kFailed, "HTTP/1.1 502 Bad Gateway\r\n"},
      {"a document the service lacks",
       "/?fileType=2&courseId=5&fileId=9&downloadUrl=" + std::string(kWebMedia) + "docs/123/page.swf",
       StreamEnd::kNotFound, "HTTP/1.1 404 Not Found\r\n"},
      {"lesson xml that failed", "/?fileType=5&downloadUrl=/course.do&action=getXml&courseId=5&id=9&x=1",
       StreamEnd::kFailed, "HTTP/1.1 502 Bad Gateway\r\n"},
  };
  size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    auto task = Request(client, c.target, index++);
    ASSERT_TRUE(task);
    ASSERT_NE(task->endCallback, nullptr);
    engine_.End(*task, c.end);
    std::string response = client.Read(SIZE_MAX, 5000);
    EXPECT_EQ(response.substr(0, c.statusLine.size()), c.statusLine);
    EXPECT_NE(response.find("Content-Length: 0\r\n"), std::string::npos);
    EXPECT_EQ(response.find("video/quicktime"), std::string::npos) << "no media head";
    EXPECT_TRUE(client.PeerClosed()) << "the player is not left waiting";
    EXPECT_EQ(server_->ClientCount(), 0u);
  }
}

TEST_F(MediaServerTest, AStreamThatEndsAfterTheHeadClosesTheConnection) {
  RawClient client(port_);
  auto task = Request(client, VideoTarget(1000, 0));
  ASSERT_TRUE(task);
  engine_.Deliver(*task, test::BytePattern(4000, 5), 100000);
  engine_.End(*task, StreamEnd::kFailed);  // the source died mid-transfer
  std::string response = client.Read(SIZE_MAX, 5000);
  EXPECT_TRUE(client.PeerClosed()) << "the player reconnects from where it stopped";
  EXPECT_NE(response.find("Content-Length: 100013\r\n"), std::string::npos);
  EXPECT_EQ(response.substr(response.find("\r\n\r\n") + 4), FlvHeader() + test::BytePattern(4000, 5));
  auto closed = Messages(UM_MEDIA_CONNECTION);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].wParam, 0);
  EXPECT_EQ(LogCount("Error : Local Server closed Socket=" + std::to_string(task->socket) +
                     ": its stream ended before the response was complete (the media could not be fetched)."),
            1u);

  // A response that carried all it may is closed by its last chunk; its end changes nothing more.
  RawClient whole(port_);
  auto complete = Request(whole, VideoTarget(0, 0), 1);
  ASSERT_TRUE(complete);
  engine_.Deliver(*complete, "abcdef", 6);
  EXPECT_TRUE(whole.PeerClosed());
  engine_.End(*complete, StreamEnd::kDelivered);
  EXPECT_EQ(Messages(UM_MEDIA_CONNECTION, 2).size(), 2u);
  EXPECT_EQ(LogCount("Local Server closed Socket=" + std::to_string(complete->socket)), 0u);
}

TEST_F(MediaServerTest, ATaskTheEngineRefusesIsAnswered502) {
  engine_.RefuseTasks(true);
  RawClient client(port_);
  ASSERT_TRUE(Request(client, VideoTarget(0, 0)));
  std::string response = client.Read(SIZE_MAX, 5000);
  EXPECT_EQ(response.substr(0, 25), "HTTP/1.1 502 Bad Gateway\r");
  EXPECT_TRUE(client.PeerClosed());
}

TEST_F(MediaServerTest, StopEndsTransfersAndAsksTheEngineToStopTheirTasks) {
  RawClient client(port_);
  auto task = Request(client, VideoTarget(0, 0));
  ASSERT_TRUE(task);
  engine_.Deliver(*task, "abc", 1 << 20);
  EXPECT_EQ(client.Read(3).size() > 0, true);
  server_->Stop();
  EXPECT_FALSE(server_->RespondToClient(task->socket, "def", 3, 1 << 20, 1));
  EXPECT_TRUE(client.PeerClosed());
  auto closed = Messages(UM_MEDIA_CONNECTION);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].wParam, 1);
  RawClient late(port_);
  EXPECT_FALSE(late.connected() && late.Send(GetRequest(VideoTarget(0, 0), host_)) && engine_.WaitTask(1));
}

TEST_F(MediaServerTest, CloseAllClientsTellsWhetherTasksShouldStop) {
  for (bool stopTasks : {false, true}) {
    RawClient client(port_);
    client.Send(GetRequest("/nothing-yet", host_).substr(0, 10));  // an unfinished head
    ASSERT_TRUE(test::WaitUntil([&] { return server_->ClientCount() > 0; }));
    server_->CloseAllClients(stopTasks);
    EXPECT_TRUE(client.PeerClosed());
    auto closed = Messages(UM_MEDIA_CONNECTION, stopTasks ? 2 : 1);
    ASSERT_FALSE(closed.empty());
    EXPECT_EQ(closed.back().wParam, stopTasks ? 1 : 0);
  }
}

TEST_F(MediaServerTest, APlayedFileTakesADownloadSlotStoppingTheOldest) {
  CAppContext& context = services_->context;
  DownloadPair first{1, 11}, second{2, 22};
  context.AddActiveDownload(first, false);
  context.AddActiveDownload(second, false);
  RawClient client(port_);
  ASSERT_TRUE(Request(client, VideoTarget(0, 0)));
  auto records = Messages(UM_DOWNLOAD_RECORD);  // posted once the slot is settled
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].wParam, 1);
  EXPECT_EQ(records[0].lParam, 11);
  auto stopped = engine_.StoppedFiles();
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0], std::make_pair(1, 11));
  EXPECT_EQ(context.ActiveDownloads(), (std::vector<DownloadPair>{{2, 22}, {5, 9}}));

  // The same file again: nothing is added or displaced, and nothing is posted.
  RawClient again(port_);
  ASSERT_TRUE(Request(again, VideoTarget(500, 0), 1));
  const std::string added = "Infor : Local Server Add download Task : courseID=5, fileID=9. fileType=1";
  test::WaitUntil([&] { return LogCount(added) >= 2; }, 5s);
  EXPECT_EQ(context.ActiveDownloads(), (std::vector<DownloadPair>{{2, 22}, {5, 9}}));
  EXPECT_EQ(Messages(UM_DOWNLOAD_RECORD, 2, 100ms).size(), 1u);
}

TEST_F(MediaServerTest, LessonXmlIsFetchedFromTheWebHostWithoutNotices) {
  RawClient client(port_);
  auto task = Request(client, "/?fileType=5&downloadUrl=/course.do&action=getLessonXml&courseId=12&id=34&v=2");
  ASSERT_TRUE(task);
  EXPECT_EQ(task->downloadUrl, "http://127.0.0.1:8360/course.do?action=getLessonXml&courseId=12&id=34&v=2");
  EXPECT_EQ(task->fileName, "77_34.xml");
  EXPECT_EQ(task->courseId, 12);
  EXPECT_EQ(task->fileId, 34);
  EXPECT_EQ(task->notifyMessage, 0u);
  EXPECT_EQ(services_->context.ActiveDownloadCount(), 0);
}

TEST_F(MediaServerTest, TheFlashFolderIsServedForGetOnly) {
  namespace fs = std::filesystem;
  std::string flash = folders_->program() + "Flash";
  if (fs::is_symlink(flash)) fs::remove(flash);  // never write into the build's own folder
  fs::create_directories(flash + "/ruffle");
  test::WriteFile(flash + "/QuillonVideoPlayer.html", "<html>player</html>");
  std::string wasm = test::BytePattern(300000, 5);
  test::WriteFile(flash + "/ruffle/core.wasm", wasm);
  test::WriteFile(folders_->program() + "secret.txt", "not for pages");

  RawClient page(port_);
  page.Send(GetRequest("/Flash/QuillonVideoPlayer.html?mediaServerRoot=x&fileType=1&courseId=5", host_));
  std::string response = page.Read();
  EXPECT_EQ(response.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(response.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(response.find("Access-Control-Allow-Origin"), std::string::npos);
  EXPECT_EQ(response.substr(response.find("\r\n\r\n") + 4), "<html>player</html>");
  EXPECT_EQ(engine_.TaskCount(), 0u);

  RawClient module(port_);
  module.Send(GetRequest("/Flash/ruffle/core.wasm", host_));
  response = module.Read();
  EXPECT_NE(response.find("Content-Type: application/wasm\r\n"), std::string::npos);
  EXPECT_EQ(response.substr(response.find("\r\n\r\n") + 4), wasm);

  // A page that leaves in the middle of a large file costs nothing but that connection.
  test::WriteFile(flash + "/ruffle/large.wasm", test::BytePattern(16 << 20, 6));
  for (int i = 0; i < 3; ++i) {
    RawClient leaving(port_, 4096);
    leaving.Send(GetRequest("/Flash/ruffle/large.wasm", host_));
    EXPECT_FALSE(leaving.Read(4096).empty());
    leaving.Close();
  }
  std::this_thread::sleep_for(200ms);

  struct Refused {
    std::string request;
    const char* status;
  } refused[] = {
      {GetRequest("/Flash/../secret.txt", host_), "404"},
      {GetRequest("/Flash/%2e%2e/secret.txt", host_), "404"},
      {GetRequest("/Flash/ruffle/..%2f..%2fsecret.txt", host_), "404"},
      {GetRequest("/Flash/missing.html", host_), "404"},
      {GetRequest("/Flash/ruffle", host_), "404"},
      {"POST /Flash/QuillonVideoPlayer.html HTTP/1.1\r\nHost: " + host_ + "\r\nContent-Length: 0\r\n\r\n", "405"},
      {"HEAD /Flash/QuillonVideoPlayer.html HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n", "405"},
      {GetRequest("/Flash/QuillonVideoPlayer.html", "attacker.example:" + std::to_string(port_)), "403"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.request);
    RawClient client(port_);
    client.Send(r.request);
    EXPECT_EQ(client.Read().substr(0, 12), std::string("HTTP/1.1 ") + r.status);
  }
}

TEST(MediaServer, ListensOnLoopbackOnly) {
  test::TempFolders folders;
  CLocalServerMgr server;
  ASSERT_EQ(server.StartListening(), "");
  ASSERT_GT(server.GetPort(), 0);
  // Nothing answers on the machine's other addresses: connecting to the port through a
  // non-loopback address of this host is refused.
  std::string listeners = test::ReadFile("/proc/net/tcp");
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", server.GetPort());
  EXPECT_NE(listeners.find(wanted), std::string::npos);
  std::snprintf(wanted, sizeof wanted, "00000000:%04X", server.GetPort());
  EXPECT_EQ(listeners.find(wanted), std::string::npos);
  server.Stop();
}

}  // namespace
}  // namespace orin
