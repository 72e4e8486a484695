// The download engine fetching a 256 MiB file from the demo school into the cache, next to
// `curl -o` of the same file from the same server into the same folder, rounds alternating; the
// median round of each is compared (goal: the engine at 0.95 of curl's throughput or better).
// Then two resumes: the engine stopped at half way and given the file again, and a connection the
// server cuts at half way; a relay between engine and server counts the bytes the server sends,
// which show that each resume fetched only the missing half.
//
//   bench_download_engine [MiB, default 256] [rounds, default 3]
// The demo school is started from the program folder (orin-demo-school beside this program) on
// free ports, or set ORIN_DEMO_SCHOOL to its path.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/demo_school_process.h"
#include "common/process_service.h"
#include "course/curl_fetch_engine.h"
#include "platform/message_queue_window.h"

namespace orin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kNotice = 2029;

std::string DemoProgram() {
  if (const char* path = getenv("ORIN_DEMO_SCHOOL")) return path;
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / "orin-demo-school").string();
}

// A relay on 127.0.0.1 between the engine and the demo school that counts the bytes the server
// sends: the bytes on the wire of every transfer that goes through it.
class CountingRelay {
 public:
  explicit CountingRelay(int upstreamPort) : upstreamPort_(upstreamPort) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~CountingRelay() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& pipe : pipes_) pipe.join();
  }
  int Port() const { return port_; }
  int64_t ServerBytes() const { return serverBytes_.load(); }

 private:
  void Accept() {
    while (!stop_) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      const int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(upstreamPort_));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(client);
        close(upstream);
        continue;
      }
      pipes_.emplace_back([this, client, upstream] { Pipe(client, upstream); });
    }
  }
  // Both directions until either side closes.
  void Pipe(int client, int upstream) {
    std::vector<char> buffer(1 << 18);
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    for (bool open = true; open && !stop_;) {
      if (poll(fds, 2, 200) <= 0) continue;
      for (int side = 0; side < 2 && open; ++side) {
        if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = recv(fds[side].fd, buffer.data(), buffer.size(), 0);
        if (got <= 0) {
          open = false;
          break;
        }
        if (side == 1) serverBytes_ += got;
        for (ssize_t sent = 0; sent < got;) {
          const ssize_t done =
              send(fds[1 - side].fd, buffer.data() + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
          if (done <= 0) {
            open = false;
            break;
          }
          sent += done;
        }
      }
    }
    close(client);
    close(upstream);
  }

  const int upstreamPort_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> serverBytes_{0};
  std::thread acceptor_;
  std::vector<std::thread> pipes_;  // touched by the acceptor thread only, joined after it
};

int64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

void WriteMediaFile(const std::string& path, int64_t bytes) {
  std::mt19937_64 random(42);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  std::ofstream out(path, std::ios::binary);
  for (int64_t written = 0; written < bytes; written += static_cast<int64_t>(block.size() * 8)) {
    for (uint64_t& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(std::min<int64_t>(block.size() * 8, bytes - written)));
  }
}

class EngineRun {
 public:
  EngineRun(CCurlFetchEngine& engine, std::string url, std::string folder)
      : engine_(engine), url_(std::move(url)), folder_(std::move(folder)) {}

  FetchTask Task() const {
    FetchTask task;
    task.courseId = 1;
    task.fileId = 7;
    task.notifyWindow = window_.handle();
    task.notifyMessage = kNotice;
    task.fileName = "bench.bin";
    task.downloadUrl = url_;
    task.cacheFolder = folder_;
    task.fileType = 1;
    return task;
  }
  std::string FinalPath() const { return folder_ + "bench.bin"; }
  std::string TempPath() const { return FinalPath() + ".downloadtemp"; }

  // Waits for a notice of one of the statuses; the status seen, or -1 after `limit`.
  int WaitFor(std::initializer_list<int> statuses, std::chrono::seconds limit = std::chrono::seconds(300)) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      std::optional<Message> message = window_.TakeMessage(std::chrono::milliseconds(50));
      if (!message) continue;
      std::unique_ptr<FetchNotice> notice = TakeFetchNotice(*message);
      if (!notice) continue;
      const int status = notice->status;
      engine_.FreeNotice(std::move(notice));
      for (int wanted : statuses) {
        if (status == wanted) return status;
      }
    }
    return -1;
  }

  // Seconds for one whole download from an empty cache; -1 on failure.
  double TimeWhole() {
    fs::remove(FinalPath());
    fs::remove(TempPath());
    const auto start = Clock::now();
    if (!engine_.AddTask(Task(), nullptr)) return -1;
    if (WaitFor({kFetchStatusComplete}) != kFetchStatusComplete) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  CCurlFetchEngine& engine_;
  CMessageQueueWindow window_{"__OrinBenchNotices__"};
  std::string url_, folder_;
};

// A GET of one of the demo's switches; false unless it answered 200.
bool Get(const std::string& url) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  long status = 0;
  const bool done =
      curl_easy_perform(curl) == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK;
  curl_easy_cleanup(curl);
  return done && status == 200;
}

