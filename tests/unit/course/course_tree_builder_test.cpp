// Reading course-detail replies into course trees, for both readers (the list task and the main
// window's refresh), from JSON text.
#include "course/course_tree_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/log.h"
#include "course/lesson_lookup.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

using test::ReadFile;
using test::TempFolders;

constexpr char kMainWindowUrl[] =
    "http://127.0.0.1/course.do?action=getCourseDetail&courseId=42&snapshotId=0&refresh=true&showSection=true";

// A course-detail reply holding `items` (JSON object texts, or anything else) in its list.
std::string Reply(const std::vector<std::string>& items,
                  const std::string& extra = R"("success":true,"status":"normal")") {
  // Items are joined with commas, so an empty vector gives an empty list.
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ",") + item;
  // The default extra members give success true and status normal, which the list task requires.
  return "{" + extra + R"(,"overviewInfo":{"courseTitle":"Course T"},"courseContentList":{"list":[)" + list + "]}}";
}

// A log line as the log file holds it (every line break written as CR LF).
std::string LoggedLine(const std::string& message) {
  std::string line;
  for (char c : message) {
    // Every line feed gets a carriage return in front, matching how the writer stores line breaks.
    if (c == '\n') line += '\r';
    line += c;
  }
  return line;
}

std::string Lesson(int id, int parent, const std::string& members) {
  // A lesson's title is "L" plus its id, and any extra members are added after "lesson":true.
  return R"({"id":)" + std::to_string(id) + R"(,"parentId":)" + std::to_string(parent) + R"(,"contentTitle":"L)" +
         std::to_string(id) + R"(","lesson":true)" + (members.empty() ? "" : "," + members) + "}";
}

std::string Folder(int id, int parent, const std::string& flags) {
  return R"({"id":)" + std::to_string(id) + R"(,"parentId":)" + std::to_string(parent) + R"(,"contentTitle":"F)" +
         std::to_string(id) + R"(","lesson":false,)" + flags + "}";
}

CCourseTreeBuilder ListTask(int courseId = 42, int snapshotId = 0) {
  // A null callback means the list task asks no download state.
  return CCourseTreeBuilder::ForListTask(courseId, snapshotId, nullptr);
}

CCourseTreeBuilder MainWindow(int id = 42, const std::string& url = kMainWindowUrl) {
  return CCourseTreeBuilder::ForMainWindow(id, url);
}

// Each test gets its own data folder, so its log holds only its own lines.
class CourseTreeTest : public ::testing::Test {
 protected:
  std::string LogText() const { return ReadFile(folders_.data() + "Log/log.txt"); }

  TempFolders folders_;
};

