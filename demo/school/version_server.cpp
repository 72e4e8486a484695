/*
 * Runs the UDP version server and keeps the switches the test routes set. Bind opens a loopback
 * socket and an eventfd; Start runs Run on its own thread; Stop signals the eventfd and joins. Run
 * logs each datagram and sends what Answer returns. The announcement and every switch live under
 * lock_, which readers hold only briefly; the installer-run file is read outside it. Answer
 * decides between an offer and "up to date" by comparing the file's current line count with the
 * count taken at Announce.
 */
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
#include <fstream>
#include <sstream>

#include "demo_text.h"
#include "version_datagram.h"

namespace orin::demo {

CVersionServer::CVersionServer(CRequestLog& log, std::string installer_runs)
    : log_(log), installer_runs_(std::move(installer_runs)) {}

CVersionServer::~CVersionServer() {
  // Stopping first ensures Run no longer polls the descriptors that are closed next.
  Stop();
  if (socket_ >= 0) close(socket_);
  if (stop_event_ >= 0) close(stop_event_);
}

bool CVersionServer::Bind(int port, std::string* error) {
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  stop_event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Both descriptors are created before the check, so one that did open is left for the destructor
  // to close.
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
  // With port 0 the kernel picks the port; getsockname reads back which one.
  getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  return true;
}

void CVersionServer::Start() {
  thread_ = std::thread([this] { Run(); });
}

void CVersionServer::Stop() {
  // Stop before Start, or a second Stop, returns at once.
  if (!thread_.joinable()) return;
  uint64_t one = 1;
  // Writing 1 makes the eventfd readable, which wakes Run's poll and makes it return.
  if (write(stop_event_, &one, sizeof one) < 0) std::perror("demo school: eventfd");
  thread_.join();
}

void CVersionServer::Announce(std::optional<std::array<uint16_t, 4>> latest, std::string url) {
  // The file is read before locking; the count taken here is the baseline, so only runs after this
  // call count as installing the announced version.
  const size_t runs = CountRuns();
  std::lock_guard<std::mutex> guard(lock_);
  latest_ = latest;
  url_ = std::move(url);
  runs_at_announcement_ = runs;
}

size_t CVersionServer::CountRuns() const {
  std::ifstream in(installer_runs_);
  size_t count = 0;
  // A missing file opens as a failed stream and counts as 0.
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

void CVersionServer::SetInstallerSize(size_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  installer_size_ = size;
}

void CVersionServer::SetOfferShape(OfferShape shape) {
  std::lock_guard<std::mutex> guard(lock_);
  offer_shape_ = shape;
}

void CVersionServer::SetChecksumMode(ChecksumMode mode) {
  std::lock_guard<std::mutex> guard(lock_);
  checksum_mode_ = mode;
}

void CVersionServer::SetInstallerExitCode(int code) {
  std::lock_guard<std::mutex> guard(lock_);
  installer_exit_code_ = code;
}

void CVersionServer::SetLookUpHost(std::string host) {
  std::lock_guard<std::mutex> guard(lock_);
  look_up_host_ = std::move(host);
}

std::string CVersionServer::LookUpHost() const {
  std::lock_guard<std::mutex> guard(lock_);
  return look_up_host_.empty() ? "127.0.0.1" : look_up_host_;
}

void CVersionServer::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  latest_.reset();
  url_.clear();
  installer_size_ = kDefaultInstallerSize;
  offer_shape_ = OfferShape::Normal;
  checksum_mode_ = ChecksumMode::On;
  installer_exit_code_ = 0;
  look_up_host_.clear();
  runs_at_announcement_ = 0;
  // Removing the run notes brings CountRuns back to 0, matching the zeroed baseline; a missing
  // file is simply not removed.
  std::remove(installer_runs_.c_str());
}

namespace {

const char* ShapeName(OfferShape shape) {
  switch (shape) {
    case OfferShape::HeaderOnly: return "header";
    case OfferShape::Short: return "short";
    default: return "normal";
  }
}

const char* ChecksumName(ChecksumMode mode) {
  switch (mode) {
    case ChecksumMode::Off: return "off";
    case ChecksumMode::Wrong: return "wrong";
    default: return "on";
  }
}

// "a'b" -> 'a'\''b' for the shell.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

Json::Value CVersionServer::Settings() const {
  Json::Value runs(Json::arrayValue);
  std::ifstream in(installer_runs_);
  for (std::string line; std::getline(in, line);) {
    // Split at the first '|': path before it, arguments after; a line without one is all path with
    // empty arguments.
    size_t bar = line.find('|');
    Json::Value run(Json::objectValue);
    run["path"] = line.substr(0, bar);
    run["arguments"] = bar == std::string::npos ? "" : line.substr(bar + 1);
    runs.append(run);
  }
  // The run file is read before the lock is taken, like CountRuns.
  std::lock_guard<std::mutex> guard(lock_);
  Json::Value settings(Json::objectValue);
  settings["latest"] = latest_ ? CVersionDatagram::VersionText(*latest_) : "";
  settings["url"] = url_;
  settings["installerSize"] = static_cast<Json::UInt64>(installer_size_);
  settings["udpPort"] = port_;
  settings["reply"] = ShapeName(offer_shape_);
  settings["checksum"] = ChecksumName(checksum_mode_);
  settings["installerExit"] = installer_exit_code_;
  settings["idcList"] = look_up_host_.empty() ? "127.0.0.1" : look_up_host_;
  settings["runs"] = runs;
  return settings;
}

std::string CVersionServer::InstallerBytes() const {
  size_t size;
  int exit_code;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Size and exit code are copied under the lock so the script is built without holding it.
    size = installer_size_;
    exit_code = installer_exit_code_;
  }
  std::string script =
      "#!/bin/sh\n"
      "# OrinPlayer demo installer: it installs nothing; it notes its run and exits.\n"
      "printf '%s|%s\\n' \"$0\" \"$*\" >> " +
      ShellQuoted(installer_runs_) +
      "\n"
      "exit " +
      std::to_string(exit_code) + "\n";
  // Numbered padding lines make every offset's byte predictable, so a resumed download that
  // joins two parts at the wrong place is seen.
  for (long line = 0; script.size() < size; ++line) {
    char text[80];
    // Each padding line fits within the 80-byte buffer, and the number is zero-padded to 10 digits
    // so each line's length is the same.
    std::snprintf(text, sizeof text, "# padding line %010ld of the demo installer ................\n", line);
    script += text;
  }
  // Cuts the last padding line's overshoot so the result is exactly `size` bytes; a size smaller
  // than the script header truncates the script, and the result is at least 1 byte.
  script.resize(std::max<size_t>(size, 1));
  return script;
}

std::string CVersionServer::ChecksumText(const std::string& installer_name) const {
  ChecksumMode mode;
  {
    std::lock_guard<std::mutex> guard(lock_);
    mode = checksum_mode_;
  }
  // Off gives "", which the header documents as a 404.
  if (mode == ChecksumMode::Off) return "";
  std::string bytes = InstallerBytes();
  // Wrong hashes the installer with extra bytes appended, so the digest does not match the served
  // bytes; the line keeps sha256sum's two-space form.
  if (mode == ChecksumMode::Wrong) bytes += "not the installer";
  return Sha256Hex(bytes) + "  " + installer_name + "\n";
}

std::string CVersionServer::Answer(std::string_view datagram, std::string* note) const {
  VersionRequest request;
  std::string why;
  if (!CVersionDatagram::ParseRequest(datagram, &request, &why)) {
    *note = "ignored: " + why;
    return "";
  }
  // Counted before locking, like Announce, so both compare counts taken the same way.
  const size_t runs = CountRuns();
  std::lock_guard<std::mutex> guard(lock_);
  std::string client = CVersionDatagram::VersionText(request.version);
  // A successful run of the installer since the announcement installed the announced version:
  // the client that asks now is that version.
  if (latest_ && runs > runs_at_announcement_ && installer_exit_code_ == 0) {
    *note = "client " + client + ", up to date: the installer of " + CVersionDatagram::VersionText(*latest_) + " ran";
    return CVersionDatagram::UpToDateReply();
  }
  if (latest_ && request.version < *latest_ && !url_.empty()) {
    *note = "client " + client + ", offered " + CVersionDatagram::VersionText(*latest_) + " at " + url_;
    std::string offer = CVersionDatagram::UpdateReply(url_);
    // A bare header announcing a body length of 0 and carrying no body.
    if (offer_shape_ == OfferShape::HeaderOnly) return CVersionDatagram::ShapedOffer(0, "");
    // The header claims 40 body bytes but only the offer's bytes 32 to 59 follow (two zero bytes
    // and up to 26 URL characters): at most 60 bytes in all.
    if (offer_shape_ == OfferShape::Short) return CVersionDatagram::ShapedOffer(40, offer.substr(32, 28));
    return offer;
  }
  *note = "client " + client + ", up to date";
  return CVersionDatagram::UpToDateReply();
}

void CVersionServer::Run() {
  // Polls the socket and the stop event together, with no timeout.
  pollfd fds[2] = {{socket_, POLLIN, 0}, {stop_event_, POLLIN, 0}};
  char buffer[2048];
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("demo school: poll");
      return;
    }
    // The stop event is checked first, so a datagram pending at stop time is left unanswered.
    if (fds[1].revents) return;
    // Wake-ups without readable data, such as error flags on the socket, are skipped.
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    ssize_t n = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
    // A failed receive is skipped; a datagram longer than the 2048-byte buffer arrives cut and
    // then fails the 79-byte size check.
    if (n < 0) continue;
    RequestRecord record;
    record.server = "udp";
    record.method = "DATAGRAM";
    record.target = EscapeNonAscii(std::string_view(buffer, static_cast<size_t>(n)));
    std::string reply = Answer(std::string_view(buffer, static_cast<size_t>(n)), &record.note);
    // Status 0 marks a datagram that got no reply.
    record.status = reply.empty() ? 0 : 200;
    log_.Add(std::move(record));  // before the reply, so whoever has the reply finds the entry
    if (!reply.empty()) {
      sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_length);
    }
  }
}

}  // namespace orin::demo
