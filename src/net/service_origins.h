#pragma once
// The servers a media request may make the client fetch from: the service's web host, its data
// centres and its file servers, as the configuration and the service's replies name them. A
// player page can put any address into a media request; only these are fetched, so a page cannot
// turn the client into a fetcher of file: addresses, other hosts or the media server itself.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orin {

class CAppContext;

struct ServiceOrigin {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case
  int port = 0;
  bool operator==(const ServiceOrigin&) const = default;
};

// Reads the origin of "scheme://host[:port]/…" (http or https only), or of a bare "host[:port]"
// when `bareHostAllowed` (taken as http). False for anything else: user information ("@"),
// backslashes, blanks, control bytes, "%" in the host, a port outside 1–65535.
bool ParseServiceOrigin(std::string_view address, bool bareHostAllowed, ServiceOrigin* origin);

class CServiceOrigins {
 public:
  // The configured origins are read from GetContext(), or from `context` (which must outlive this).
  CServiceOrigins() = default;
  explicit CServiceOrigins(const CAppContext& context) : context_(&context) {}

  // Any thread. An address or "host[:port]" that a reply of the service named (a data centre, a
  // file server, a download address); its origin is trusted from now on.
  void Add(std::string_view address);
  void Clear();

  // Any thread. True when `url` is an http(s) address whose origin is the configured web host,
  // a configured file server, the chosen data centre or one added above, and is not the media
  // server at 127.0.0.1/localhost on `mediaServerPort`.
  bool Allows(std::string_view url, int mediaServerPort) const;

 private:
  std::vector<ServiceOrigin> Configured() const;

  const CAppContext* context_ = nullptr;
  mutable std::mutex origins_lock_;  // guards added_
  std::vector<ServiceOrigin> added_;
};

// The process-wide list.
CServiceOrigins& GetServiceOrigins();

}  // namespace orin
