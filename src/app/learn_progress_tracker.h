#pragma once
// Learning progress of the file being played: the seconds of video watched or the page reached in
// a document, measured from the play-status texts of the player and the play window. Reports and
// the start of a new viewing may come from the UI thread and the media server's thread at once,
// so every field is behind one lock.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/records.h"

namespace orin {

class CLearnProgressTracker {
 public:
  using Clock = std::function<uint32_t()>;  // whole seconds of a monotonic clock
  using StoreRecord = std::function<bool(const LearnProgressRecord&)>;

  CLearnProgressTracker();

  // Any thread.
  void SetClock(Clock clock);
  // Begins a viewing: the uuid is cleared, and with both ids other than -1 the file, web type and
  // uuid are stored and the measures reset (seconds and page -1, play start and last stop 0).
  // An empty uuid leaves tracking off.
  void StartTracking(int courseId, int fileId, const std::string& webType, const std::string& uuid);
  // Applies one status text ("status=start", "status=paused", "status=play", "end" or a
  // "page=" text) for the tracked file. "end" hands the record to `store` (called under the
  // tracker's lock, so it must not call back into the tracker); returns its result, and false
  // whenever nothing was stored.
  bool ReportStatus(int courseId, int fileId, const std::string& status, const StoreRecord& store);
  // A copy of the tracker's fields.
  LearnProgressRecord Snapshot() const;
  // Forgets which file is tracked (both ids -1), as when the play window closes.
  void ClearTrackedFile();

 private:
  uint32_t Now() const;
  static int AddSeconds(int seconds, uint32_t begin, uint32_t end);

  mutable std::mutex tracker_lock_;  // guards clock_ and progress_
  Clock clock_;
  LearnProgressRecord progress_;
};

}  // namespace orin
