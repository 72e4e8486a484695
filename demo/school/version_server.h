#pragma once
// The version server: answers the client's version datagram on a UDP port of 127.0.0.1, and
// holds what it announces (latest version, installer URL), the shape of its offers, and the
// installer it serves (which notes every run in a file of the data folder).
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

// How an offer goes out: whole; as a bare 32-byte header (status 2, body length 0); or short
// (status 2, body length 40, only 60 bytes sent).
enum class OfferShape { Normal, HeaderOnly, Short };
// What "<installer>.sha256" answers: the installer's SHA-256, 404, or a SHA-256 of other bytes.
enum class ChecksumMode { On, Off, Wrong };

class CVersionServer {
 public:
  static constexpr size_t kDefaultInstallerSize = 512 * 1024;

  // `installer_runs` is the file each run of the served installer adds a line to.
  CVersionServer(CRequestLog& log, std::string installer_runs);
  ~CVersionServer();
  CVersionServer(const CVersionServer&) = delete;
  CVersionServer& operator=(const CVersionServer&) = delete;

  // Main thread. Binds 127.0.0.1:port (0: a free port); false with *error on failure.
  bool Bind(int port, std::string* error);
  int Port() const { return port_; }
  void Start();
  void Stop();  // joins the thread

  // Any thread.
  // Announces `latest` (nullopt: nothing is offered) with `url` as the installer's address. It
  // is offered until the installer has run successfully; a client asking after that has it.
  void Announce(std::optional<std::array<uint16_t, 4>> latest, std::string url);
  void SetInstallerSize(size_t size);
  void SetOfferShape(OfferShape shape);
  void SetChecksumMode(ChecksumMode mode);
  void SetInstallerExitCode(int code);
  // The host the version-server look-up names ("" : 127.0.0.1).
  void SetLookUpHost(std::string host);
  std::string LookUpHost() const;
  // Every switch back to its start value; the run notes are removed.
  void Reset();
  // Settings, and the installer's runs as "runs": [{"path": $0, "arguments": "$*"}, …].
  Json::Value Settings() const;
  // The installer's bytes: a POSIX shell script that notes its run (its path and arguments) and
  // exits with the configured code (0: success, with or without "/verysilent"), padded with
  // comment lines to the configured size.
  std::string InstallerBytes() const;
  // What "<installer>.sha256" serves (sha256sum form), or "" for 404.
  std::string ChecksumText(const std::string& installer_name) const;
  // The reply to one datagram, or "" when it is ignored; `note` tells what happened.
  std::string Answer(std::string_view datagram, std::string* note) const;

 private:
  void Run();
  // Lines in the installer's run notes.
  size_t CountRuns() const;

  CRequestLog& log_;
  int socket_ = -1;
  int stop_event_ = -1;
  int port_ = 0;
  std::thread thread_;

  const std::string installer_runs_;
  mutable std::mutex lock_;  // guards the announcement and every switch below
  std::optional<std::array<uint16_t, 4>> latest_;
  std::string url_;
  size_t installer_size_ = kDefaultInstallerSize;
  OfferShape offer_shape_ = OfferShape::Normal;
  ChecksumMode checksum_mode_ = ChecksumMode::On;
  int installer_exit_code_ = 0;
  std::string look_up_host_;
  size_t runs_at_announcement_ = 0;  // installer runs noted when the announcement was made
};

}  // namespace orin::demo
