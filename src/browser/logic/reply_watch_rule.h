#pragma once
// Tells the sign-in capture about every account request the browser sends, so that only replies
// the client saw requested are read.
#include "browser/logic/request_rule.h"
#include "browser/logic/sign_in_capture.h"

namespace orin {

class CReplyWatchRule : public IRequestRule {
 public:
  explicit CReplyWatchRule(CSignInCapture& capture) : capture_(capture) {}
  void Apply(const RequestFacts& request, RequestDecision&) override {
    capture_.OnRequest(request.address, request.initiator, request.navigation && request.mainFrame);
  }

 private:
  CSignInCapture& capture_;
};

}  // namespace orin
