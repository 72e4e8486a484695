/*
 * Measures one viewing at a time under a single mutex. StartTracking arms the record, and
 * ReportStatus turns each play-status text into watched seconds or a page number, handing the
 * record to a caller-given store on "end". Time comes from a replaceable clock of whole seconds,
 * so tests can drive it through SetClock. Snapshot and ClearTrackedFile read or unbind the record;
 * after ClearTrackedFile, no report matches a file until StartTracking runs again.
 */
#include "app/learn_progress_tracker.h"

#include <climits>

#include "common/log.h"
#include "platform/leading_int.h"
#include "platform/tick.h"

namespace orin {

// The default clock is the millisecond tick count cut to whole seconds.
CLearnProgressTracker::CLearnProgressTracker() : clock_([] { return static_cast<uint32_t>(TickCountMs() / 1000u); }) {}

void CLearnProgressTracker::SetClock(Clock clock) {
  std::lock_guard<std::mutex> guard(tracker_lock_);
  clock_ = std::move(clock);
}

// Called only from ReportStatus, with tracker_lock_ already held.
uint32_t CLearnProgressTracker::Now() const { return clock_(); }

// Seconds watched plus the interval [begin, end]. Seconds still at -1 (a "play" that came
// without "start") count from 0, so the first interval is not short by one.
int CLearnProgressTracker::AddSeconds(int seconds, uint32_t begin, uint32_t end) {
  // Worked example: seconds 30, begin 100 and end 145 give 75. A clock that has not advanced (end
  // <= begin) adds nothing, and the sum is capped at INT_MAX.
  long long total = (seconds < 0 ? 0 : seconds) + (end > begin ? static_cast<long long>(end - begin) : 0);
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

void CLearnProgressTracker::StartTracking(int courseId, int fileId, const std::string& webType,
                                          const std::string& uuid) {
  std::lock_guard<std::mutex> guard(tracker_lock_);
  progress_.uuid.clear();
  // The uuid is cleared first, so a viewing with an id of -1 leaves ReportStatus refusing every
  // text.
  if (courseId == -1 || fileId == -1) return;
  progress_.uuid = uuid;
  progress_.courseid = courseId;
  progress_.fileid = fileId;
  progress_.type = webType;
  // -1 marks "not yet known": the first status or page text decides whether the file is a video or
  // a document.
  progress_.time = -1;
  progress_.page = -1;
  progress_.playStart = 0;
  progress_.lastStop = 0;
}

bool CLearnProgressTracker::ReportStatus(int courseId, int fileId, const std::string& status,
                                         const StoreRecord& store) {
  std::lock_guard<std::mutex> guard(tracker_lock_);
  LearnProgressRecord& p = progress_;
  if (p.uuid.empty() || courseId == -1 || fileId == -1) return false;
  if (courseId != p.courseid || fileId != p.fileid) return false;

  // A file is a video or a document, decided by the first kind of text that arrives.
  const bool status_text = status.find("status=") != std::string::npos;
  const bool page_text = status.find("page=") != std::string::npos;
  // Example: once a "page=" text has set the page, any later "status=" text is refused, and the
  // other way round.
  if (status_text && p.page != -1) return false;
  if (page_text && p.time != -1) return false;

  bool to_store = false;
  const uint32_t now = Now();
  if (status == "status=start") {
    p.time = 0;
    p.playStart = now;
  } else if (status == "status=paused") {
    // playStart 0 means not playing, so a pause with no start or play before it changes nothing.
    if (p.playStart > 0) {
      p.lastStop = now;
      p.time = AddSeconds(p.time, p.playStart, now);
      p.playStart = 0;
    }
  } else if (status == "status=play") {
    p.playStart = now;
  } else if (status == "end") {
    // Only a file that has become a video (seconds set, no page) or a document (page set, no
    // seconds) is stored; an "end" before either kind of text stores nothing.
    if (p.page == -1 && p.time != -1) {
      if (p.playStart != 0) {
        p.lastStop = now;
        p.time = AddSeconds(p.time, p.playStart, now);
        // The interval up to now is counted; a second "end" without a new play adds nothing.
        p.playStart = 0;
      }
      to_store = true;
    } else if (p.page != -1 && p.time == -1) {
      to_store = true;
    }
  } else if (page_text) {
    // The page is the integer after the first '=' of the text.
    p.page = LeadingInt(std::string_view(status).substr(status.find('=') + 1), IntRule::kStrToInt);
  } else {
    return false;
  }

  Log("Infor : Set a learn-progress, courseid = %d, fileid = %d, status = %s. if isvideo, starttime = %lu, "
      "endtime = %lu, time = %d, else is pdf, page = %d",
      p.courseid, p.fileid, status.c_str(), static_cast<unsigned long>(p.playStart),
      static_cast<unsigned long>(p.lastStop), p.time, p.page);

  // Every accepted text is logged, but only "end" reaches the store.
  if (!to_store || !store) return false;
  return store(p);
}

LearnProgressRecord CLearnProgressTracker::Snapshot() const {
  std::lock_guard<std::mutex> guard(tracker_lock_);
  return progress_;
}

void CLearnProgressTracker::ClearTrackedFile() {
  std::lock_guard<std::mutex> guard(tracker_lock_);
  progress_.courseid = -1;
  progress_.fileid = -1;
}

}  // namespace orin
