#pragma once
// The (course id, file id) pairs whose downloads run now, oldest first, under their own lock.
#include <mutex>
#include <vector>

namespace orin {

struct DownloadPair {
  int courseId = 0;
  int fileId = 0;
  bool operator==(const DownloadPair&) const = default;
};

class CActiveDownloads {
 public:
  // Any thread.
  int Count() const;
  // Adds `pair` unless either id is 0 (then nothing happens). A pair already in the list is not
  // added again and `pair` becomes (0, 0). With `displaceOldest` and a list that was not empty,
  // the oldest pair is removed and handed back in `pair`.
  void Add(DownloadPair& pair, bool displaceOldest);
  // Removes the first pair equal to `pair`, keeping the order of the rest.
  void Remove(const DownloadPair& pair);
  bool Contains(const DownloadPair& pair) const;
  std::vector<DownloadPair> Pairs() const;  // a copy taken under the lock

 private:
  mutable std::mutex pairs_lock_;  // guards pairs_
  std::vector<DownloadPair> pairs_;
};

}  // namespace orin
