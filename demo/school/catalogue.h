#pragma once
// The demo courses: ordinary courses, a snapshot course and a class course, with chapters,
// sections and lessons of every lesson type, and the media file behind each lesson.
#include <json/value.h>

#include <string>
#include <vector>

namespace orin::demo {

enum class ItemKind { Chapter, Section, Lesson };

struct CourseItem {
  int id = 0;
  int parent_id = 0;
  ItemKind kind = ItemKind::Lesson;
  std::string title;
  int lesson_type = 0;        // 1 video, 2 document, 3 video, 4 three-screen, 5 unsupported
  std::string content_type;   // lesson type 2: "swf" marks Flash courseware
  bool has_threewin = false;  // lesson type 4: whether "threewinType" is present
  std::string threewin_type;  // "document" or "doubleVideo"
  int slave_id = 0;
  int times_left = -1;
  std::string length;        // "length": play seconds or page count, as text
  std::string slave_length;  // "slaveContentLength"
  bool has_auth = true;
  std::string convert_status = "done";
  // Media, relative to the media folder.
  std::string video;  // "video/…flv"
  int document = 0;   // pages in "doc/<document>/page<N>.swf"
  int pages = 0;
  int slave_document = 0;  // three-screen document
  int slave_pages = 0;
};

enum class CourseKind { Ordinary, Snapshot, Class };

struct Course {
  CourseKind kind = CourseKind::Ordinary;
  int id = 0;  // the course id ("oc"), or the snapshot id ("sc")
  std::string title;
  std::string teacher;
  bool play_logo = false;
  bool elective = false;          // its play links use the "/mineOptionalCourse.do" form
  std::vector<CourseItem> items;  // in reply order
  // Class course: its child courses.
  struct Child {
    CourseKind kind;
    int id;
  };
  std::vector<Child> children;
};

struct LessonRef {
  const Course* course = nullptr;
  const CourseItem* item = nullptr;
};

class CCatalogue {
 public:
  // Any thread (the data never changes).
  static const std::vector<Course>& Courses();
  static const Course* FindCourse(CourseKind kind, int id);
  // The course a detail request names: snapshot id when not 0, else course id.
  static const Course* CourseForDetail(long long course_id, long long snapshot_id);
  static LessonRef FindLesson(int file_id);
  // Every media file the courses refer to (relative to the media folder).
  static std::vector<std::string> MediaFiles();

  // The course-detail reply object ("success", "status", "overviewInfo", and
  // "courseContentList" or, for a class course, "childrenCourseList").
  static Json::Value DetailReply(const Course& course);
  // Relative media addresses of a lesson ("media/…"); empty when the lesson has none.
  static std::string VideoPath(const CourseItem& item);
  static std::vector<std::string> DocumentPaths(int document, int pages);
};

}  // namespace orin::demo
