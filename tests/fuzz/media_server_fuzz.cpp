// Sends arbitrary bytes to a running media server over a connection on 127.0.0.1, then closes
// the sending side, as a player (or anything else on this computer) may. Every "@@" in the input
// becomes the server's own "127.0.0.1:<port>", so the fuzzer can name the server's host. Tasks the
// server hands to the engine are answered with a few bytes or ended with a failure, as the real
// engine's threads do. The server must close every connection: one still open 5 s after the
// peer's close traps, as does one left in its table.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/conversions.h"
#include "fuzz/fuzz_support.h"
#include "mediaserver/local_server_mgr.h"
#include "platform/message_queue_window.h"
#include "platform/socket_util.h"
#include "platform/tick.h"
#include "unit/mediaserver/fake_media_server_services.h"

namespace {

using namespace orin;
using fuzz::Check;

// Keeps the tasks of the current input until the fuzzer answers them.
class TaskEngine : public IFetchEngine {
 public:
  bool Start() override { return true; }
  void SetUser(const std::string&, int) override {}
  bool AddTask(const FetchTask& task, FetchDataCallback callback) override {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back({task, callback});
    return true;
  }
  void StopSocketTask(int, int) override {}
  void StopTask(int, int, int) override {}
  void ReleaseSocket(int) override {}
  void FreeNotice(std::unique_ptr<FetchNotice>) override {}
  void SetFileServers(const std::string&, const std::string&) override {}

  // Answers every task added so far: `deliver` sends a whole 5-byte file, else the stream fails.
  void AnswerAll(bool deliver) {
    std::deque<Pending> tasks;
    {
      std::lock_guard<std::mutex> guard(lock_);
      tasks.swap(tasks_);
    }
    for (const Pending& pending : tasks) {
      if (deliver) pending.callback(pending.task.socket, "abcde", 5, 5, pending.task.fileType, pending.task.server);
      if (pending.task.endCallback) {
        pending.task.endCallback(pending.task.socket, deliver ? StreamEnd::kDelivered : StreamEnd::kFailed,
                                 pending.task.server);
      }
    }
  }

 private:
  struct Pending {
    FetchTask task;
    FetchDataCallback callback;
  };
  std::mutex lock_;
  std::deque<Pending> tasks_;
};

struct Rig {
  Rig()
      : services(fuzz::UseOwnFolders() + "data/", fuzz::UseOwnFolders() + "program/", &engine),
        window("__op3MainWnd__"),
        server(services) {
    services.context.SetUserName("learner");
    services.context.SetUserId(77);
    Check(server.StartListening().empty());
    Check(server.Start());
    server.SetNotifyWindow(window.handle());
    host = "127.0.0.1:" + std::to_string(server.GetPort());
  }
  TaskEngine engine;
  test::FakeMediaServerServices services;
  CMessageQueueWindow window;
  CLocalServerMgr server;
  std::string host;
};

// Connects from a source address of its own (127.1.x.y, a new one per input): the server closes
// first and keeps each closed connection in TIME_WAIT for a minute, so a new connection never meets
// one of them on the same address pair. A connect that fails is tried again twice (libFuzzer's
// timer signal interrupts one now and then: EINTR); a server that cannot be reached three times
// traps, naming the error.
int Connect(int port) {
  static uint32_t inputs = 0;
  const uint32_t source = (127u << 24) | (1u << 16) | (1 + inputs++ % 65000);
  for (int attempt = 0;; ++attempt) {
    int fd = CreateTcpSocket();
    int noPort = 1;
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &noPort, sizeof noPort);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // Closed with a reset, so this side keeps no TIME_WAIT of its own.
      linger reset{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      return fd;
    }
    std::fprintf(stderr, "media_server_fuzz: connect to port %d failed: %s\n", port, std::strerror(errno));
    close(fd);
    Check(attempt < 2);
    usleep(100 * 1000);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseOwnFolders();
  // The crypto library's one-time set-up runs here, on the main thread: run first on the server's
  // thread (a cache name's digest), the state it keeps for that thread reads as a leak.
  Md5Hex("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Rig rig;
  std::string request(reinterpret_cast<const char*>(bytes), size);
  for (size_t at = request.find("@@"); at != std::string::npos; at = request.find("@@", at + rig.host.size())) {
    request.replace(at, 2, rig.host);
  }
  int fd = Connect(rig.server.GetPort());
  SendAll(fd, request.data(), request.size());
  shutdown(fd, SHUT_WR);

  // Read until the server closes, answering the tasks it hands out meanwhile.
  const bool deliver = size % 2 == 0;
  const uint64_t deadline = TickCountMs() + 5000;
  bool closed = false;
  char buffer[4096];
  while (!closed && TickCountMs() < deadline) {
    rig.engine.AnswerAll(deliver);
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 10) <= 0) continue;
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    closed = got <= 0;
  }
  close(fd);
  Check(closed);
  // The connection has left the server's table (its removal precedes the close).
  Check(rig.server.ClientCount() == 0);
  rig.engine.AnswerAll(deliver);
  while (rig.window.TakeMessage()) {
  }
  return 0;
}
