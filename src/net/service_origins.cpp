/*
 * Decides which origins (scheme, host, port) a media request may fetch from. ParseServiceOrigin
 * reduces an address to its origin, lower-casing scheme and host and filling in the default port.
 * Configured rebuilds the configured list from the context on every call, while Add keeps origins
 * named by replies in added_ under origins_lock_. Allows parses the wanted URL, which must carry a
 * scheme, and matches it against both lists on all three parts.
 */
#include "net/service_origins.h"

#include "app/app_context.h"

namespace orin {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsLoopbackName(const std::string& host) {
  return host == "localhost" || host == "0.0.0.0" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

}  // namespace

bool ParseServiceOrigin(std::string_view address, bool bareHostAllowed, ServiceOrigin* origin) {
  ServiceOrigin parsed;
  std::string_view rest = address;
  size_t schemeEnd = address.find("://");
  if (schemeEnd != std::string_view::npos) {
    parsed.scheme = Lower(address.substr(0, schemeEnd));
    rest = address.substr(schemeEnd + 3);
  } else if (bareHostAllowed) {
    parsed.scheme = "http";
  } else {
    return false;
  }
  if (parsed.scheme != "http" && parsed.scheme != "https") return false;
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty()) return false;
  for (char c : authority) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '@' || c == '\\' || c == '%' || u <= 0x20 || u == 0x7F) return false;
  }
  std::string_view portText;
  // A bracketed host keeps its brackets, so "[::1]" can match IsLoopbackName, and colons inside
  // the brackets are never taken as the port separator.
  if (authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    parsed.host = Lower(authority.substr(0, close + 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      portText = after.substr(1);
      if (portText.empty()) return false;
    }
  } else {
    size_t colon = authority.find(':');
    // A second colon outside brackets, as in an unbracketed IPv6 address, is refused rather than
    // split at the wrong place.
    if (colon != std::string_view::npos && authority.find(':', colon + 1) != std::string_view::npos) return false;
    parsed.host = Lower(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) return false;
    }
  }
  if (parsed.host.empty() || parsed.host == "[]") return false;
  if (portText.empty()) {
    parsed.port = parsed.scheme == "https" ? 443 : 80;
  } else {
    // At most five digits keeps port*10 well inside int. "08080" passes and gives 8080; "123456"
    // is refused here.
    if (portText.size() > 5) return false;
    int port = 0;
    for (char c : portText) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return false;
    parsed.port = port;
  }
  *origin = std::move(parsed);
  return true;
}

void CServiceOrigins::Add(std::string_view address) {
  ServiceOrigin origin;
  if (!ParseServiceOrigin(address, true, &origin)) return;
  std::lock_guard<std::mutex> guard(origins_lock_);
  for (const ServiceOrigin& known : added_) {
    // Duplicates are dropped, so added_ only grows by origins it does not already hold.
    if (known == origin) return;
  }
  added_.push_back(std::move(origin));
}

void CServiceOrigins::Clear() {
  std::lock_guard<std::mutex> guard(origins_lock_);
  added_.clear();
}

std::vector<ServiceOrigin> CServiceOrigins::Configured() const {
  const CAppContext& context = context_ ? *context_ : GetContext();
  std::vector<ServiceOrigin> origins;
  ServiceOrigin origin;
  if (ParseServiceOrigin(context.WebHostWithPort(), true, &origin)) origins.push_back(origin);
  for (const std::string& server : {context.DefaultFileServer(), context.RedirectedFileServer1(),
                                    context.RedirectedFileServer2(), context.DataCentre()}) {
    // Empty settings are skipped, and an unparsable one is left out without notice.
    if (!server.empty() && ParseServiceOrigin(server, true, &origin)) origins.push_back(origin);
  }
  return origins;
}

bool CServiceOrigins::Allows(std::string_view url, int mediaServerPort) const {
  ServiceOrigin wanted;
  if (!ParseServiceOrigin(url, false, &wanted)) return false;
  // This runs before both lists, so the media server on a loopback name is refused even when an
  // added origin names it.
  if (wanted.port == mediaServerPort && IsLoopbackName(wanted.host)) return false;
  for (const ServiceOrigin& origin : Configured()) {
    if (origin == wanted) return true;
  }
  std::lock_guard<std::mutex> guard(origins_lock_);
  for (const ServiceOrigin& origin : added_) {
    if (origin == wanted) return true;
  }
  return false;
}

CServiceOrigins& GetServiceOrigins() {
  static CServiceOrigins origins;
  return origins;
}

}  // namespace orin
