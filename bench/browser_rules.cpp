// The browser's request rules run on the UI thread for every request a page makes. This measures
// the three rules of the client (reply watch, referrer, link commands) over a mix of typical
// addresses, next to the baseline that every request costs anyway: copying its address and
// initiator into the facts the rules see. The median of the rounds is compared.
//
//   bench_browser_rules [requests per round, default 200000] [rounds, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/logic/command_request_rule.h"
#include "browser/logic/referrer_rule.h"
#include "browser/logic/reply_watch_rule.h"
#include "browser/logic/sign_in_capture.h"

namespace orin {
namespace {

using Clock = std::chrono::steady_clock;

const AccountAddresses kAddresses{"http://login.school.test/login.do",
                                  "http://login.school.test/check.do?action=checkIfOut",
                                  "http://login.school.test/logout.do", "http://www.school.test"};

// What a course page asks for: its document, scripts, styles, images, the sign-in check.
const std::vector<std::string> kAddressMix = {
    "http://www.school.test/account/myCourseRedirect/toCourse",
    "http://www.school.test/static/js/jquery.min.js?v=20190312",
    "http://www.school.test/static/css/course.css",
    "http://img.school.test/upload/course/2019/03/12/cover-1234567.jpg",
    "http://img.school.test/upload/teacher/avatar-7654321.png",
    "http://www.school.test/kecheng?page=2&sort=hot&category=12",
    "http://login.school.test/check.do?action=checkIfOut",
    "http://stats.school.test/collect?event=view&page=%2Fkecheng&t=1552374000",
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Nanoseconds per request for building the facts alone.
double TimeBaseline(int count, size_t* sink) {
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    RequestFacts facts{kAddressMix[i % kAddressMix.size()], "http://www.school.test", false, false};
    *sink += facts.address.size();
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count;
}

// Nanoseconds per request for the facts and the rule chain.
double TimeRules(int count, size_t* sink) {
  CSignInCapture capture(kAddresses);
  CReplyWatchRule watch(capture);
  CReferrerRule referrer(kAddresses.signIn, kAddresses.webRoot);
  CCommandRequestRule commands([sink](const LinkCommand&, const std::string&) { ++*sink; });
  IRequestRule* rules[] = {&watch, &referrer, &commands};
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    RequestFacts facts{kAddressMix[i % kAddressMix.size()], "http://www.school.test", false, false};
    RequestDecision decision;
    for (IRequestRule* rule : rules) rule->Apply(facts, decision);
    *sink += facts.address.size() + decision.headers.size() + (decision.block ? 1 : 0);
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count;
}

}  // namespace
}  // namespace orin

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<double> baseline, rules;
  size_t sink = 0;
  for (int round = 0; round < rounds; ++round) {
    baseline.push_back(orin::TimeBaseline(count, &sink));
    rules.push_back(orin::TimeRules(count, &sink));
  }
  const double base = orin::Median(baseline);
  const double chain = orin::Median(rules);
  std::printf("requests per round: %d, rounds: %d (checksum %zu)\n", count, rounds, sink);
  std::printf("facts only:       %8.1f ns per request\n", base);
  std::printf("facts and rules:  %8.1f ns per request\n", chain);
  std::printf("ratio rules/facts: %.2f\n", chain / base);
  return 0;
}
