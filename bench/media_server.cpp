// Streaming a cached 256 MiB file through the media server to a loopback client the way the
// player reads it (successive start= connections, each ending after at most 50 MiB), next to a
// plain sendfile server on the same file; and the time to the first byte of a start= request
// against the same baseline. Then both measures again while 200 idle connections (connected,
// no request) are held open against the media server, against its unloaded run, in alternating
// blocks. Prints the measures and their ratios.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "course/curl_fetch_engine.h"
#include "mediaserver/local_server_mgr.h"
#include "platform/folders.h"
#include "platform/message_queue_window.h"
#include "platform/socket_util.h"
#include "storage/course_db.h"

using namespace orin;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kFileSize = 256ll << 20;
constexpr int kRounds = 3;
constexpr int kFirstByteSamples = 101;
constexpr int kIdleConnections = 200;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The plain server: answers every request with the file from its start= offset to the end by
// sendfile, one thread per connection, no cap per connection.
class SendfileServer {
 public:
  explicit SendfileServer(std::string path) : path_(std::move(path)) {
    listener_ = ListenOnLoopback(0, 64);
    port_ = LocalPort(listener_);
    thread_ = std::thread([this] { Accept(); });
  }
  ~SendfileServer() {
    stop_ = true;
    thread_.join();
    for (std::thread& worker : workers_) worker.join();
    CloseSocket(listener_);
  }
  int Port() const { return port_; }

 private:
  void Accept() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (poll(&wait, 1, 20) <= 0) continue;
      int fd = AcceptConnection(listener_);
      if (fd < 0) continue;
      int noDelay = 1;  // as the media server's connections
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  }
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
    size_t at = head.find("start=");
    off_t start = at == std::string::npos ? 0 : std::atoll(head.c_str() + at + 6);
    int file = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    off_t size = lseek(file, 0, SEEK_END);
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: " +
                        std::to_string(size - start + (start > 0 ? 13 : 0)) + "\r\n\r\n";
    if (start > 0) reply.append(reinterpret_cast<const char*>(CLocalServerMgr::kFlvHeader), 13);
    SendAll(fd, reply.data(), reply.size());
    off_t offset = start;
    while (offset < size) {  // in pieces of 1 MiB, as web servers bound each sendfile call
      ssize_t sent = sendfile(fd, file, &offset, static_cast<size_t>(std::min<off_t>(size - offset, 1 << 20)));
      if (sent <= 0) break;
    }
    close(file);
    shutdown(fd, SHUT_WR);
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    close(fd);
  }

  std::string path_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;
};