TEST_F(CourseTreeTest, LessonTypesGiveFileTypesOrDropTheLesson) {
  struct Case {
    const char* name;
    std::string members;
    bool kept;
    int filetype;
    int slavefiletype;
    int slavefileid;
    int docpages;
  };
  const std::vector<Case> cases = {
      {"video", R"("lessonType":1,"length":"20")", true, 1, 0, 0, 20},
      {"document", R"("lessonType":2,"contentType":"doc","length":"3")", true, 2, 0, 0, 3},
      {"document without content type", R"("lessonType":2)", true, 2, 0, 0, 0},
      {"swf document is Flash courseware", R"("lessonType":2,"contentType":"swf","length":"1")", true, 0, 0, 0, 1},
      {"high video", R"("lessonType":3,"length":"8")", true, 3, 0, 0, 8},
      {"three-screen document",
       R"("lessonType":4,"threewinType":"document","slaveContentId":77,"length":"8","slaveContentLength":"5")", true, 1,
       2, 77, 5},
      {"three-screen document, slave length 0 keeps length",
       R"("lessonType":4,"threewinType":"document","slaveContentId":77,"length":"8","slaveContentLength":"0")", true, 1,
       2, 77, 8},
      {"double video ignores slave length",
       R"("lessonType":4,"threewinType":"doubleVideo","slaveContentId":18,"length":"20","slaveContentLength":"9")",
       true, 1, 1, 18, 20},
      {"three-screen of another kind", R"("lessonType":4,"threewinType":"other","length":"8")", true, 1, 0, 0, 8},
      {"three-screen without threewinType", R"("lessonType":4,"slaveContentId":5,"length":"8")", true, 0, 0, 5, 8},
      {"slave id only read for three-screen", R"("lessonType":1,"slaveContentId":5)", true, 1, 0, 0, 0},
      {"length 0 leaves 0", R"("lessonType":1,"length":"0")", true, 1, 0, 0, 0},
      {"length as a number is not read", R"("lessonType":1,"length":20)", true, 1, 0, 0, 0},
      {"length with trailing text", R"("lessonType":1,"length":"12abc")", true, 1, 0, 0, 12},
      {"lessonType 5 dropped", R"("lessonType":5,"length":"8")", false, 0, 0, 0, 0},
      {"lessonType 0 dropped", R"("lessonType":0)", false, 0, 0, 0, 0},
      {"lessonType missing dropped", R"("length":"8")", false, 0, 0, 0, 0},
      {"lessonType as text dropped", R"("lessonType":"1")", false, 0, 0, 0, 0},
  };
  // Each case runs through both readers, so the file-type rules are the same for both.
  for (const CCourseTreeBuilder& builder : {ListTask(), MainWindow()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) +
                   (builder.variant() == CCourseTreeBuilder::Variant::ListTask ? " (list task)" : " (main window)"));
      CourseFileItem course;
      // The lesson "length" is read only when it is a string of leading digits: "12abc" gives 12
      // and a number gives 0. For a three-screen document, a non-zero slaveContentLength replaces
      // it.
      ASSERT_EQ(builder.Build(Reply({Lesson(7, 0, c.members)}), course), CourseReplyKind::Course);
      ASSERT_EQ(course.children.size(), c.kept ? 1u : 0u);
      // A dropped lesson leaves the course with no children and hasChildren false.
      EXPECT_EQ(course.hasChildren, c.kept);
      if (!c.kept) continue;
      const CourseFileItem& lesson = *course.children[0];
      EXPECT_EQ(lesson.itemtype, 4);
      EXPECT_EQ(lesson.filetype, c.filetype);
      EXPECT_EQ(lesson.slavefiletype, c.slavefiletype);
      EXPECT_EQ(lesson.slavefileid, c.slavefileid);
      EXPECT_EQ(lesson.docpages, c.docpages);
      EXPECT_EQ(lesson.fileid, 7);
      EXPECT_EQ(lesson.filename, "L7");
      EXPECT_FALSE(lesson.hasChildren);
    }
  }
}

