#pragma once
// The main window's course refresh: fetches a course's detail on the calling (UI) thread and
// builds its tree into a node the caller owns. A class course is followed to its first child
// course, whose tree is returned in its place.
#include <string>

#include "storage/course_file_item.h"

namespace orin {

class CCourseRefresh {
 public:
  // A class course whose first child is a class course again is followed this many levels deep
  // at most (a service that nests them in a circle would otherwise be asked for ever).
  static constexpr int kMaxClassCourseLevels = 4;

  // UI thread; blocks for the length of the requests. Fetches course `id` (a snapshot id when
  // `snapshot` is set) from the configured gateway host with the service cookie and replaces
  // `*course` with its tree. False, with `*course` untouched, when `course` is null, the request
  // or the reply failed (logged), or a class course has no child course. `unreachable`, when
  // given, tells whether it failed because the service gave no answer at all.
  bool Refresh(int id, bool snapshot, CourseFileItem* course, bool* unreachable = nullptr) const;

  // Any thread. The detail address of the main window on the configured gateway host.
  static std::string DetailUrl(const std::string& hostWithPort, int id, bool snapshot);

 private:
  bool FetchDetail(int id, bool snapshot, CourseFileItem& course, int classLevel, bool& unreachable) const;
};

// Shorthand for CCourseRefresh().Refresh(...).
bool RefreshCourse(int id, bool snapshot, CourseFileItem* course);

}  // namespace orin
