/*
 * Reads a course-detail reply into a CourseFileItem tree under one of two rule sets, which are
 * fixed when the builder is made by ForListTask or ForMainWindow. Build parses the body and
 * dispatches on the variant. Both tree readers take the course node from "overviewInfo" through
 * ReadCourseNode. They then either read items in list order (ReadItem with its lesson and
 * permission steps, then PlaceItem) or, for a main-window class course, read child course nodes.
 * The tree is built in a local and moved out only when usable. Only main-window rules log, except
 * in ReadClassCourses, which logs whenever it runs.
 */
#include "course/course_tree_builder.h"

#include <algorithm>
#include <utility>

#include "common/log.h"
#include "net/json_reply.h"
#include "platform/leading_int.h"

namespace orin {
namespace {

// The plays-left value written whenever an item is found to have no permission.
constexpr int kNoPermissionPlaysLeft = -100;

// A missing key or one that is not a boolean counts as false.
bool IsTrue(const CJsonReply& element, std::string_view key) {
  bool value = false;
  return element.GetBool(key, value) && value;
}

// A member that holds a number as text ("length"); 0 when missing or not text.
int NumberText(const CJsonReply& element, std::string_view key) {
  std::string text;
  if (!element.GetString(key, text)) return 0;
  return LeadingInt(text, IntRule::kStrToInt);
}

}  // namespace

CCourseTreeBuilder::CCourseTreeBuilder(Variant variant, std::string webType, int courseNodeId, int itemCourseId,
                                       std::string url, DownloadStateLookup downloadState)
    : variant_(variant),
      webType_(std::move(webType)),
      courseNodeId_(courseNodeId),
      itemCourseId_(itemCourseId),
      url_(std::move(url)),
      downloadState_(std::move(downloadState)) {}

// Examples: course 7 with snapshot 0 gives "oc", node id 7 and item id 7. Course 0 with snapshot 9
// gives "sc", node id 9 and item id 9. When both ids are non-zero, the snapshot id names the node
// and the larger of the two goes to every item.
CCourseTreeBuilder CCourseTreeBuilder::ForListTask(int courseId, int snapshotId, DownloadStateLookup downloadState) {
  const bool snapshot = snapshotId != 0;
  return CCourseTreeBuilder(Variant::ListTask, snapshot ? "sc" : "oc", snapshot ? snapshotId : courseId,
                            std::max(courseId, snapshotId), std::string(), std::move(downloadState));
}

CCourseTreeBuilder CCourseTreeBuilder::ForMainWindow(int id, std::string url) {
  std::string webType = WebTypeOfAddress(url);
  // No download-state look-up is given, so main-window items keep their default dstate.
  return CCourseTreeBuilder(Variant::MainWindow, std::move(webType), id, id, std::move(url), nullptr);
}

std::string CCourseTreeBuilder::WebTypeOfAddress(std::string_view url) {
  // The snapshot address always asks for course 0, and %d never writes a leading zero, so the
  // text "courseId=0" appears exactly when no ordinary course id was asked for.
  return url.find("courseId=0") != std::string_view::npos ? "sc" : "oc";
}

int CCourseTreeBuilder::ConversionState(std::string_view status) {
  if (status == "todo") return 1;
  if (status == "doing") return 2;
  if (status == "done") return 3;
  // An empty or unknown text also gives 4.
  return 4;
}

CourseReplyKind CCourseTreeBuilder::Build(std::string_view body, CourseFileItem& course) const {
  CJsonReply reply;
  if (!reply.ParseBody(body)) {
    if (variant_ == Variant::MainWindow) Log("Error : Refresh List Item, Parse Json Failed.\n Url = %s", url_.c_str());
    return CourseReplyKind::Invalid;
  }
  CourseFileItem built;
  CourseReplyKind kind =
      variant_ == Variant::ListTask ? BuildListTaskTree(reply, built) : BuildMainWindowTree(reply, built);
  // Leaves `course` untouched on Invalid, so no half-built tree is left behind.
  if (kind != CourseReplyKind::Invalid) course = std::move(built);
  return kind;
}

CourseReplyKind CCourseTreeBuilder::BuildListTaskTree(const CJsonReply& reply, CourseFileItem& course) const {
  std::string status;
  CJsonReply content;
  CJsonReply list;
  // The checks short-circuit in order. A list-task reply holding only "childrenCourseList" is
  // Invalid, because only "courseContentList" is looked for here.
  if (!IsTrue(reply, "success") || !reply.GetString("status", status) || status != "normal" ||
      !reply.GetObject("courseContentList", content) || !content.GetArray("list", list) ||
      !ReadCourseNode(reply, course)) {
    return CourseReplyKind::Invalid;
  }
  ReadItems(list, course);
  return CourseReplyKind::Course;
}

CourseReplyKind CCourseTreeBuilder::BuildMainWindowTree(const CJsonReply& reply, CourseFileItem& course) const {
  CJsonReply content;
  CourseReplyKind kind = CourseReplyKind::Course;
  // "courseContentList" wins. "childrenCourseList" is read only when the first is missing, and it
  // marks the reply as a class course.
  if (!reply.GetObject("courseContentList", content)) {
    if (!reply.GetObject("childrenCourseList", content)) {
      Log("Error : Refresh List Item, Get Json \"result\" Failed.\n Url = %s", url_.c_str());
      return CourseReplyKind::Invalid;
    }
    kind = CourseReplyKind::ClassCourse;
  }
  CJsonReply list;
  if (!content.GetArray("list", list)) {
    Log("Error : Refresh List Item, Get Json \"list\" Failed.\n Url = %s", url_.c_str());
    return CourseReplyKind::Invalid;
  }
  // Even a class course needs "overviewInfo". It is read only after the list was found, so the
  // course node is never filled from a reply with no list.
  if (!ReadCourseNode(reply, course)) return CourseReplyKind::Invalid;
  if (kind == CourseReplyKind::ClassCourse) {
    ReadClassCourses(list, course);
  } else {
    ReadItems(list, course);
  }
  return kind;
}

bool CCourseTreeBuilder::ReadCourseNode(const CJsonReply& reply, CourseFileItem& course) const {
  CJsonReply overview;
  if (!reply.GetObject("overviewInfo", overview)) {
    if (variant_ == Variant::MainWindow) {
      Log("Error : Refresh List Item, Get Json \"overviewInfo\" Failed. courseid=%d, strWebType=%s", courseNodeId_,
          webType_.c_str());
    }
    return false;
  }
  // The node's ids and web type come from the builder, not from the reply. Only the title is read
  // from the reply, and a missing title is not treated as an error.
  course.webtype = webType_;
  course.courseid = courseNodeId_;
  course.fileid = 0;
  course.parentid = 0;
  course.itemtype = kCourseItem;
  overview.GetString("courseTitle", course.filename);
  return true;
}

void CCourseTreeBuilder::ReadItems(const CJsonReply& list, CourseFileItem& course) const {
  for (size_t index = 0; index < list.Size(); ++index) {
    CJsonReply element;
    // An element that is not an object is skipped, and the index goes on.
    if (!list.GetElement(index, element) || !element.IsObject()) {
      if (variant_ == Variant::MainWindow) {
        Log("Error : Refresh List Item, Get Json \"Item\" Failed.\n Index = %d, Url = %s", static_cast<int>(index),
            url_.c_str());
      }
      continue;
    }
    std::unique_ptr<CourseFileItem> item = ReadItem(element, course);
    // A nullptr item, from an unknown lesson type, is also skipped, silently.
    if (item && item->fileid == 0) {
      // File id 0 is the course node's own: stored, the item would take the course's place.
      if (variant_ == Variant::MainWindow) {
        Log("Error : Refresh List Item, the item names no file id.\n Index = %d, Url = %s", static_cast<int>(index),
            url_.c_str());
      }
      continue;
    }
    // PlaceItem's result is ignored. An item whose parent has not been placed yet dies here,
    // whether the parent comes later in the list or sits below the second level, so parents must
    // come before their children.
    if (item) PlaceItem(course, std::move(item));
  }
}

std::unique_ptr<CourseFileItem> CCourseTreeBuilder::ReadItem(const CJsonReply& element,
                                                             const CourseFileItem& course) const {
  auto item = std::make_unique<CourseFileItem>();
  item->webtype = course.webtype;
  // The course node's hasPermission is inherited. ReadCourseNode never sets it, so it is the value
  // the node already held.
  if (variant_ == Variant::MainWindow) item->hasPermission = course.hasPermission;

  if (!element.GetString("contentTitle", item->filename) && variant_ == Variant::MainWindow) {
    element.GetString("courseTitle", item->filename);
  }

  // For a non-lesson, "chapter" is checked after "section", so an element with both flags becomes
  // a chapter. An element with neither keeps the default item type.
  if (IsTrue(element, "lesson")) {
    item->itemtype = kLessonItem;
    bool known = true;
    ReadLesson(element, *item, known);
    if (!known) return nullptr;
  } else {
    if (IsTrue(element, "section")) item->itemtype = kSectionItem;
    if (IsTrue(element, "chapter")) item->itemtype = kChapterItem;
  }

  element.GetInt("parentId", item->parentid);
  element.GetInt("id", item->fileid);
  // Every item gets itemCourseId_. In the list task, when both ids are non-zero, this can differ
  // from the node's id.
  item->courseid = itemCourseId_;

  if (variant_ == Variant::MainWindow) ReadPermissions(element, *item);
  // dstate is filled only by the list task, and only when a look-up function was given.
  if (variant_ == Variant::ListTask && downloadState_) item->dstate = downloadState_(item->courseid, item->fileid);
  return item;
}

void CCourseTreeBuilder::ReadLesson(const CJsonReply& element, CourseFileItem& item, bool& known) const {
  ReadLessonType(element, item, known);
  if (!known) return;

  element.GetInt("timesLeft", item.playtimeleft);
  // A zero or missing length leaves docpages as it was. For a document-slave lesson a non-zero
  // "slaveContentLength" overrides it: length "30" and slaveContentLength "12" give 12.
  if (int length = NumberText(element, "length"); length != 0) item.docpages = length;
  // ReadLessonType has already set the slave type, so this check sees this element's value.
  if (item.slavefiletype == kDocumentSlave) {
    if (int pages = NumberText(element, "slaveContentLength"); pages != 0) item.docpages = pages;
  }

  // The list task reads "hasAuth" and keeps the conversion state as a number. The main window does
  // its own reading in ReadPermissions and turns the conversion state into permission instead.
  if (variant_ == Variant::ListTask) {
    bool hasAuth = false;
    if (element.GetBool("hasAuth", hasAuth)) {
      item.hasPermission = hasAuth;
      if (!hasAuth) item.playtimeleft = kNoPermissionPlaysLeft;
    }
    std::string status;
    if (element.GetString("convertStatus", status)) item.convertState = ConversionState(status);
  }
}

void CCourseTreeBuilder::ReadLessonType(const CJsonReply& element, CourseFileItem& item, bool& known) const {
  int lessonType = 0;
  element.GetInt("lessonType", lessonType);
  known = true;
  switch (lessonType) {
    case 1: item.filetype = kVideoFile; break;
    // A missing or non-"swf" content type counts as a document.
    case 2: {
      std::string contentType;
      element.GetString("contentType", contentType);
      item.filetype = contentType == "swf" ? kFlashFile : kDocumentFile;
      break;
    }
    case 3: item.filetype = kHighVideoFile; break;
    case 4: {
      std::string threewinType;
      // Any other threewinType value leaves the slave type unchanged. A missing value makes the
      // lesson a flash file, and the slave id is read in either case.
      if (element.GetString("threewinType", threewinType)) {
        item.filetype = kVideoFile;
        if (threewinType == "doubleVideo") item.slavefiletype = kSecondVideoSlave;
        if (threewinType == "document") item.slavefiletype = kDocumentSlave;
      } else {
        item.filetype = kFlashFile;
        if (variant_ == Variant::MainWindow)
          Log("Error : lessonType is 4. but threewinType is NULL. URL : %s", url_.c_str());
      }
      element.GetInt("slaveContentId", item.slavefileid);
      break;
    }
    // This includes a missing "lessonType", which stays 0; the caller then drops the item.
    default: known = false; break;
  }
}

void CCourseTreeBuilder::ReadPermissions(const CJsonReply& element, CourseFileItem& item) const {
  bool hasAuth = false;
  if (element.GetBool("hasAuth", hasAuth)) {
    item.hasPermission = hasAuth;
    if (!hasAuth) item.playtimeleft = kNoPermissionPlaysLeft;
  }
  std::string status;
  // Any status other than "done" removes permission, even when "hasAuth" was true. A missing
  // status changes nothing.
  if (element.GetString("convertStatus", status) && status != "done") {
    item.hasPermission = false;
    item.playtimeleft = kNoPermissionPlaysLeft;
  }
}

void CCourseTreeBuilder::ReadClassCourses(const CJsonReply& list, CourseFileItem& classNode) const {
  for (size_t index = 0; index < list.Size(); ++index) {
    CJsonReply element;
    if (!list.GetElement(index, element) || !element.IsObject()) {
      Log("Error : Refresh List, PraseClassCourse Get Json \"Item\" Failed.\n Index = %d", static_cast<int>(index));
      continue;
    }
    auto child = std::make_unique<CourseFileItem>();
    child->itemtype = kCourseItem;
    // Marked as having children even though none are read here; they come from fetching that
    // course.
    child->hasChildren = true;
    element.GetString("courseTitle", child->filename);
    int snapshotId = 0;
    // A non-zero "snapShotId" wins over "id": snapShotId 5 gives course id 5 with web type "sc".
    if (element.GetInt("snapShotId", snapshotId) && snapshotId != 0) {
      child->courseid = snapshotId;
      child->webtype = "sc";
    } else {
      element.GetInt("id", child->courseid);
      child->webtype = "oc";
    }
    classNode.AddChild(std::move(child));
  }
}

// Searches the course's children and then their children, and the first node with a matching file
// id wins. Example: chapter 10 with parent 0 goes under the course, section 11 with parent 10
// under the chapter, and lesson 12 with parent 11 under the section. An item with parent 12 would
// be dropped.
bool CCourseTreeBuilder::PlaceItem(CourseFileItem& course, std::unique_ptr<CourseFileItem> item) {
  if (item->parentid == 0) {
    course.AddChild(std::move(item));
    return true;
  }
  for (auto& child : course.children) {
    if (child->fileid == item->parentid) {
      child->AddChild(std::move(item));
      return true;
    }
  }
  for (auto& child : course.children) {
    for (auto& grandchild : child->children) {
      if (grandchild->fileid == item->parentid) {
        grandchild->AddChild(std::move(item));
        return true;
      }
    }
  }
  return false;
}

}  // namespace orin
