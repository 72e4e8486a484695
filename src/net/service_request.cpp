/*
 * Retries one request on one client up to kServiceRequestAttempts times, consulting the stop check
 * only after an attempt that failed.
 */
#include "net/service_request.h"

namespace orin {

bool RequestWithRetries(CHttpClient& client, const std::string& url, const std::string& cookie,
                        const StopCheck& stopRequested) {
  for (int attempt = 0; attempt < kServiceRequestAttempts; ++attempt) {
    if (client.Request(url, cookie)) return true;
    if (stopRequested && stopRequested()) return false;
  }
  return false;
}

}  // namespace orin