TEST_F(CourseTreeTest, PermissionRulesOfTheListTask) {
  struct Case {
    const char* name;
    std::string members;
    int playtimeleft;
    bool hasPermission;
    int convertState;
  };
  // Without timesLeft, playtimeleft is -1. hasAuth false forces -100 even with plays left. hasAuth
  // counts only as a JSON bool. convertStatus maps through ConversionState, and the list task
  // keeps the permission whatever the state.
  const std::vector<Case> cases = {
      {"nothing given", R"("lessonType":1)", -1, false, 0},
      {"plays left", R"("lessonType":1,"timesLeft":5,"hasAuth":true)", 5, true, 0},
      {"no permission wins over plays left", R"("lessonType":1,"timesLeft":5,"hasAuth":false)", -100, false, 0},
      {"hasAuth as a number is not read", R"("lessonType":1,"timesLeft":5,"hasAuth":0)", 5, false, 0},
      {"todo", R"("lessonType":1,"hasAuth":true,"convertStatus":"todo")", -1, true, 1},
      {"doing keeps permission here", R"("lessonType":1,"hasAuth":true,"convertStatus":"doing")", -1, true, 2},
      {"done", R"("lessonType":1,"hasAuth":true,"convertStatus":"done")", -1, true, 3},
      {"failed", R"("lessonType":1,"hasAuth":true,"convertStatus":"failed")", -1, true, 4},
      {"Done is not done", R"("lessonType":1,"hasAuth":true,"convertStatus":"Done")", -1, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CourseFileItem course;
    ASSERT_EQ(ListTask().Build(Reply({Lesson(7, 0, c.members)}), course), CourseReplyKind::Course);
    ASSERT_EQ(course.children.size(), 1u);
    EXPECT_EQ(course.children[0]->playtimeleft, c.playtimeleft);
    EXPECT_EQ(course.children[0]->hasPermission, c.hasPermission);
    EXPECT_EQ(course.children[0]->convertState, c.convertState);
  }
}

TEST_F(CourseTreeTest, PermissionRulesOfTheMainWindow) {
  struct Case {
    const char* name;
    std::string item;
    int playtimeleft;
    bool hasPermission;
  };
  const std::vector<Case> cases = {
      {"nothing given", Lesson(7, 0, R"("lessonType":1)"), -1, false},
      {"plays left", Lesson(7, 0, R"("lessonType":1,"timesLeft":5,"hasAuth":true)"), 5, true},
      {"no permission", Lesson(7, 0, R"("lessonType":1,"timesLeft":5,"hasAuth":false)"), -100, false},
      {"converting takes the permission",
       Lesson(7, 0, R"("lessonType":1,"timesLeft":5,"hasAuth":true,"convertStatus":"doing")"), -100, false},
      {"waiting for conversion", Lesson(7, 0, R"("lessonType":1,"timesLeft":5,"hasAuth":true,"convertStatus":"todo")"),
       -100, false},
      {"done leaves it", Lesson(7, 0, R"("lessonType":1,"timesLeft":5,"hasAuth":true,"convertStatus":"done")"), 5,
       true},
      {"chapters read hasAuth too", Folder(7, 0, R"("chapter":true,"hasAuth":true)"), -1, true},
      {"chapters read convertStatus too", Folder(7, 0, R"("chapter":true,"hasAuth":true,"convertStatus":"failed")"),
       -100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CourseFileItem course;
    ASSERT_EQ(MainWindow().Build(Reply({c.item}), course), CourseReplyKind::Course);
    ASSERT_EQ(course.children.size(), 1u);
    EXPECT_EQ(course.children[0]->playtimeleft, c.playtimeleft);
    EXPECT_EQ(course.children[0]->hasPermission, c.hasPermission);
    EXPECT_EQ(course.children[0]->convertState, 0) << "the main window keeps no conversion state";
  }
}

TEST_F(CourseTreeTest, ItemKindsAndTitles) {
  const std::string reply = Reply({
      Folder(1, 0, R"("chapter":true)"),
      Folder(2, 0, R"("section":true)"),
      Folder(3, 0, R"("chapter":true,"section":true)"),
      Folder(4, 0, R"("chapter":false,"section":false)"),
      R"({"id":5,"parentId":0,"courseTitle":"Fallback","chapter":true})",
      R"({"id":6,"parentId":0,"contentTitle":"\u4E2D\u6587 \"q\"","lesson":true,"lessonType":1})",
  });
  // Keys are file ids and values item types: chapter 2, section 3, chapter wins over section,
  // neither 0, lesson 4.
  const std::map<int, int> kinds = {{1, 2}, {2, 3}, {3, 2}, {4, 0}, {5, 2}, {6, 4}};
  for (const CCourseTreeBuilder& builder : {ListTask(), MainWindow()}) {
    CourseFileItem course;
    ASSERT_EQ(builder.Build(reply, course), CourseReplyKind::Course);
    ASSERT_EQ(course.children.size(), 6u);
    for (const auto& child : course.children) EXPECT_EQ(child->itemtype, kinds.at(child->fileid)) << child->fileid;
    // Unicode escapes and an escaped quote in the title come out as UTF-8 text with a plain quote.
    EXPECT_EQ(course.children[5]->filename, "中文 \"q\"");
    const bool mainWindow = builder.variant() == CCourseTreeBuilder::Variant::MainWindow;
    EXPECT_EQ(course.children[4]->filename, mainWindow ? "Fallback" : "")
        << "only the main window falls back to courseTitle";
  }
}

