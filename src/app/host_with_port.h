#pragma once
#include <string>

namespace orin {

// The host part of a service address built from a configured host and port: "host" alone when
// the port is 80 or not a valid port (<= 0 or > 65535, as an INI file without the key gives),
// else "host:port". With port 80 every address stays exactly the plain-host form.
std::string HostWithPort(const std::string& host, int port);

}  // namespace orin
