#pragma once
// Play, download and share addresses that reach the network as requests rather than as
// navigations (a script's request, a redirect): the request is blocked and its command goes to
// the sink, as a navigation to the same address would have done.
#include <functional>

#include "browser/logic/link_command.h"
#include "browser/logic/request_rule.h"

namespace orin {

class CCommandRequestRule : public IRequestRule {
 public:
  using Sink = std::function<void(const LinkCommand& command, const std::string& address)>;

  explicit CCommandRequestRule(Sink sink) : sink_(std::move(sink)) {}
  void Apply(const RequestFacts& request, RequestDecision& decision) override;

 private:
  Sink sink_;
};

}  // namespace orin
