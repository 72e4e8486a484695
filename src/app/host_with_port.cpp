/*
 * Formats a service host, adding ":port" only for a valid port other than 80.
 */
#include "app/host_with_port.h"

namespace orin {

std::string HostWithPort(const std::string& host, int port) {
  if (port == 80 || port <= 0 || port > 65535) return host;
  return host + ":" + std::to_string(port);
}

}  // namespace orin
