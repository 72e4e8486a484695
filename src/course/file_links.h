#pragma once
// What the play-permission and download-link requests found out about one course file.
#include <string>
#include <vector>

namespace orin {

struct FileLinks {
  std::string mainAddress;   // the video, or the first movie of a document
  std::string slaveAddress;  // three-screen lessons: the first movie of the document
  std::string uuid;          // names the viewing for the learning-progress tracker
  std::string errorText;     // why a request failed
  int documentLength = 0;    // the file's length (page count of a document)
  // Every movie of the document, the first included, in page order (kept for playing offline).
  std::vector<std::string> documentAddresses;
  // The last request got no answer from the service at all (no network, service down), as
  // opposed to an answer that refused or could not be read.
  bool unreachable = false;
};

}  // namespace orin
