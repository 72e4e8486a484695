#pragma once
// Finding one lesson (a playable file) in a course tree.
#include "storage/course_file_item.h"

namespace orin {

// Any thread. The first lesson, depth first in item order through chapters and sections, whose
// course id and file id match; with file id 0 the first lesson of all. nullptr when none does.
CourseFileItem* FindLesson(CourseFileItem& course, int courseid, int fileid);
const CourseFileItem* FindLesson(const CourseFileItem& course, int courseid, int fileid);

}  // namespace orin
