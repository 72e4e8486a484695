#pragma once
// A plain TCP client on 127.0.0.1 for driving the media server byte by byte.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/socket_util.h"

namespace orin::test {

class RawClient {
 public:
  explicit RawClient(int port, int receiveBuffer = 0) {
    fd_ = CreateTcpSocket();
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { Close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Send(const std::string& bytes) { return SendAll(fd_, bytes.data(), bytes.size()); }

  // Reads until the peer closes, `limit` bytes arrived, or `timeoutMs` passed without a byte.
  std::string Read(size_t limit = SIZE_MAX, int timeoutMs = 5000) {
    std::string out;
    char buffer[65536];
    while (out.size() < limit) {
      pollfd wait{fd_, POLLIN, 0};
      if (poll(&wait, 1, timeoutMs) <= 0) break;
      size_t want = std::min(sizeof buffer, limit - out.size());
      ssize_t got = recv(fd_, buffer, want, 0);
      if (got <= 0) {
        closedByPeer_ = true;
        break;
      }
      out.append(buffer, static_cast<size_t>(got));
    }
    return out;
  }
  // True once the peer closed (after a Read that saw it, or within `timeoutMs` now).
  bool PeerClosed(int timeoutMs = 5000) {
    if (closedByPeer_) return true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd wait{fd_, POLLIN, 0};
      if (poll(&wait, 1, 50) <= 0) continue;
      ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return closedByPeer_ = true;
    }
    return false;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closedByPeer_ = false;
};

// "GET <target> HTTP/1.1" with the given Host.
inline std::string GetRequest(const std::string& target, const std::string& host) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\n\r\n";
}

}  // namespace orin::test
