#pragma once
// A small HTTP file server on 127.0.0.1 for download engine tests: serves byte ranges of files
// kept in memory, and misbehaves on request (ignores ranges, answers from the wrong offset, cuts
// the body, answers with an error status, sends slowly). One thread per connection.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket_util.h"

namespace orin::test {

class RangeFileServer {
 public:
  struct Behaviour {
    bool ignoreRange = false;    // answer 200 with the whole file even to a Range request
    int rangeShift = 0;          // a 206 starts this many bytes after the asked offset
    int64_t cutAfter = -1;       // close the connection after this many body bytes
    int status = 0;              // answer this status with an empty body
    int64_t bytesPerSecond = 0;  // 0: as fast as possible
    int uses = 1;                // how many requests it applies to (then the server behaves again)
  };

  RangeFileServer() {
    listener_ = ListenOnLoopback(0, 64);
    port_ = LocalPort(listener_);
    thread_ = std::thread([this] { Accept(); });
  }
  ~RangeFileServer() {
    stop_ = true;
    thread_.join();
    for (std::thread& connection : connections_) connection.join();
    CloseSocket(listener_);
  }

  void AddFile(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    files_[path] = std::move(bytes);
  }
  // The next requests for `path` get this behaviour.
  void Misbehave(const std::string& path, Behaviour behaviour) {
    std::lock_guard<std::mutex> guard(lock_);
    behaviours_[path] = behaviour;
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Port() const { return port_; }

  // "path" or "path bytes=N-" per request, in order of arrival.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }
  size_t RequestCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.size();
  }
  int64_t BodyBytesSent() const { return bodyBytes_.load(); }

 private:
  void Accept() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (poll(&wait, 1, 20) <= 0) continue;
      int fd = AcceptConnection(listener_);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> guard(lock_);
      connections_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 20) <= 0) continue;
      ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<size_t>(got));
    }
    if (head.find("\r\n\r\n") != std::string::npos) Answer(fd, head);
    close(fd);
  }

  void Answer(int fd, const std::string& head) {
    size_t pathStart = head.find(' ') + 1;
    std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
    int64_t from = -1;
    size_t range = head.find("Range: bytes=");
    if (range != std::string::npos) from = std::atoll(head.c_str() + range + 13);
    std::string file;
    bool found;
    Behaviour behaviour;
    bool misbehave = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(from >= 0 ? path + " bytes=" + std::to_string(from) + "-" : path);
      auto it = files_.find(path);
      found = it != files_.end();
      if (found) file = it->second;
      auto rule = behaviours_.find(path);
      if (rule != behaviours_.end() && rule->second.uses > 0) {
        behaviour = rule->second;
        --rule->second.uses;
        misbehave = true;
      }
    }
    if (!found || (misbehave && behaviour.status != 0)) {
      int status = found ? behaviour.status : 404;
      std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      SendAll(fd, reply.data(), reply.size());
      return;
    }
    int64_t size = static_cast<int64_t>(file.size());
    int64_t start = 0;
    std::string reply;
    if (from >= 0 && !(misbehave && behaviour.ignoreRange)) {
      if (from >= size) {
        reply = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
                "\r\nContent-Length: 0\r\n\r\n";
        SendAll(fd, reply.data(), reply.size());
        return;
      }
      start = std::min<int64_t>(from + (misbehave ? behaviour.rangeShift : 0), size);
      reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
              std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n";
    } else {
      reply = "HTTP/1.1 200 OK\r\n";
    }
    reply += "Content-Length: " + std::to_string(size - start) + "\r\nConnection: close\r\n\r\n";
    if (!SendAll(fd, reply.data(), reply.size())) return;
    int64_t limit = misbehave && behaviour.cutAfter >= 0 ? std::min(size, start + behaviour.cutAfter) : size;
    int64_t rate = misbehave ? behaviour.bytesPerSecond : 0;
    size_t piece = rate > 0 ? static_cast<size_t>(std::max<int64_t>(rate / 20, 1)) : 65536;
    for (int64_t at = start; at < limit && !stop_;) {
      size_t count = static_cast<size_t>(std::min<int64_t>(limit - at, static_cast<int64_t>(piece)));
      if (!SendAll(fd, file.data() + at, count)) return;
      bodyBytes_ += static_cast<int64_t>(count);
      at += static_cast<int64_t>(count);
      if (rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> bodyBytes_{0};
  std::thread thread_;
  mutable std::mutex lock_;  // guards the fields below
  std::vector<std::thread> connections_;
  std::map<std::string, std::string> files_;
  std::map<std::string, Behaviour> behaviours_;
  std::vector<std::string> requests_;
};

}  // namespace orin::test
