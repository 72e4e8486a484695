/*
 * Keeps the (course, file) pairs of running downloads in a vector, oldest at the front. Every
 * method holds pairs_lock_ for its whole body, so other threads see Add's duplicate check, append
 * and displacement as one step.
 */
#include "app/active_downloads.h"

#include <algorithm>

namespace orin {

int CActiveDownloads::Count() const {
  std::lock_guard<std::mutex> guard(pairs_lock_);
  return static_cast<int>(pairs_.size());
}

void CActiveDownloads::Add(DownloadPair& pair, bool displaceOldest) {
  std::lock_guard<std::mutex> guard(pairs_lock_);
  if (pair.courseId == 0 || pair.fileId == 0) return;
  if (std::find(pairs_.begin(), pairs_.end(), pair) != pairs_.end()) {
    pair = DownloadPair{0, 0};
    return;
  }
  const bool had_pairs = !pairs_.empty();
  pairs_.push_back(pair);
  // Example: with [A, B] and displaceOldest, adding C gives [B, C] and hands A back in `pair`;
  // with an empty list `pair` stays C.
  if (displaceOldest && had_pairs) {
    pair = pairs_.front();
    pairs_.erase(pairs_.begin());
  }
}

void CActiveDownloads::Remove(const DownloadPair& pair) {
  std::lock_guard<std::mutex> guard(pairs_lock_);
  auto found = std::find(pairs_.begin(), pairs_.end(), pair);
  if (found != pairs_.end()) pairs_.erase(found);
}

bool CActiveDownloads::Contains(const DownloadPair& pair) const {
  std::lock_guard<std::mutex> guard(pairs_lock_);
  return std::find(pairs_.begin(), pairs_.end(), pair) != pairs_.end();
}

std::vector<DownloadPair> CActiveDownloads::Pairs() const {
  std::lock_guard<std::mutex> guard(pairs_lock_);
  return pairs_;
}

}  // namespace orin