TEST_F(CourseTreeTest, CourseNodeAndItemIdsOfTheListTask) {
  struct Case {
    int courseId;
    int snapshotId;
    const char* webtype;
    int nodeId;
    int itemId;
  };
  for (const Case& c :
       std::vector<Case>{{42, 0, "oc", 42, 42}, {0, 501, "sc", 501, 501}, {7, 9, "sc", 9, 9}, {9, 7, "sc", 7, 9}}) {
    SCOPED_TRACE(std::to_string(c.courseId) + "/" + std::to_string(c.snapshotId));
    CourseFileItem course;
    ASSERT_EQ(ListTask(c.courseId, c.snapshotId).Build(Reply({Lesson(3, 0, R"("lessonType":1)")}), course),
              CourseReplyKind::Course);
    EXPECT_EQ(course.itemtype, 1);
    EXPECT_EQ(course.fileid, 0);
    EXPECT_EQ(course.filename, "Course T");
    EXPECT_EQ(course.webtype, c.webtype);
    EXPECT_EQ(course.courseid, c.nodeId);
    ASSERT_EQ(course.children.size(), 1u);
    EXPECT_EQ(course.children[0]->courseid, c.itemId);
    EXPECT_EQ(course.children[0]->webtype, c.webtype);
  }
}

TEST_F(CourseTreeTest, CourseNodeOfTheMainWindowTakesItsWebTypeFromTheAddress) {
  struct Case {
    int id;
    std::string url;
    const char* webtype;
  };
  // The main window reads the address. courseId=0 gives "sc" even when snapshotId is also 0, and
  // node and items both take the id given.
  const std::vector<Case> cases = {
      {42, kMainWindowUrl, "oc"},
      {501, "http://h/course.do?action=getCourseDetail&courseId=0&snapshotId=501&refresh=true&showSection=true", "sc"},
      {0, "http://h/course.do?action=getCourseDetail&courseId=0&snapshotId=0&refresh=true&showSection=true", "sc"},
      {10, "http://h/course.do?action=getCourseDetail&courseId=10&snapshotId=0&refresh=true&showSection=true", "oc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CourseFileItem course;
    ASSERT_EQ(MainWindow(c.id, c.url).Build(Reply({Lesson(3, 0, R"("lessonType":1)")}, R"("x":1)"), course),
              CourseReplyKind::Course)
        << "the main window does not ask for success or status";
    EXPECT_EQ(course.webtype, c.webtype);
    EXPECT_EQ(course.courseid, c.id);
    EXPECT_EQ(course.children[0]->courseid, c.id);
    EXPECT_EQ(course.children[0]->webtype, c.webtype);
  }
}

TEST_F(CourseTreeTest, ItemsArePlacedAtMostTwoLevelsBelowTheCourse) {
  // Items are placed under a parent at most two levels below the course. Lesson 11 sits at level
  // 2, so lesson 15 lands at level 3. Lesson 12 is already at level 3, so lesson 17 under it is
  // dropped.
  const std::string reply = Reply({
      Folder(1, 0, R"("chapter":true)"),
      Folder(2, 1, R"("section":true)"),
      Lesson(10, 0, R"("lessonType":1)"),
      Lesson(11, 1, R"("lessonType":1)"),
      Lesson(12, 2, R"("lessonType":1)"),
      Folder(4, 2, R"("section":true)"),
      Lesson(13, 4, R"("lessonType":1)"),   // three levels down: dropped
      Lesson(14, 99, R"("lessonType":1)"),  // unknown parent: dropped
      Lesson(15, 11, R"("lessonType":1)"),  // under a lesson at level 2: placed
      Lesson(17, 12, R"("lessonType":1)"),  // under a lesson at level 3: dropped
      Lesson(16, 1, R"("lessonType":1)"),
  });
  for (const CCourseTreeBuilder& builder : {ListTask(), MainWindow()}) {
    CourseFileItem course;
    ASSERT_EQ(builder.Build(reply, course), CourseReplyKind::Course);
    ASSERT_EQ(course.children.size(), 2u);
    const CourseFileItem& chapter = *course.children[0];
    EXPECT_EQ(chapter.fileid, 1);
    // Children keep the reply's order: lesson 16 comes after 11 under the chapter, although
    // lessons 12 to 15 come between them in the reply.
    EXPECT_EQ(course.children[1]->fileid, 10);
    ASSERT_EQ(chapter.children.size(), 3u);
    EXPECT_TRUE(chapter.hasChildren);
    EXPECT_EQ(chapter.children[0]->fileid, 2);
    EXPECT_EQ(chapter.children[1]->fileid, 11);
    EXPECT_EQ(chapter.children[2]->fileid, 16);
    const CourseFileItem& section = *chapter.children[0];
    ASSERT_EQ(section.children.size(), 2u);
    EXPECT_EQ(section.children[0]->fileid, 12);
    EXPECT_EQ(section.children[1]->fileid, 4);
    EXPECT_TRUE(section.children[0]->children.empty()) << "lesson 17 sits below level 2";
    EXPECT_FALSE(section.children[0]->hasChildren);
    EXPECT_TRUE(section.children[1]->children.empty()) << "lesson 13 sits three levels down";
    EXPECT_FALSE(section.children[1]->hasChildren);
    const CourseFileItem& lesson11 = *chapter.children[1];
    EXPECT_TRUE(lesson11.hasChildren);
    ASSERT_EQ(lesson11.children.size(), 1u);
    EXPECT_EQ(lesson11.children[0]->fileid, 15);
    // Dropped lessons are not in the tree, so FindLesson cannot reach them.
    EXPECT_EQ(FindLesson(course, 42, 13), nullptr);
    EXPECT_EQ(FindLesson(course, 42, 14), nullptr);
  }
}

TEST_F(CourseTreeTest, ListTaskRefusesIncompleteRepliesSilentlyAndKeepsTheNode) {
  const std::string list = R"("courseContentList":{"list":[{"id":1,"parentId":0,"lesson":true,"lessonType":1}]})";
  const std::string overview = R"("overviewInfo":{"courseTitle":"T"})";
  // The list task needs all of these: success as the JSON bool true, status "normal",
  // courseContentList.list as an array, and overviewInfo as an object. It also refuses a class
  // course reply.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "<html>busy</html>"},
      {"empty", ""},
      {"not an object", "[1,2]"},
      {"success false", R"({"success":false,"status":"normal",)" + overview + "," + list + "}"},
      {"success missing", R"({"status":"normal",)" + overview + "," + list + "}"},
      {"success as text", R"({"success":"true","status":"normal",)" + overview + "," + list + "}"},
      {"status other", R"({"success":true,"status":"closed",)" + overview + "," + list + "}"},
      {"status missing", R"({"success":true,)" + overview + "," + list + "}"},
      {"content missing", R"({"success":true,"status":"normal",)" + overview + "}"},
      {"list missing", R"({"success":true,"status":"normal",)" + overview + R"(,"courseContentList":{}})"},
      {"list not an array",
       R"({"success":true,"status":"normal",)" + overview + R"(,"courseContentList":{"list":{}}})"},
      {"overview missing", R"({"success":true,"status":"normal",)" + list + "}"},
      {"overview not an object", R"({"success":true,"status":"normal","overviewInfo":"T",)" + list + "}"},
      {"class course", R"({"success":true,"status":"normal",)" + overview +
                           R"(,"childrenCourseList":{"list":[{"courseTitle":"C","id":5}]}})"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    CourseFileItem course;
    course.filename = "untouched";
    // A child added beforehand shows that a refused reply leaves the item's old tree in place.
    course.AddChild(std::make_unique<CourseFileItem>());
    EXPECT_EQ(ListTask().Build(body, course), CourseReplyKind::Invalid);
    EXPECT_EQ(course.filename, "untouched");
    EXPECT_EQ(course.children.size(), 1u);
  }
  // The list task writes no log line for any refused reply.
  EXPECT_EQ(LogText(), "");
}

TEST_F(CourseTreeTest, ListTaskTakesTheReplyOutOfSurroundingText) {
  CourseFileItem course;
  // The list task finds the JSON object inside text such as a callback wrapper.
  ASSERT_EQ(ListTask().Build("callback(" + Reply({Lesson(3, 0, R"("lessonType":1)")}) + ");\n", course),
            CourseReplyKind::Course);
  EXPECT_EQ(course.children.size(), 1u);
}

TEST_F(CourseTreeTest, MainWindowLogsEachRefusedReply) {
  const std::string overview = R"("overviewInfo":{"courseTitle":"T"})";
  struct Case {
    const char* name;
    std::string body;
    std::string line;
  };
  const std::string url = kMainWindowUrl;
  const std::vector<Case> cases = {
      {"not JSON", "<html>", "Error : Refresh List Item, Parse Json Failed.\n Url = " + url},
      {"no content", "{" + overview + "}", "Error : Refresh List Item, Get Json \"result\" Failed.\n Url = " + url},
      {"no list", "{" + overview + R"(,"courseContentList":{"items":[]}})",
       "Error : Refresh List Item, Get Json \"list\" Failed.\n Url = " + url},
      {"class course without list", "{" + overview + R"(,"childrenCourseList":{}})",
       "Error : Refresh List Item, Get Json \"list\" Failed.\n Url = " + url},
      {"no overview", R"({"courseContentList":{"list":[]}})",
       "Error : Refresh List Item, Get Json \"overviewInfo\" Failed. courseid=42, strWebType=oc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old file is removed before the scope opens its writer, so each case reads only its own
    // lines.
    std::remove((folders_.data() + "Log/log.txt").c_str());
    CLogScope caseLog;  // a log file of this case alone
    CourseFileItem course;
    course.filename = "untouched";
    EXPECT_EQ(MainWindow().Build(c.body, course), CourseReplyKind::Invalid);
    EXPECT_EQ(course.filename, "untouched");
    // The trailing "\n" in the search makes the logged line end right after the expected text.
    EXPECT_NE(LogText().find(LoggedLine(c.line + "\n")), std::string::npos) << LogText();
  }
}

TEST_F(CourseTreeTest, MainWindowLogsSkippedElementsAndThreeScreenLessonsWithoutKind) {
  const std::string reply = Reply(
      {R"("text")", Lesson(3, 0, R"("lessonType":4,"slaveContentId":9)"), "17", Lesson(4, 0, R"("lessonType":1)")});
  CourseFileItem course;
  ASSERT_EQ(MainWindow().Build(reply, course), CourseReplyKind::Course);
  ASSERT_EQ(course.children.size(), 2u);
  // A three-screen lesson without threewinType is kept with file type 0, and the main window logs
  // it.
  EXPECT_EQ(course.children[0]->filetype, 0);
  const std::string log = LogText();
  const std::string url = kMainWindowUrl;
  EXPECT_NE(log.find(LoggedLine("Error : Refresh List Item, Get Json \"Item\" Failed.\n Index = 0, Url = " + url)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(LoggedLine("Error : Refresh List Item, Get Json \"Item\" Failed.\n Index = 2, Url = " + url)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Error : lessonType is 4. but threewinType is NULL. URL : " + url), std::string::npos) << log;

  // The list task skips the same elements without a word.
  ASSERT_EQ(ListTask().Build(reply, course), CourseReplyKind::Course);
  EXPECT_EQ(course.children.size(), 2u);
  EXPECT_EQ(LogText(), log);
}

TEST_F(CourseTreeTest, AnItemWithoutAFileIdIsLeftOutAndNeverTakesTheCoursesPlace) {
  const std::string reply =
      Reply({R"({"contentTitle":"No id","lesson":true,"lessonType":1,"parentId":0})", Lesson(0, 0, R"("lessonType":1)"),
             Folder(0, 0, R"("chapter":true)"), Lesson(5, 0, R"("lessonType":1)")});
  for (const CCourseTreeBuilder& builder : {ListTask(), MainWindow()}) {
    CourseFileItem course;
    ASSERT_EQ(builder.Build(reply, course), CourseReplyKind::Course);
    // The dropped items never replace the course's own title.
    EXPECT_EQ(course.filename, "Course T");
    ASSERT_EQ(course.children.size(), 1u);
    EXPECT_EQ(course.children[0]->fileid, 5);
  }
  const std::string log = LogText();
  for (int index : {0, 1, 2}) {
    EXPECT_NE(log.find(LoggedLine("Error : Refresh List Item, the item names no file id.\n Index = " +
                                  std::to_string(index) + ", Url = " + kMainWindowUrl)),
              std::string::npos)
        << log;
  }
}

TEST_F(CourseTreeTest, ClassCourseRepliesListTheirChildCourses) {
  const std::string reply = R"({"overviewInfo":{"courseTitle":"Class"},"childrenCourseList":{"list":[
      {"courseTitle":"Snap","snapShotId":501,"id":7},
      "bad",
      {"courseTitle":"Plain","id":102},
      {"courseTitle":"Zero snapshot","snapShotId":0,"id":103}]}})";
  CourseFileItem course;
  // The main window reports a class course as ClassCourse, while the list task refuses it.
  ASSERT_EQ(MainWindow(301).Build(reply, course), CourseReplyKind::ClassCourse);
  EXPECT_EQ(course.filename, "Class");
  EXPECT_EQ(course.courseid, 301);
  ASSERT_EQ(course.children.size(), 3u);
  const std::vector<std::tuple<int, std::string, std::string>> expected = {
      {501, "sc", "Snap"}, {102, "oc", "Plain"}, {103, "oc", "Zero snapshot"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    const CourseFileItem& child = *course.children[i];
    EXPECT_EQ(child.courseid, std::get<0>(expected[i]));
    EXPECT_EQ(child.webtype, std::get<1>(expected[i]));
    EXPECT_EQ(child.filename, std::get<2>(expected[i]));
    EXPECT_EQ(child.itemtype, 1);
    EXPECT_TRUE(child.hasChildren);
  }
  EXPECT_NE(LogText().find(LoggedLine("Error : Refresh List, PraseClassCourse Get Json \"Item\" Failed.\n Index = 1")),
            std::string::npos);
}

TEST_F(CourseTreeTest, ListTaskAsksTheDownloadStateOfEveryItem) {
  std::vector<std::pair<int, int>> asked;
  // The callback gets the node's id, 501 here, and a file id. Its result becomes the item's
  // dstate.
  auto builder = CCourseTreeBuilder::ForListTask(0, 501, [&](int courseid, int fileid) {
    asked.emplace_back(courseid, fileid);
    return fileid == 11 ? 4 : 0;
  });
  CourseFileItem course;
  ASSERT_EQ(builder.Build(Reply({Folder(1, 0, R"("chapter":true)"), Lesson(11, 1, R"("lessonType":1)"),
                                 Lesson(12, 1, R"("lessonType":9)"), Lesson(13, 1, R"("lessonType":2)")}),
                          course),
            CourseReplyKind::Course);
  // Lesson 12 has type 9 and is dropped before any question. The chapter and the two kept lessons
  // are asked in reply order.
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{501, 1}, {501, 11}, {501, 13}}));
  EXPECT_EQ(course.children[0]->children[0]->dstate, 4);
  // With 12 dropped, the chapter's second child is lesson 13, whose answer is 0.
  EXPECT_EQ(course.children[0]->children[1]->dstate, 0);
}

TEST_F(CourseTreeTest, ConversionStates) {
  EXPECT_EQ(CCourseTreeBuilder::ConversionState("todo"), 1);
  EXPECT_EQ(CCourseTreeBuilder::ConversionState("doing"), 2);
  EXPECT_EQ(CCourseTreeBuilder::ConversionState("done"), 3);
  EXPECT_EQ(CCourseTreeBuilder::ConversionState(""), 4);
  EXPECT_EQ(CCourseTreeBuilder::ConversionState("done "), 4);
}

}  // namespace
}  // namespace orin
