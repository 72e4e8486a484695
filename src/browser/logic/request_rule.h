#pragma once
// One rule of the browser's request interceptor: it looks at a request the browser is about to
// send and may block it or set headers. The interceptor hands every request to each rule in
// turn; rules are small and fast, because QtWebEngine asks on the UI thread.
#include <string>
#include <utility>
#include <vector>

namespace orin {

struct RequestFacts {
  std::string address;      // the full address, percent-encoded
  std::string initiator;    // origin of the page that asked for it; "" when none
  bool navigation = false;  // a frame's document rather than a resource of one
  bool mainFrame = false;   // the main frame's document
};

struct RequestDecision {
  bool block = false;
  std::vector<std::pair<std::string, std::string>> headers;  // set on the request
};

class IRequestRule {
 public:
  virtual ~IRequestRule() = default;
  virtual void Apply(const RequestFacts& request, RequestDecision& decision) = 0;
};

}  // namespace orin
