#pragma once
// The updater's reading of a download reply head, apart from the socket: what the head says and
// what the download does with the body that follows. Pure functions.
#include <cstdint>
#include <string_view>

namespace orin {

struct DownloadHead {
  int status = 0;
  bool chunked = false;     // a Transfer-Encoding other than identity
  bool byteRanges = false;  // Content-Type: multipart/byteranges
  bool hasLength = false;
  uint64_t length = 0;    // Content-Length
  bool hasRange = false;  // a whole "Content-Range: bytes first-last/total"
  uint64_t first = 0, last = 0, total = 0;
};

// Any thread. `head` runs from "HTTP" through the blank line. Header names match without letter
// case at the start of a line; values that are not numbers leave their field unset.
DownloadHead ParseDownloadHead(std::string_view head);

// How one attempt continues after its head.
struct BodyPlan {
  int error = 0;        // a download error code; 0: read `length` body bytes
  uint64_t length = 0;  // body bytes of this attempt
  uint64_t total = 0;   // size of the whole file
  // The body is not the continuation of the bytes already written: the file starts again from 0
  // (a whole-file 200 answer to a Range request). With an error as well, the file starts again at
  // the next attempt (a range that does not join, a file whose size changed).
  bool restart = false;
};

// Any thread. `resumeOffset` is the first byte asked for; `knownTotal` the size an earlier
// attempt reported (0: none). Only 200 and 206 carry the installer: every other status is a
// failure (a redirect's or an error's page is never taken for it).
BodyPlan PlanDownloadBody(const DownloadHead& head, uint64_t resumeOffset, uint64_t knownTotal);

}  // namespace orin
