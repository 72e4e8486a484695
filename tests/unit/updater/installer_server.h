/*
 * The constructor opens a loopback listener, reads back its port for Url and starts Serve on a
 * thread; from then on Serve takes one connection at a time. Each request head is read, answered
 * by a handler and the socket closed before the next accept. The test thread and Serve share
 * requests_, under lock_, and stop_, which the destructor sets before joining.
 */
#pragma once
// A scripted installer server for the download job: a thread on 127.0.0.1 that answers each
// connection's request with what the test's handler returns for it (the request text, the
// connection's number), then closes. Requests for "….sha256" go to their own handler.
#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket_util.h"

namespace orin::test {

class InstallerServer {
 public:
  using Handler = std::function<std::string(const std::string& request, int number)>;

  InstallerServer(Handler installer, Handler checksum)
      : installer_(std::move(installer)), checksum_(std::move(checksum)) {
    // Port 0 asks the system for any free port, which LocalPort then reads back so that Url can
    // name it.
    listener_ = ListenOnLoopback(0, 8);
    port_ = LocalPort(listener_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~InstallerServer() {
    // stop_ must be set before the join. Serve only notices it between 20 ms polls, so the join
    // waits at most about one poll slice plus any handler still running.
    stop_ = true;
    thread_.join();
    CloseSocket(listener_);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The installer requests received, in order.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }

  static std::string Reply(const std::string& statusLine, const std::vector<std::string>& headers,
                           const std::string& body) {
    std::string reply = "HTTP/1.1 " + statusLine + "\r\n";
    for (const std::string& header : headers) reply += header + "\r\n";
    return reply + "\r\n" + body;
  }

 private:
  // Polls in 20 ms slices rather than blocking, so that a stop is seen. It returns false only once
  // stop_ is set.
  bool Readable(int fd) {
    while (!stop_) {
      pollfd entry{fd, POLLIN, 0};
      if (poll(&entry, 1, 20) > 0) return true;
    }
    return false;
  }

  void Serve() {
    for (int number = 0; Readable(listener_);) {
      int fd = AcceptConnection(listener_);
      if (fd == kInvalidSocket) return;
      std::string request;
      char chunk[4096];
      // Only the head is read, up to the blank line; a request body is never waited for.
      while (request.find("\r\n\r\n") == std::string::npos && Readable(fd)) {
        ssize_t n = ReceiveSomeBytes(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        request.append(chunk, static_cast<size_t>(n));
      }
      // Checksum requests are neither recorded nor counted, so installer, checksum, installer
      // reach the installer handler as numbers 0 and 1.
      const bool forChecksum = request.find(".sha256 HTTP/1.1") != std::string::npos;
      std::string reply;
      if (forChecksum) {
        reply = checksum_(request, 0);
      } else {
        {
          std::lock_guard<std::mutex> hold(lock_);
          requests_.push_back(request);
        }
        reply = installer_(request, number++);
      }
      SendAll(fd, reply.data(), reply.size());
      CloseSocket(fd);
    }
  }

  Handler installer_, checksum_;
  int listener_ = kInvalidSocket;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;  // guards requests_
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace orin::test
