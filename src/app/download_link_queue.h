#pragma once
// Download addresses that a play-link request obtained for a course file beyond the first one,
// kept until download management takes them one at a time. Process-wide, with its own lock.
#include <mutex>
#include <string>
#include <vector>

namespace orin {

class CDownloadLinkQueue {
 public:
  static constexpr int kLinksReady = 2;  // the only state an entry is given

  struct Entry {
    int courseId = 0;
    int fileId = 0;
    int state = kLinksReady;
    int total = 0;                   // links the service returned for the file
    std::vector<std::string> links;  // links not yet taken, in order
  };

  // Any thread.
  // Replaces the links and total of the file's entry (state back to "ready"), or appends one.
  void Put(int courseId, int fileId, int total, std::vector<std::string> links);
  // Takes the first link of the file's first ready entry that still has links; `fraction` becomes
  // (total - links before the take) / total, or 0 when total is not positive. The entry goes
  // when its last link is taken. No such entry: returns "" and leaves `fraction` as it was.
  std::string Take(int courseId, int fileId, float& fraction);

  std::vector<Entry> Entries() const;  // a copy, for inspection
  void Clear();

 private:
  mutable std::mutex entries_lock_;  // guards entries_
  std::vector<Entry> entries_;
};

// The process-wide queue, created on first use (thread-safe).
CDownloadLinkQueue& GetDownloadLinkQueue();

}  // namespace orin
