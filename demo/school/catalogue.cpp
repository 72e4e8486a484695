#include "catalogue.h"

#include <algorithm>
#include <set>

namespace orin::demo {
namespace {

CourseItem Folder(ItemKind kind, int id, int parent, std::string title) {
  CourseItem item;
  item.kind = kind;
  item.id = id;
  item.parent_id = parent;
  item.title = std::move(title);
  return item;
}

CourseItem Video(int id, int parent, std::string title, int lesson_type, std::string video, std::string length) {
  CourseItem item;
  item.id = id;
  item.parent_id = parent;
  item.title = std::move(title);
  item.lesson_type = lesson_type;
  item.video = std::move(video);
  item.length = std::move(length);
  return item;
}

CourseItem Document(int id, int parent, std::string title, std::string content_type, int pages) {
  CourseItem item;
  item.id = id;
  item.parent_id = parent;
  item.title = std::move(title);
  item.lesson_type = 2;
  item.content_type = std::move(content_type);
  item.document = id;
  item.pages = pages;
  item.length = std::to_string(pages);
  return item;
}

CourseItem With(CourseItem item, void (*change)(CourseItem&)) {
  change(item);
  return item;
}

const char kVideoA[] = "video/lesson-a.flv";  // 20 s, the larger file (the speed test's)
const char kVideoB[] = "video/lesson-b.flv";  // 8 s

std::vector<Course> MakeCourses() {
  std::vector<Course> courses;

  Course python;
  python.kind = CourseKind::Ordinary;
  python.id = 101;
  python.title = "Python 入门——“零”基础 \"Hello, world\"";
  python.teacher = "王老师 Ms Wang";
  python.play_logo = true;
  python.items = {
      Video(26, 0, "导学：课程介绍 Introduction", 1, kVideoB, "8"),
      Folder(ItemKind::Chapter, 1, 0, "第一章 基础 Chapter 1: Basics"),
      Folder(ItemKind::Section, 2, 1, "1.1 安装与“环境” Setting up"),
      Video(11, 2, "视频：安装 \"Python\" Installing Python", 1, kVideoA, "20"),
      With(Video(12, 2, "视频（高清）：第一个程序 First program", 3, kVideoB, "8"),
           [](CourseItem& i) { i.times_left = 5; }),
      Folder(ItemKind::Section, 4, 2, "1.1.1 深入一点 A level deeper"),
      Video(25, 4, "第三层的课件 A lesson three levels down", 1, kVideoB, "8"),
      Document(13, 1, "Flash 课件：变量 Flash courseware", "swf", 1),
      Document(14, 1, "讲义：变量与类型 Handout: variables and types", "doc", 3),
      Folder(ItemKind::Chapter, 3, 0, "第二章 进阶 Chapter 2: Going further"),
      With(Video(15, 3, "三分屏：函数 Three-screen: functions", 4, kVideoB, "8"),
           [](CourseItem& i) {
             i.has_threewin = true;
             i.threewin_type = "document";
             i.slave_id = 16;
             i.slave_document = 16;
             i.slave_pages = 3;
             i.slave_length = "3";
           }),
      With(Video(17, 3, "双视频：调试 Double video: debugging", 4, kVideoA, "20"),
           [](CourseItem& i) {
             i.has_threewin = true;
             i.threewin_type = "doubleVideo";
             i.slave_id = 18;
           }),
      Video(19, 3, "旧式三分屏 Legacy three-screen", 4, kVideoB, "8"),
      Video(20, 3, "直播回放 Live replay", 5, "", "0"),
      With(Video(21, 3, "付费视频：进阶 Paid video (no permission)", 1, kVideoA, "20"),
           [](CourseItem& i) {
             i.has_auth = false;
             i.times_left = 0;
           }),
      With(Video(22, 3, "转换排队中 Waiting for conversion", 1, kVideoB, "8"),
           [](CourseItem& i) { i.convert_status = "todo"; }),
      With(Video(23, 3, "转换中 Converting", 1, kVideoB, "8"), [](CourseItem& i) { i.convert_status = "doing"; }),
      With(Video(24, 3, "转换失败 Conversion failed", 1, kVideoB, "8"),
           [](CourseItem& i) { i.convert_status = "failed"; }),
  };
  courses.push_back(python);

  Course structures;
  structures.kind = CourseKind::Ordinary;
  structures.id = 102;
  structures.title = "数据结构 Data Structures";
  structures.teacher = "李老师 Mr Li";
  structures.elective = true;
  structures.items = {
      Folder(ItemKind::Chapter, 30, 0, "第一章 线性表 Chapter 1: Lists"),
      Video(31, 30, "链表 Linked lists", 1, kVideoA, "20"),
      Document(32, 30, "幻灯片：栈与队列 Slides: stacks and queues", "ppt", 4),
      Video(33, 0, "树 Trees", 3, kVideoB, "8"),
  };
  courses.push_back(structures);

  Course snapshot;
  snapshot.kind = CourseKind::Snapshot;
  snapshot.id = 501;
  snapshot.title = "算法（2024 春季快照）Algorithms, spring snapshot";
  snapshot.teacher = "赵老师 Dr Zhao";
  snapshot.items = {
      Folder(ItemKind::Chapter, 50, 0, "排序 Sorting"),
      Video(51, 50, "快速排序 Quicksort", 1, kVideoB, "8"),
      Document(52, 50, "讲义：归并排序 Merge sort notes", "pdf", 2),
  };
  courses.push_back(snapshot);

  Course group;
  group.kind = CourseKind::Class;
  group.id = 301;
  group.title = "班级课：全栈开发 Full-stack class";
  group.teacher = "全体老师 All teachers";
  group.children = {{CourseKind::Snapshot, 501}, {CourseKind::Ordinary, 102}};
  courses.push_back(group);
  return courses;
}

Json::Value ItemJson(const CourseItem& item) {
  Json::Value json(Json::objectValue);
  json["id"] = item.id;
  json["parentId"] = item.parent_id;
  json["contentTitle"] = item.title;
  json["lesson"] = item.kind == ItemKind::Lesson;
  if (item.kind != ItemKind::Lesson) {
    json["chapter"] = item.kind == ItemKind::Chapter;
    json["section"] = item.kind == ItemKind::Section;
    return json;
  }
  json["lessonType"] = item.lesson_type;
  if (item.lesson_type == 2) json["contentType"] = item.content_type;
  if (item.has_threewin) json["threewinType"] = item.threewin_type;
  if (item.slave_id != 0) json["slaveContentId"] = item.slave_id;
  json["timesLeft"] = item.times_left;
  json["length"] = item.length.empty() ? "0" : item.length;  // a string holding a number
  if (!item.slave_length.empty()) json["slaveContentLength"] = item.slave_length;
  json["hasAuth"] = item.has_auth;
  json["convertStatus"] = item.convert_status;
  return json;
}

}  // namespace

const std::vector<Course>& CCatalogue::Courses() {
  static const std::vector<Course> courses = MakeCourses();
  return courses;
}

const Course* CCatalogue::FindCourse(CourseKind kind, int id) {
  for (const Course& course : Courses()) {
    bool same_kind = course.kind == kind || (kind == CourseKind::Ordinary && course.kind == CourseKind::Class);
    if (same_kind && course.id == id) return &course;
  }
  return nullptr;
}

const Course* CCatalogue::CourseForDetail(long long course_id, long long snapshot_id) {
  if (snapshot_id != 0) return FindCourse(CourseKind::Snapshot, static_cast<int>(snapshot_id));
  return FindCourse(CourseKind::Ordinary, static_cast<int>(course_id));
}

LessonRef CCatalogue::FindLesson(int file_id) {
  for (const Course& course : Courses()) {
    for (const CourseItem& item : course.items) {
      if (item.kind == ItemKind::Lesson && item.id == file_id) return {&course, &item};
    }
  }
  return {};
}

std::vector<std::string> CCatalogue::MediaFiles() {
  std::set<std::string> files = {"logo.png"};
  for (const Course& course : Courses()) {
    for (const CourseItem& item : course.items) {
      if (!item.video.empty()) files.insert(item.video);
      for (const std::string& page : DocumentPaths(item.document, item.pages)) files.insert(page.substr(6));
      for (const std::string& page : DocumentPaths(item.slave_document, item.slave_pages)) {
        files.insert(page.substr(6));
      }
      if (item.slave_document != 0) files.insert("xml/lesson-" + std::to_string(item.id) + ".xml");
    }
  }
  return {files.begin(), files.end()};
}

Json::Value CCatalogue::DetailReply(const Course& course) {
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  reply["status"] = "normal";
  Json::Value overview(Json::objectValue);
  overview["courseTitle"] = course.title;
  overview["courseId"] = course.id;
  overview["teacher"] = course.teacher;
  overview["snapshot"] = course.kind == CourseKind::Snapshot;
  reply["overviewInfo"] = overview;
  if (course.kind == CourseKind::Class) {
    Json::Value list(Json::arrayValue);
    for (const Course::Child& child : course.children) {
      const Course* target = FindCourse(child.kind, child.id);
      if (!target) continue;
      Json::Value entry(Json::objectValue);
      entry["courseTitle"] = target->title;
      entry[child.kind == CourseKind::Snapshot ? "snapShotId" : "id"] = child.id;
      list.append(entry);
    }
    reply["childrenCourseList"]["list"] = list;
    return reply;
  }
  Json::Value list(Json::arrayValue);
  for (const CourseItem& item : course.items) list.append(ItemJson(item));
  reply["courseContentList"]["list"] = list;
  return reply;
}

std::string CCatalogue::VideoPath(const CourseItem& item) {
  return item.video.empty() ? std::string() : "media/" + item.video;
}

std::vector<std::string> CCatalogue::DocumentPaths(int document, int pages) {
  std::vector<std::string> paths;
  for (int page = 1; document != 0 && page <= pages; ++page) {
    paths.push_back("media/doc/" + std::to_string(document) + "/page" + std::to_string(page) + ".swf");
  }
  return paths;
}

}  // namespace orin::demo
