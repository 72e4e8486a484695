#include "browser/logic/play_request.h"

#include "browser/logic/address_reading.h"

namespace orin {

PlayRequest PlayRequest::FromAddress(std::string_view address) {
  // Each number ends at the next "#" at the latest; atoi stops at the first non-digit anyway.
  auto read = [address](std::string_view key) { return NumberAfterKey(address, key); };
  const int subId = read("subId");
  const int snapshotInfoId = read("snapshotInfoId");
  const int courseId = read("courseId");
  PlayRequest request;
  request.id = subId != 0 ? subId : (snapshotInfoId != 0 ? snapshotInfoId : courseId);
  request.snapshot = snapshotInfoId != 0;
  request.currentFileId = read("currentPlaying");
  return request;
}

}  // namespace orin
