#pragma once
// What the course-detail task fills: the download selection window's course list, implemented
// by the GUI (and by tests).
#include <memory>

#include "storage/course_file_item.h"

namespace orin {

class ICourseListSink {
 public:
  virtual ~ICourseListSink() = default;

  // The task's worker thread. An implementation carries what it is given to its own thread
  // (posting it) before touching any window; the task posts its success message right after the
  // last call returns, so the window sees the list filled before that message.
  //
  // The fetched course node with its whole tree; the list owns it from now on.
  virtual void SetCourse(std::unique_ptr<CourseFileItem> course) = 0;
  // Called once per top-level child of that course node, in order, after SetCourse: create and
  // add its element. `item` lives inside the course node handed to SetCourse.
  virtual void AddCourseElement(CourseFileItem& item) = 0;
};

}  // namespace orin
