#pragma once
// The way every service call uses the HTTP client: up to three attempts of Request on one client
// object until one returns true.
#include <functional>
#include <string>

#include "net/http_client.h"

namespace orin {

// Asked between steps of a worker's run; true when the owner wants the run to end.
using StopCheck = std::function<bool()>;

constexpr int kServiceRequestAttempts = 3;
// The client's error code for a host name without an address: the network is missing.
constexpr int kErrorHostNotFound = 11004;

// The calling worker's thread. True when an attempt succeeded (read the status afterwards).
// False after three failed attempts, or at once after a failed attempt when `stopRequested`
// (optional) says so.
bool RequestWithRetries(CHttpClient& client, const std::string& url, const std::string& cookie,
                        const StopCheck& stopRequested = {});

}  // namespace orin
