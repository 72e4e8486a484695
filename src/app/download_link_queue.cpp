/*
 * Keeps a list of per-file link lists behind one mutex. Put fills or refills a file's entry. Take
 * hands the links out one by one, in order, and drops the entry once it is empty. Entries and
 * Clear inspect or reset the list. GetDownloadLinkQueue gives the single shared instance.
 */
#include "app/download_link_queue.h"

#include <algorithm>

namespace orin {

void CDownloadLinkQueue::Put(int courseId, int fileId, int total, std::vector<std::string> links) {
  std::lock_guard<std::mutex> guard(entries_lock_);
  for (Entry& entry : entries_) {
    // Entries match on the id pair only, so a refill replaces any links still left rather than
    // adding to them.
    if (entry.courseId == courseId && entry.fileId == fileId) {
      entry.links = std::move(links);
      entry.state = kLinksReady;
      entry.total = total;
      return;
    }
  }
  entries_.push_back(Entry{courseId, fileId, kLinksReady, total, std::move(links)});
}

std::string CDownloadLinkQueue::Take(int courseId, int fileId, float& fraction) {
  std::lock_guard<std::mutex> guard(entries_lock_);
  auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.courseId == courseId && e.fileId == fileId && e.state == kLinksReady && !e.links.empty();
  });
  if (entry == entries_.end()) return "";
  // Worked example: with a total of 3, the three takes report 0, 1/3 and 2/3, counting only the
  // links taken before this one.
  const int links_before = static_cast<int>(entry->links.size());
  // A total of 0 (or less) would divide by zero; such an entry reports no progress.
  fraction =
      entry->total > 0 ? static_cast<float>(entry->total - links_before) / static_cast<float>(entry->total) : 0.0f;
  std::string link = std::move(entry->links.front());
  entry->links.erase(entry->links.begin());
  // The iterator is not used after this erase. Dropping the emptied entry means a later Put for
  // the file appends a fresh one.
  if (entry->links.empty()) entries_.erase(entry);
  return link;
}

std::vector<CDownloadLinkQueue::Entry> CDownloadLinkQueue::Entries() const {
  std::lock_guard<std::mutex> guard(entries_lock_);
  return entries_;
}

void CDownloadLinkQueue::Clear() {
  std::lock_guard<std::mutex> guard(entries_lock_);
  entries_.clear();
}

CDownloadLinkQueue& GetDownloadLinkQueue() {
  static CDownloadLinkQueue queue;
  return queue;
}

}  // namespace orin
