#pragma once
// A GET through libcurl, independent of the client's own HTTP code, for tests that look at what
// a server (the demo school, the local media server) answers: status, headers and body.
#include <json/value.h>

#include <string>
#include <vector>

namespace orin::test {

struct HttpReply {
  int curl_code = 0;  // CURLcode; 0 = the whole reply arrived
  long status = 0;    // 0 when no status line arrived
  std::string head;   // status line and headers as received
  std::string body;
  // Values of a header (case-insensitive name), in order.
  std::vector<std::string> Headers(const std::string& name) const;
  std::string Header(const std::string& name) const;  // first value or ""
  Json::Value JsonBody() const;                       // null when the body is not JSON
};

// `headers` are whole lines ("Cookie: a=b"); `head_only` sends HEAD instead.
HttpReply HttpGet(const std::string& url, const std::vector<std::string>& headers = {}, bool head_only = false);

}  // namespace orin::test
