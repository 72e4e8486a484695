// Feeds arbitrary reply bodies to the course-detail reader, with the rules of both of its users
// (the download selection's list task and the main window's refresh), then stores the tree it
// built in a course database and reads the course back, as the client does. A reply that cannot
// be used must leave the caller's tree alone; a built tree keeps its items at most three levels
// below the course, each with the course id the reader gives items, and its texts UTF-8; the
// course's title survives the database.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "course/course_tree_builder.h"
#include "fuzz/fuzz_support.h"
#include "storage/course_db.h"

namespace {

using namespace orin;
using fuzz::Check;

void CheckItems(const CourseFileItem& node, int depth, int itemCourseId) {
  Check(depth <= 3);
  Check(node.hasChildren == !node.children.empty() || (depth == 0 && node.children.empty()));
  for (const auto& child : node.children) {
    Check(child != nullptr);
    Check(child->courseid == itemCourseId);
    Check(fuzz::IsUtf8(child->filename) && fuzz::IsUtf8(child->webtype));
    CheckItems(*child, depth + 1, itemCourseId);
  }
}

void BuildAndStore(const CCourseTreeBuilder& builder, std::string_view body, CCourseDB& db) {
  CourseFileItem course;
  course.filename = "untouched";
  CourseReplyKind kind = builder.Build(body, course);
  if (kind == CourseReplyKind::Invalid) {
    Check(course.filename == "untouched" && course.children.empty());
    return;
  }
  Check(course.courseid == builder.CourseNodeId() && course.fileid == 0);
  Check(fuzz::IsUtf8(course.filename));
  if (kind == CourseReplyKind::Course) CheckItems(course, 0, builder.ItemCourseId());
  if (kind != CourseReplyKind::Course || !db.SaveCourseware(course, "learner")) return;
  CourseFileItem stored;
  Check(db.GetCourseInfo("learner", course.courseid, stored));
  Check(stored.filename == course.filename);
  CourseFileItems top;
  db.GetCourseFiles("learner", course.courseid, 0, top);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseOwnFolders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static CCourseDB db(":memory:");
  std::string_view body(reinterpret_cast<const char*>(bytes), size);
  auto states = [](int courseid, int fileid) { return (courseid + fileid) % 5; };
  BuildAndStore(CCourseTreeBuilder::ForListTask(101, 0, states), body, db);
  BuildAndStore(CCourseTreeBuilder::ForListTask(0, 202, states), body, db);
  BuildAndStore(CCourseTreeBuilder::ForMainWindow(101, "http://127.0.0.1:8360/course.do?courseId=101"), body, db);
  BuildAndStore(CCourseTreeBuilder::ForMainWindow(0, "http://127.0.0.1:8360/course.do?courseId=0"), body, db);
  return 0;
}
