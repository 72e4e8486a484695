#include "version_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "demo_text.h"
#include "version_datagram.h"

namespace orin::demo {

CVersionServer::CVersionServer(CRequestLog& log) : log_(log) {}

CVersionServer::~CVersionServer() {
  Stop();
  if (socket_ >= 0) close(socket_);
  if (stop_event_ >= 0) close(stop_event_);
}

bool CVersionServer::Bind(int port, std::string* error) {
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  stop_event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (socket_ < 0 || stop_event_ < 0) {
    *error = std::string("UDP socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    *error = "UDP port " + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  socklen_t length = sizeof address;
  getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  return true;
}

void CVersionServer::Start() { thread_ = std::thread([this] { Run(); }); }

void CVersionServer::Stop() {
  if (!thread_.joinable()) return;
  uint64_t one = 1;
  if (write(stop_event_, &one, sizeof one) < 0) std::perror("demo school: eventfd");
  thread_.join();
}

void CVersionServer::Announce(std::optional<std::array<uint16_t, 4>> latest, std::string url) {
  std::lock_guard<std::mutex> guard(lock_);
  latest_ = latest;
  url_ = std::move(url);
}

void CVersionServer::SetInstallerSize(size_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  installer_size_ = size;
}

Json::Value CVersionServer::Settings() const {
  std::lock_guard<std::mutex> guard(lock_);
  Json::Value settings(Json::objectValue);
  settings["latest"] = latest_ ? CVersionDatagram::VersionText(*latest_) : "";
  settings["url"] = url_;
  settings["installerSize"] = static_cast<Json::UInt64>(installer_size_);
  settings["udpPort"] = port_;
  return settings;
}

std::string CVersionServer::InstallerBytes() const {
  size_t size;
  {
    std::lock_guard<std::mutex> guard(lock_);
    size = installer_size_;
  }
  std::string script =
      "#!/bin/sh\n"
      "# OrinPlayer demo installer: it installs nothing and succeeds, with or without /verysilent.\n"
      "exit 0\n";
  // Numbered padding lines make every offset's byte predictable, so a resumed download that
  // joins two parts at the wrong place is seen.
  for (long line = 0; script.size() < size; ++line) {
    char text[80];
    std::snprintf(text, sizeof text, "# padding line %010ld of the demo installer ................\n", line);
    script += text;
  }
  script.resize(std::max<size_t>(size, 1));
  return script;
}

std::string CVersionServer::Answer(std::string_view datagram, std::string* note) const {
  VersionRequest request;
  std::string why;
  if (!CVersionDatagram::ParseRequest(datagram, &request, &why)) {
    *note = "ignored: " + why;
    return "";
  }
  std::lock_guard<std::mutex> guard(lock_);
  std::string client = CVersionDatagram::VersionText(request.version);
  if (latest_ && request.version < *latest_ && !url_.empty()) {
    *note = "client " + client + ", offered " + CVersionDatagram::VersionText(*latest_) + " at " + url_;
    return CVersionDatagram::UpdateReply(url_);
  }
  *note = "client " + client + ", up to date";
  return CVersionDatagram::UpToDateReply();
}

void CVersionServer::Run() {
  pollfd fds[2] = {{socket_, POLLIN, 0}, {stop_event_, POLLIN, 0}};
  char buffer[2048];
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("demo school: poll");
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    ssize_t n = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
    if (n < 0) continue;
    RequestRecord record;
    record.server = "udp";
    record.method = "DATAGRAM";
    record.target = EscapeNonAscii(std::string_view(buffer, static_cast<size_t>(n)));
    std::string reply = Answer(std::string_view(buffer, static_cast<size_t>(n)), &record.note);
    record.status = reply.empty() ? 0 : 200;
    log_.Add(std::move(record));  // before the reply, so whoever has the reply finds the entry
    if (!reply.empty()) {
      sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_length);
    }
  }
}

}  // namespace orin::demo
