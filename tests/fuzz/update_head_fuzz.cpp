// Feeds arbitrary reply bytes to the updater's reading of a download reply: the head found in
// what arrived, what it says, and the plan for the body that follows, for a resume offset and a
// size known from an earlier attempt taken from the input. A plan that reads a body must read a
// part of a known, non-empty file that continues exactly where the file stands.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "net/http_reply_head.h"
#include "updater/download_head.h"

using namespace orin;
using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 4) return 0;
  // The first bytes: where the file stands (0, or somewhere in it) and the size known before.
  const uint64_t choices[] = {0, 1, 1000, 65536, 300000, 1ull << 32, UINT64_MAX / 2, UINT64_MAX};
  const uint64_t resumeOffset = choices[bytes[0] % 8];
  const uint64_t knownTotal = bytes[1] % 3 == 0 ? 0 : choices[bytes[1] % 8];
  std::string_view data(reinterpret_cast<const char*>(bytes) + 2, size - 2);

  ReplyHeadSpan span = FindReplyHead(data);
  std::string_view head = span.complete ? data.substr(span.begin, span.end - span.begin) : data;
  DownloadHead parsed = ParseDownloadHead(head);
  Check(parsed.status >= 0 && parsed.status <= 999);
  if (parsed.hasRange) Check(parsed.first <= 999999999999999999ull && parsed.total <= 999999999999999999ull);
  BodyPlan plan = PlanDownloadBody(parsed, resumeOffset, knownTotal);
  if (plan.error != 0) return 0;
  // The updater divides by the total for its progress and writes `length` bytes after the offset.
  Check(plan.total > 0 && plan.length > 0 && plan.length <= plan.total);
  uint64_t start = plan.restart ? 0 : resumeOffset;
  Check(start <= plan.total && plan.length <= plan.total - start);
  if (parsed.status == 200) Check(plan.length == plan.total && plan.restart == (resumeOffset != 0));
  if (parsed.status == 206) Check(!plan.restart && (knownTotal == 0 || knownTotal == plan.total));
  return 0;
}
