/*
 * Searches a course tree depth first for a lesson; the const overload does the walk and the
 * non-const one reuses it.
 */
#include "course/lesson_lookup.h"

namespace orin {
namespace {

bool Matches(const CourseFileItem& item, int courseid, int fileid) {
  // File id 0 matches any lesson, whatever its course id.
  return fileid == 0 || (item.courseid == courseid && item.fileid == fileid);
}

}  // namespace

const CourseFileItem* FindLesson(const CourseFileItem& course, int courseid, int fileid) {
  for (const auto& child : course.children) {
    if (child->itemtype == kLessonItem) {
      if (Matches(*child, courseid, fileid)) return child.get();
    } else if (child->itemtype == kChapterItem || child->itemtype == kSectionItem) {
      if (const CourseFileItem* found = FindLesson(*child, courseid, fileid)) return found;
    }
  }
  return nullptr;
}

CourseFileItem* FindLesson(CourseFileItem& course, int courseid, int fileid) {
  return const_cast<CourseFileItem*>(FindLesson(static_cast<const CourseFileItem&>(course), courseid, fileid));
}

}  // namespace orin