int Connect(int port) {
  int fd = CreateTcpSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string Target(int64_t start) {
  return "/bench.flv?fileType=1&courseId=1&fileId=2&downloadUrl=http://127.0.0.1:8360/media/bench.flv&start=" +
         std::to_string(start) + "&end=0";
}

std::string Request(int port, int64_t start) {
  return "GET " + Target(start) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// One connection read to its end: the media bytes it carried (FLV header and head removed).
int64_t ReadConnection(int port, int64_t start, std::vector<char>& buffer) {
  int fd = Connect(port);
  if (fd < 0) return -1;
  std::string request = Request(port, start);
  SendAll(fd, request.data(), request.size());
  int64_t received = 0;
  std::string head;
  bool inBody = false;
  while (true) {
    ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
    if (got <= 0) break;
    if (inBody) {
      received += got;
      continue;
    }
    head.append(buffer.data(), static_cast<size_t>(got));
    size_t end = head.find("\r\n\r\n");
    if (end != std::string::npos) {
      inBody = true;
      received += static_cast<int64_t>(head.size() - end - 4);
    }
  }
  close(fd);
  return start > 0 ? received - 13 : received;
}

// The player's way: from 0, then from wherever the last connection ended.
double StreamWholeFile(int port, int* connections) {
  std::vector<char> buffer(256 * 1024);
  int64_t position = 0;
  *connections = 0;
  auto begin = Clock::now();
  while (position < kFileSize) {
    int64_t got = ReadConnection(port, position, buffer);
    ++*connections;
    if (got <= 0) {
      std::fprintf(stderr, "a connection from %lld carried nothing\n", static_cast<long long>(position));
      return 0;
    }
    position += got;
  }
  return static_cast<double>(kFileSize) / Seconds(Clock::now() - begin);
}

// Time from connecting to the first body byte of a start= request, in milliseconds.
double FirstByteMs(int port, int64_t start, std::vector<char>& buffer) {
  auto begin = Clock::now();
  int fd = Connect(port);
  std::string request = Request(port, start);
  SendAll(fd, request.data(), request.size());
  std::string head;
  while (true) {
    ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
    if (got <= 0) break;
    head.append(buffer.data(), static_cast<size_t>(got));
    size_t end = head.find("\r\n\r\n");
    if (end != std::string::npos && head.size() > end + 4) break;
  }
  double ms = Seconds(Clock::now() - begin) * 1000;
  close(fd);
  return ms;
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// The start offset of first-byte sample `i`: spread over the file.
int64_t SampleStart(int i) { return (static_cast<int64_t>(i) * 7919 * 4096) % (kFileSize - (1 << 20)) + 1; }

// Medians over the same offsets, asked of the two servers in turn.
void FirstBytes(int mediaPort, int baselinePort, double* media, double* baseline) {
  std::vector<double> mediaSamples, baselineSamples;
  std::vector<char> buffer(64 * 1024);
  for (int i = 0; i < kFirstByteSamples; ++i) {
    baselineSamples.push_back(FirstByteMs(baselinePort, SampleStart(i), buffer));
    mediaSamples.push_back(FirstByteMs(mediaPort, SampleStart(i), buffer));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let the last connection settle
  }
  *media = Median(mediaSamples);
  *baseline = Median(baselineSamples);
}

// Connections that connect and never send a request, open for as long as the object lives.
class IdleConnections {
 public:
  IdleConnections(CLocalServerMgr& server, int count) {
    size_t before = server.ClientCount();
    for (int i = 0; i < count; ++i) fds_.push_back(Connect(server.GetPort()));
    while (server.ClientCount() < before + fds_.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~IdleConnections() {
    for (int fd : fds_) close(fd);
  }
  // How many of them the server has closed (its head time-out).
  int ClosedByServer() const {
    int closed = 0;
    for (int fd : fds_) {
      pollfd wait{fd, POLLIN, 0};
      closed += poll(&wait, 1, 0) > 0;
    }
    return closed;
  }

 private:
  std::vector<int> fds_;
};

// Streaming and first bytes of the media server without and with `idle` idle connections, in
// alternating blocks so that both meet the same machine: the best streaming rate of each and
// the median first byte of each.
void UnderLoad(CLocalServerMgr& server, int idle, double* streaming, double* loadedStreaming, double* firstByte,
               double* loadedFirstByte, int* closedByServer) {
  std::vector<double> samples, loadedSamples;
  std::vector<char> buffer(64 * 1024);
  int connections = 0;
  *streaming = *loadedStreaming = 0;
  *closedByServer = 0;
  const int kBlock = kFirstByteSamples / kRounds + 1;
  for (int round = 0; round < kRounds; ++round) {
    for (bool loaded : {false, true}) {
      std::optional<IdleConnections> load;
      if (loaded) load.emplace(server, idle);
      double rate = StreamWholeFile(server.GetPort(), &connections);
      double& best = loaded ? *loadedStreaming : *streaming;
      best = std::max(best, rate);
      for (int i = round * kBlock; i < (round + 1) * kBlock; ++i) {
        (loaded ? loadedSamples : samples).push_back(FirstByteMs(server.GetPort(), SampleStart(i), buffer));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (load) *closedByServer += load->ClosedByServer();
    }
  }
  *firstByte = Median(samples);
  *loadedFirstByte = Median(loadedSamples);
}

}  // namespace

int main() {
  // The baseline's sendfile to a client that left would raise SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  std::string pattern = (fs::temp_directory_path() / "orin-bench-media-XXXXXX").string();
  std::string root = std::string(mkdtemp(pattern.data())) + "/";
  setenv("ORINPLAYER_PROGRAM_DIR", (root + "program/").c_str(), 1);
  setenv("ORINPLAYER_DATA_DIR", (root + "data/").c_str(), 1);
  fs::create_directories(root + "program");  // the folders are read on their first use, below
  std::string cache = DataFolder() + "cache/";
  fs::create_directories(cache);

  // The cached file, complete under its final name.
  std::string cached = cache + "7_2_bench.flv";
  {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 10));
    int fd = open(cached.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (int64_t written = 0; written < kFileSize; written += static_cast<int64_t>(block.size())) {
      if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
    }
    close(fd);
  }

  // The services the media server reaches, made as start-up makes them.
  CAppContext context;
  CProcessService<CAppContext> contextService(context);
  CCourseDB db(CourseDBPath());
  CProcessService<CCourseDB> dbService(db);
  context.SetUserName("bench");
  context.SetUserId(7);
  context.SetDownloadOptions("bench", 2, cache);

  CCurlFetchEngine engine;
  engine.Start();
  // The main window's part: pass closed connections on to the engine.
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> windowHandle{0};
  std::thread mainWindow([&] {
    CMessageQueueWindow window("__op3MainWnd__");
    windowHandle = static_cast<uint64_t>(window.handle());
    while (!stop) {
      auto message = window.TakeMessage(std::chrono::milliseconds(20));
      if (!message || message->id != UM_MEDIA_CONNECTION) continue;
      if (message->wParam == 1) {
        engine.StopSocketTask(static_cast<int>(message->lParam), 0);
      } else {
        engine.ReleaseSocket(static_cast<int>(message->lParam));
      }
    }
  });
  while (windowHandle == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  CLocalServerMgr server;
  server.SetFetchEngine(&engine);
  std::string failure = server.StartListening();
  if (!failure.empty()) {
    std::fprintf(stderr, "media server: %s", failure.c_str());
    return 1;
  }
  server.Start();
  server.SetNotifyWindow(static_cast<WindowHandle>(windowHandle.load()));
  SendfileServer baseline(cached);

  // Warm the page cache and both servers once, then take the best of several rounds each,
  // alternating, so that both meet the same machine.
  int connections = 0;
  StreamWholeFile(baseline.Port(), &connections);
  StreamWholeFile(server.GetPort(), &connections);
  double best = 0, bestBaseline = 0;
  int mediaConnections = 0, baselineConnections = 0;
  for (int round = 0; round < kRounds; ++round) {
    bestBaseline = std::max(bestBaseline, StreamWholeFile(baseline.Port(), &baselineConnections));
    best = std::max(best, StreamWholeFile(server.GetPort(), &mediaConnections));
  }
  double firstByte = 0, firstByteBaseline = 0;
  FirstBytes(server.GetPort(), baseline.Port(), &firstByte, &firstByteBaseline);

  std::printf("streaming a cached 256 MiB file to a loopback client, best of %d rounds\n", kRounds);
  std::printf("  media server (start= connections, %d per file): %8.1f MiB/s\n", mediaConnections, best / (1 << 20));
  std::printf("  sendfile baseline (%d connection per file):     %8.1f MiB/s\n", baselineConnections,
              bestBaseline / (1 << 20));
  std::printf("  throughput ratio media/baseline: %.2f (goal >= 0.80)\n", best / bestBaseline);
  std::printf("time to first byte of a start= request, median of %d\n", kFirstByteSamples);
  std::printf("  media server: %.3f ms\n", firstByte);
  std::printf("  sendfile baseline: %.3f ms\n", firstByteBaseline);
  std::printf("  first-byte ratio media/baseline: %.2f (goal <= 2.0)\n", firstByte / firstByteBaseline);

  // The media server alone, with and without idle connections held open against it.
  double unloaded = 0, loaded = 0, unloadedFirstByte = 0, loadedFirstByte = 0;
  int closedByServer = 0;
  UnderLoad(server, kIdleConnections, &unloaded, &loaded, &unloadedFirstByte, &loadedFirstByte, &closedByServer);
  std::printf(
      "media server with %d idle connections held open (closed by the server meanwhile: %d) against none,\n"
      "alternating, best of %d rounds and median first byte of %d samples each\n",
      kIdleConnections, closedByServer, kRounds, kRounds * (kFirstByteSamples / kRounds + 1));
  std::printf("  streaming: %8.1f MiB/s loaded, %8.1f MiB/s unloaded; slowdown unloaded/loaded: %.2f (goal <= 1.5)\n",
              loaded / (1 << 20), unloaded / (1 << 20), unloaded / loaded);
  std::printf("  first byte: %.3f ms loaded, %.3f ms unloaded; ratio loaded/unloaded: %.2f (goal <= 1.5)\n",
              loadedFirstByte, unloadedFirstByte, loadedFirstByte / unloadedFirstByte);

  server.Stop();
  engine.Close();
  stop = true;
  mainWindow.join();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
