#pragma once
// Turns a course-detail reply of the service into a tree of CourseFileItem nodes: the course node
// from "overviewInfo", then one node per element of the content list, each placed under its
// parent. Two readers use it with slightly different rules: the download selection window's list
// task and the main window's course refresh. Pure: no network; the list task's download states
// come through a look-up function, and only the main window's rules write log lines.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "storage/course_file_item.h"

namespace orin {

class CJsonReply;

// What a reply held after it was read.
enum class CourseReplyKind {
  Invalid,      // not usable (the main window's rules have logged why)
  Course,       // a course with its items
  ClassCourse,  // a class course: its children are the child courses (main window only)
};

class CCourseTreeBuilder {
 public:
  enum class Variant { ListTask, MainWindow };

  // The dstate of the signed-in user's download row of a file; 0 when there is none.
  using DownloadStateLookup = std::function<int(int courseid, int fileid)>;

  // The list task's rules for its course id and snapshot id (one of them is normally 0).
  static CCourseTreeBuilder ForListTask(int courseId, int snapshotId, DownloadStateLookup downloadState);
  // The main window's rules for the id passed to the refresh and the address it fetched: the web
  // type is "sc" when that address asks for course 0, else "oc".
  static CCourseTreeBuilder ForMainWindow(int id, std::string url);

  Variant variant() const { return variant_; }
  const std::string& WebType() const { return webType_; }
  // The course id of the course node.
  int CourseNodeId() const { return courseNodeId_; }
  // The course id given to every item below the course node.
  int ItemCourseId() const { return itemCourseId_; }

  // Any thread. Reads a whole reply body into `course`, which is replaced only when the reply is
  // usable, so a failed read leaves no half tree. The list task's rules accept only an ordinary
  // course reply with "success" true and "status" "normal".
  CourseReplyKind Build(std::string_view body, CourseFileItem& course) const;

  // The steps of Build, for callers that hold a parsed reply.
  // The course node from "overviewInfo"; false when it is missing.
  bool ReadCourseNode(const CJsonReply& reply, CourseFileItem& course) const;
  // Every element of the content list, in order, placed under `course`; an element that names
  // no file id (0, the course node's) is left out.
  void ReadItems(const CJsonReply& list, CourseFileItem& course) const;
  // One element of the content list; nullptr when its lesson type is not one we know.
  std::unique_ptr<CourseFileItem> ReadItem(const CJsonReply& element, const CourseFileItem& course) const;
  // The child courses of a class course, each a course node under `classNode`.
  void ReadClassCourses(const CJsonReply& list, CourseFileItem& classNode) const;

  // Appends `item` to the course node (parent id 0) or to the node whose id is its parent id among
  // the course node's children and then their children. Anything deeper is not searched: the
  // item is dropped and false returned.
  static bool PlaceItem(CourseFileItem& course, std::unique_ptr<CourseFileItem> item);

  // The conversion state of a "convertStatus" text: 1 "todo", 2 "doing", 3 "done", 4 other.
  static int ConversionState(std::string_view status);
  // The web type the main window gives an address: "sc" when it contains "courseId=0".
  static std::string WebTypeOfAddress(std::string_view url);

 private:
  CCourseTreeBuilder(Variant variant, std::string webType, int courseNodeId, int itemCourseId, std::string url,
                     DownloadStateLookup downloadState);

  CourseReplyKind BuildListTaskTree(const CJsonReply& reply, CourseFileItem& course) const;
  CourseReplyKind BuildMainWindowTree(const CJsonReply& reply, CourseFileItem& course) const;
  void ReadLesson(const CJsonReply& element, CourseFileItem& item, bool& known) const;
  void ReadLessonType(const CJsonReply& element, CourseFileItem& item, bool& known) const;
  void ReadPermissions(const CJsonReply& element, CourseFileItem& item) const;

  Variant variant_;
  std::string webType_;
  int courseNodeId_;
  int itemCourseId_;
  std::string url_;  // main window: named in its log lines
  DownloadStateLookup downloadState_;
};

}  // namespace orin
