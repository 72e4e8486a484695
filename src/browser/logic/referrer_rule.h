#pragma once
// Requests of the sign-in address carry the web site's root as their referrer, as the service
// expects of a sign-in that comes from its own site.
#include <string>

#include "browser/logic/request_rule.h"

namespace orin {

class CReferrerRule : public IRequestRule {
 public:
  CReferrerRule(std::string signInAddress, std::string webRoot);
  void Apply(const RequestFacts& request, RequestDecision& decision) override;

 private:
  std::string signInAddress_;
  std::string referrer_;
};

}  // namespace orin