double TimeCurlCommand(const std::string& url, const std::string& path) {
  fs::remove(path);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("curl", "curl", "-s", "-f", "-o", path.c_str(), url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Main(int argc, char** argv) {
  const int64_t mib = argc > 1 ? std::max(atoll(argv[1]), 8LL) : 256;
  const int rounds = argc > 2 ? std::max(atoi(argv[2]), 1) : 3;
  const int64_t size = mib << 20;

  char pattern[] = "/tmp/orin-bench-download-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string root = std::string(pattern) + "/";
  fs::create_directories(root + "media/video");
  fs::create_directories(root + "cache");
  WriteMediaFile(root + "media/video/bench.flv", size);

  test::DemoSchoolProcess school(DemoProgram(), root + "demo/", {"--media", root + "media"});
  if (!school.Started()) {
    std::fprintf(stderr, "%s\n", school.Error().c_str());
    return 1;
  }
  const std::string url = school.Url("/media/video/bench.flv");

  CCurlFetchEngine engine;
  CProcessService<CCurlFetchEngine> installed(engine);
  engine.SetUser("bench", 1);
  engine.Start();
  EngineRun run(engine, url, root + "cache/");

  // Throughput, alternating rounds.
  std::vector<double> engineSeconds, curlSeconds;
  for (int round = 0; round < rounds; ++round) {
    const double viaEngine = run.TimeWhole();
    const double viaCurl = TimeCurlCommand(url, root + "cache/curl.bin");
    if (viaEngine < 0 || viaCurl < 0 || SizeOf(run.FinalPath()) != size || SizeOf(root + "cache/curl.bin") != size) {
      std::fprintf(stderr, "round %d failed (engine %.2f s, curl %.2f s)\n", round, viaEngine, viaCurl);
      return 1;
    }
    engineSeconds.push_back(viaEngine);
    curlSeconds.push_back(viaCurl);
    fs::remove(root + "cache/curl.bin");
  }
  const double engineRate = static_cast<double>(mib) / Median(engineSeconds);
  const double curlRate = static_cast<double>(mib) / Median(curlSeconds);
  std::printf("download of %lld MiB from the demo school, median of %d rounds\n", static_cast<long long>(mib), rounds);
  std::printf("  engine into the cache   %8.1f MiB/s\n", engineRate);
  std::printf("  curl -o                 %8.1f MiB/s\n", curlRate);
  std::printf("  engine / curl           %8.2f   (goal >= 0.95)\n", engineRate / curlRate);

  // Resume after a stop at half way: the second task fetches only what is missing. The
  // transfers go through the counting relay.
  CountingRelay relay(school.HttpPort());
  if (relay.Port() == 0) return 1;
  EngineRun counted(engine, "http://127.0.0.1:" + std::to_string(relay.Port()) + "/media/video/bench.flv",
                    root + "cache/");
  fs::remove(counted.FinalPath());
  fs::remove(counted.TempPath());
  const int64_t startRead = relay.ServerBytes();
  engine.AddTask(counted.Task(), nullptr);
  while (SizeOf(counted.TempPath()) < size / 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  engine.StopTask(1, 7, 0);
  if (counted.WaitFor({kFetchStatusStopped, kFetchStatusComplete}) != kFetchStatusStopped) {
    std::fprintf(stderr, "the download did not stop\n");
    return 1;
  }
  const int64_t kept = SizeOf(counted.TempPath());
  const int64_t firstRead = relay.ServerBytes() - startRead;
  const int64_t resumeStart = relay.ServerBytes();
  engine.AddTask(counted.Task(), nullptr);
  if (counted.WaitFor({kFetchStatusComplete}) != kFetchStatusComplete || SizeOf(counted.FinalPath()) != size) {
    std::fprintf(stderr, "the resumed download did not complete\n");
    return 1;
  }
  const int64_t resumeRead = relay.ServerBytes() - resumeStart;
  std::printf("resume after a stop at %.1f %%\n", 100.0 * static_cast<double>(kept) / static_cast<double>(size));
  std::printf("  sent before the stop    %8.1f MiB\n", static_cast<double>(firstRead) / (1 << 20));
  std::printf("  sent for the resume      %8.1f MiB  (missing: %.1f MiB, ratio %.3f)\n",
              static_cast<double>(resumeRead) / (1 << 20), static_cast<double>(size - kept) / (1 << 20),
              static_cast<double>(resumeRead) / static_cast<double>(size - kept));

  // A connection the server cuts at half way: the engine resumes by itself with a Range request.
  fs::remove(counted.FinalPath());
  fs::remove(counted.TempPath());
  if (!Get(school.Url("/_demo/fault?mode=cut&match=bench.flv&bytes=" + std::to_string(size / 2)))) return 1;
  const int64_t cutStart = relay.ServerBytes();
  if (!engine.AddTask(counted.Task(), nullptr) || counted.WaitFor({kFetchStatusComplete}) != kFetchStatusComplete ||
      SizeOf(counted.FinalPath()) != size) {
    std::fprintf(stderr, "the download with a cut did not complete\n");
    return 1;
  }
  const int64_t cutRead = relay.ServerBytes() - cutStart;
  std::printf("a connection cut at 50 %% and resumed by the engine\n");
  std::printf("  sent in all             %8.1f MiB  (file: %lld MiB, ratio %.3f)\n",
              static_cast<double>(cutRead) / (1 << 20), static_cast<long long>(mib),
              static_cast<double>(cutRead) / static_cast<double>(size));

  engine.Close();
  fs::remove_all(root);
  return 0;
}

}  // namespace
}  // namespace orin

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const int code = orin::Main(argc, argv);
  curl_global_cleanup();
  return code;
}
