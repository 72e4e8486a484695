#pragma once
// The version server: answers the client's version datagram on a UDP port of 127.0.0.1, and
// holds what it announces (latest version, installer URL) and the installer file it serves.
#include <json/value.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "request_log.h"

namespace orin::demo {

class CVersionServer {
 public:
  static constexpr size_t kDefaultInstallerSize = 512 * 1024;

  explicit CVersionServer(CRequestLog& log);
  ~CVersionServer();
  CVersionServer(const CVersionServer&) = delete;
  CVersionServer& operator=(const CVersionServer&) = delete;

  // Main thread. Binds 127.0.0.1:port (0: a free port); false with *error on failure.
  bool Bind(int port, std::string* error);
  int Port() const { return port_; }
  void Start();
  void Stop();  // joins the thread

  // Any thread.
  // Announces `latest` (nullopt: nothing is offered) with `url` as the installer's address.
  void Announce(std::optional<std::array<uint16_t, 4>> latest, std::string url);
  void SetInstallerSize(size_t size);
  Json::Value Settings() const;
  // The installer's bytes: a POSIX shell script that succeeds (it accepts "/verysilent"),
  // padded with comment lines to the configured size.
  std::string InstallerBytes() const;
  // The reply to one datagram, or "" when it is ignored; `note` tells what happened.
  std::string Answer(std::string_view datagram, std::string* note) const;

 private:
  void Run();

  CRequestLog& log_;
  int socket_ = -1;
  int stop_event_ = -1;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex lock_;  // guards the announcement and the installer size
  std::optional<std::array<uint16_t, 4>> latest_;
  std::string url_;
  size_t installer_size_ = kDefaultInstallerSize;
};

}  // namespace orin::demo
