#include "browser/logic/referrer_rule.h"

namespace orin {

CReferrerRule::CReferrerRule(std::string signInAddress, std::string webRoot)
    : signInAddress_(std::move(signInAddress)), referrer_(std::move(webRoot)) {
  // The site root is "http://host"; a referrer names a page, so it ends with the root path.
  if (!referrer_.empty() && referrer_.back() != '/') referrer_ += '/';
}

void CReferrerRule::Apply(const RequestFacts& request, RequestDecision& decision) {
  if (signInAddress_.empty() || request.address.find(signInAddress_) == std::string::npos) return;
  decision.headers.emplace_back("Referer", referrer_);
}

}  // namespace orin
