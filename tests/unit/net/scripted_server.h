#pragma once
// A scripted HTTP peer for client tests: a thread on 127.0.0.1 that accepts connections, reads
// each request head, writes the scripted reply segments and then closes or stays silent.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket_util.h"

namespace orin::test {

struct ServerScript {
  std::vector<std::string> segments;  // each written by its own send
  bool bytePerSegment = false;        // split every segment into single bytes
  int gapMs = 0;                      // pause between segments (keeps them apart on the wire)
  enum class Ending { Close, Silent } ending = Ending::Close;
};

class ScriptedServer {
 public:
  // Port 0: a free one. Port() is 0 when the listener could not be made.
  explicit ScriptedServer(ServerScript script, int connections = 1, unsigned short port = 0)
      : script_(std::move(script)), connections_(connections) {
    listener_ = ListenOnLoopback(port, 8);
    port_ = listener_ == kInvalidSocket ? 0 : LocalPort(listener_);
    thread_ = std::thread([this] { Serve(); });
  }

  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    CloseSocket(listener_);
  }

  unsigned short Port() const { return port_; }
  std::string Url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }

 private:
  // Waits for `fd` to become readable while the test has not ended; false when it ended.
  bool WaitWhileRunning(int fd, int limitMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      pollfd entry{fd, POLLIN, 0};
      if (poll(&entry, 1, 20) > 0) return true;
    }
    return false;
  }

  std::string ReadRequestHead(int fd) {
    std::string request;
    char chunk[4096];
    while (request.find("\r\n\r\n") == std::string::npos && WaitWhileRunning(fd, 10000)) {
      ssize_t n = ReceiveSomeBytes(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      request.append(chunk, static_cast<size_t>(n));
    }
    return request;
  }

  void Write(int fd) {
    for (size_t i = 0; i < script_.segments.size(); ++i) {
      const std::string& segment = script_.segments[i];
      if (script_.bytePerSegment) {
        for (char byte : segment) {
          if (!SendAll(fd, &byte, 1)) return;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      } else if (!segment.empty() && !SendAll(fd, segment.data(), segment.size())) {
        return;
      }
      if (script_.gapMs > 0 && i + 1 < script_.segments.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(script_.gapMs));
      }
    }
  }

  void Serve() {
    for (int served = 0; served < connections_ && WaitWhileRunning(listener_, 30000); ++served) {
      int fd = AcceptConnection(listener_);
      if (fd == kInvalidSocket) return;
      int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::string request = ReadRequestHead(fd);
      {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(request);
      }
      Write(fd);
      if (script_.ending == ServerScript::Ending::Silent) {
        // Say nothing until the client goes away or the test ends.
        char byte;
        while (WaitWhileRunning(fd, 60000) && ReceiveSomeBytes(fd, &byte, 1) > 0) {
        }
      }
      // The request was read whole, so closing sends an orderly end, not a reset.
      CloseSocket(fd);
    }
  }

  ServerScript script_;
  int connections_;
  int listener_ = kInvalidSocket;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;  // guards requests_
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace orin::test
