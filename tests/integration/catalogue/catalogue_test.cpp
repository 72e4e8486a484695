// The course catalogue and the school domain look-up against the demo school, started as a child
// process on free loopback ports: the list task and the main window's refresh fetch real course
// details, build their trees, store them; the look-up stores real school types.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "common/log.h"
#include "course/course_list_sink.h"
#include "course/course_refresh.h"
#include "course/get_course_info_task.h"
#include "course/lesson_lookup.h"
#include "course/school_domain.h"
#include "platform/message_queue_window.h"
#include "platform/prompt.h"
#include "storage/course_db.h"
#include "support/demo_school_process.h"
#include "support/http_get.h"
#include "support/scripted_prompt.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

using test::DemoSchoolProcess;
using test::HttpGet;
using test::HttpReply;
using test::ReadFile;
using test::ScriptedPrompt;
using test::TempFolders;

constexpr auto kMessageWait = std::chrono::seconds(30);
constexpr char kUser[] = "zhangsan";
constexpr char kCookie[] = "JSESSIONID=catalogue-test;";

// The demo's courses.
constexpr int kPythonCourse = 101;
constexpr int kSnapshotCourse = 501;
constexpr int kClassCourse = 301;
// The title mixes full-width punctuation with escaped double quotes, and both the message payload
// and the course node must match it byte for byte, so any change in how the reply's text is
// unescaped shows up here.
constexpr char kPythonTitle[] = "Python 入门——“零”基础 \"Hello, world\"";

// The list as the download selection window would fill it, seen from the test.
class RecordingList : public ICourseListSink {
 public:
  // A new course replaces the list's rows, as the window's list does.
  void SetCourse(std::unique_ptr<CourseFileItem> course) override {
    // The old course is released and its element pointers are dropped together, so `elements_`
    // never points into a tree that is gone; `courses_` counts how many trees were handed over,
    // which the re-run test reads.
    course_ = std::move(course);
    elements_.clear();
    ++courses_;
  }
  // Keeps a raw pointer into the tree owned by `course_`, so it is only valid until the next
  // SetCourse.
  void AddCourseElement(CourseFileItem& item) override { elements_.push_back(&item); }

  int courses_ = 0;
  std::unique_ptr<CourseFileItem> course_;
  std::vector<CourseFileItem*> elements_;
};

// Searches depth first and returns the first descendant with that id; the node passed in is never
// itself compared, and nullptr means no descendant matched.
const CourseFileItem* FindNode(const CourseFileItem& node, int fileid) {
  for (const auto& child : node.children) {
    if (child->fileid == fileid) return child.get();
    if (const CourseFileItem* found = FindNode(*child, fileid)) return found;
  }
  return nullptr;
}

// Every node below `node`, depth first, as "parent>id".
void Shape(const CourseFileItem& node, std::vector<std::string>& out) {
  // Pre-order: a chapter 1 holding section 2 yields "0>1" and then "1>2", so the resulting vector
  // pins both the parent links and the sibling order.
  for (const auto& child : node.children) {
    out.push_back(std::to_string(child->parentid) + ">" + std::to_string(child->fileid));
    Shape(*child, out);
  }
}

std::vector<std::string> Shape(const CourseFileItem& course) {
  std::vector<std::string> out;
  Shape(course, out);
  return out;
}

// Line breaks as the log file holds them.
std::string Logged(const std::string& message) {
  // Inserts a '\r' before every '\n', so "a\nb" becomes "a\r\nb"; text that already holds "\r\n"
  // would gain a second '\r'.
  std::string line;
  for (char c : message) {
    if (c == '\n') line += '\r';
    line += c;
  }
  return line;
}

class CatalogueTest : public ::testing::Test {
 protected:
  // The demo is started once for the whole suite and kept on the heap so TearDownTestSuite can
  // stop the process before deleting the folders it runs in; its data folder must exist before the
  // process starts.
  static void SetUpTestSuite() {
    demoFolders_ = new TempFolders();
    std::filesystem::create_directories(demoFolders_->root() + "demo");
    demo_ = new DemoSchoolProcess(ORIN_DEMO_SCHOOL_EXE, demoFolders_->root() + "demo/");
  }
  // Deletion runs in reverse order of creation: process first, then its folders.
  static void TearDownTestSuite() {
    delete demo_;
    demo_ = nullptr;
    delete demoFolders_;
    demoFolders_ = nullptr;
  }

  void SetUp() override {
    // An ASSERT failure in SetUp skips the test body, so no test runs against a demo that failed
    // to start.
    ASSERT_TRUE(demo_->Started()) << demo_->Error();
    // Reset clears the demo's faults and its request record, so each test's Requests() sees only
    // its own traffic.
    ASSERT_EQ(HttpGet(demo_->Url("/_demo/reset")).status, 200);
    // Writes the configuration and builds the context before the course DB scope is opened.
    UseGatewayHost("127.0.0.1");
    db_.emplace();
    CAppContext& context = GetContext();
    context.SetUserName(kUser);
    context.SetServiceCookie(kCookie);
  }
  void TearDown() override {
    // Scopes close in reverse order of creation: DB first, then context.
    db_.reset();
    context_.reset();
  }

  // Writes the configuration with every host on the demo's port; `gatewayHost` for the gateway.
  void UseGatewayHost(const std::string& gatewayHost, const std::string& webHost = "127.0.0.1") {
    // Every service points at the same demo port; only the gateway host and the download host
    // vary, so a test can make one of them unresolvable while the other still works.
    const std::string port = std::to_string(demo_->HttpPort());
    folders_.WriteIni("[gateway]\r\nhost=" + gatewayHost + "\r\nport=" + port +
                      "\r\nlogonServer=127.0.0.1\r\nlogonPort=" + port + "\r\ndownhost=" + webHost +
                      "\r\ndownport=" + port + "\r\n");
    // Carries the current user name across the rebuild; with no context yet, or an empty name,
    // kUser is used instead.
    const std::string user = context_ ? context_->context.UserName() : "";
    // Emplacing destroys the previous context before the new one reads the ini just written.
    context_.emplace();  // reads the configuration just written
    GetContext().SetUserName(user.empty() ? kUser : user);
    GetContext().SetServiceCookie(kCookie);
  }

  void AddFault(const std::string& query) {
    HttpReply reply = HttpGet(demo_->Url("/_demo/fault?" + query));
    // A failure here ends only this helper, not the calling test.
    ASSERT_EQ(reply.status, 200) << reply.body;
  }

  // The request targets the demo received (without its own "/_demo/" requests), with their cookies.
  std::vector<std::pair<std::string, std::string>> Requests() const {
    HttpReply reply = HttpGet(demo_->Url("/_demo/requests"));
    Json::Value list;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(reply.body);
    std::vector<std::pair<std::string, std::string>> out;
    // An unreadable or non-array reply yields an empty list rather than failing; a missing
    // "target" or "cookie" reads as "".
    if (!Json::parseFromStream(builder, in, &list, &errors) || !list.isArray()) return out;
    for (const Json::Value& item : list) out.emplace_back(item["target"].asString(), item["cookie"].asString());
    return out;
  }

  std::string LogText() { return ReadFile(folders_.data() + "Log/log.txt"); }

  // Runs a list task to its end; the message it posted (nullopt after the wait).
  std::optional<Message> RunListTask(int courseId, int snapshotId, RecordingList& list) {
    // The task is given this window's handle and posts its result to it; the window is created
    // here and destroyed when the helper returns.
    CMessageQueueWindow window("__OrinPlayerDownloadListWnd__");
    CGetCourseInfoTask task(window.handle(), courseId, snapshotId, list, GetCourseDB());
    EXPECT_TRUE(task.Start());
    // Waits up to kMessageWait (30 s, converted to milliseconds) for the task's first message.
    std::optional<Message> message =
        window.TakeMessage(std::chrono::duration_cast<std::chrono::milliseconds>(kMessageWait));
    // The task is joined before the queue is checked again, so a second message posted late by the
    // same run is still caught.
    EXPECT_TRUE(task.Join(true, 30000));
    // After the join nothing else may be queued: each run posts exactly one message.
    EXPECT_EQ(window.PendingCount(), 0u) << "one message per run";
    return message;
  }

  // Static so that every test in the suite, including the derived SchoolDomainTest, shares one
  // demo process.
  static TempFolders* demoFolders_;
  static DemoSchoolProcess* demo_;
  TempFolders folders_;
  // Held in optionals so SetUp, TearDown and UseGatewayHost can rebuild them in a chosen order.
  std::optional<test::ContextScope> context_;
  std::optional<test::CourseDBScope> db_;
};

TempFolders* CatalogueTest::demoFolders_ = nullptr;
DemoSchoolProcess* CatalogueTest::demo_ = nullptr;

// What each reader makes of the demo's Python course, file by file.
struct Expected {
  int id;
  int parent;
  int itemtype;
  int filetype;
  int slavefiletype;
  int slavefileid;
  int docpages;
  // The list* columns are what the list task reads; the window* columns are what RefreshCourse
  // reads for the same file.
  int listPlaysLeft;
  bool listPermission;
  // Only the list task keeps the conversion state; the window reader is checked for 0 here.
  int listConversion;
  int windowPlaysLeft;
  bool windowPermission;
};

const std::vector<Expected>& PythonCourse() {
  // Rows follow kPythonShape's order, but lookup goes by id through FindNode, so order does not
  // matter. For file 22 (conversion 1) the list task gives plays -1, permission true, state 1,
  // while the window reader gives -100 and false; only conversion state 3 keeps permission in
  // both.
  static const std::vector<Expected> expected = {
      {26, 0, 4, 1, 0, 0, 8, -1, true, 3, -1, true},         // video at the top level
      {1, 0, 2, 0, 0, 0, 0, -1, false, 0, -1, false},        // chapter
      {2, 1, 3, 0, 0, 0, 0, -1, false, 0, -1, false},        // section
      {11, 2, 4, 1, 0, 0, 20, -1, true, 3, -1, true},        // lessonType 1
      {12, 2, 4, 3, 0, 0, 8, 5, true, 3, 5, true},           // lessonType 3, plays left
      {4, 2, 3, 0, 0, 0, 0, -1, false, 0, -1, false},        // section at the third level, kept empty
      {13, 1, 4, 0, 0, 0, 1, -1, true, 3, -1, true},         // lessonType 2, "swf": Flash courseware
      {14, 1, 4, 2, 0, 0, 3, -1, true, 3, -1, true},         // lessonType 2, document
      {3, 0, 2, 0, 0, 0, 0, -1, false, 0, -1, false},        // chapter
      {15, 3, 4, 1, 2, 16, 3, -1, true, 3, -1, true},        // three-screen document: slave length
      {17, 3, 4, 1, 1, 18, 20, -1, true, 3, -1, true},       // double video
      {19, 3, 4, 0, 0, 0, 8, -1, true, 3, -1, true},         // three-screen without threewinType
      {21, 3, 4, 1, 0, 0, 20, -100, false, 3, -100, false},  // no permission
      {22, 3, 4, 1, 0, 0, 8, -1, true, 1, -100, false},      // waiting for conversion
      {23, 3, 4, 1, 0, 0, 8, -1, true, 2, -100, false},      // converting
      {24, 3, 4, 1, 0, 0, 8, -1, true, 4, -100, false},      // conversion failed
  };
  return expected;
}

// Sixteen nodes; ids 20 and 25 are absent from the tree.
const std::vector<std::string> kPythonShape = {"0>26", "0>1",  "1>2",  "2>11", "2>12", "2>4",  "1>13", "1>14",
                                               "0>3",  "3>15", "3>17", "3>19", "3>21", "3>22", "3>23", "3>24"};

void ExpectPythonCourse(const CourseFileItem& course, bool listTask) {
  EXPECT_EQ(course.itemtype, 1);
  EXPECT_EQ(course.courseid, kPythonCourse);
  EXPECT_EQ(course.webtype, "oc");
  EXPECT_EQ(course.filename, kPythonTitle);
  EXPECT_EQ(Shape(course), kPythonShape) << "lesson 25 (three levels down) and lesson 20 (lessonType 5) are dropped";
  for (const Expected& e : PythonCourse()) {
    SCOPED_TRACE("file " + std::to_string(e.id));
    const CourseFileItem* node = FindNode(course, e.id);
    // An ASSERT failure returns from ExpectPythonCourse itself, so the files after a missing node
    // go unchecked.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->courseid, kPythonCourse);
    EXPECT_EQ(node->webtype, "oc");
    EXPECT_EQ(node->parentid, e.parent);
    EXPECT_EQ(node->itemtype, e.itemtype);
    EXPECT_EQ(node->filetype, e.filetype);
    EXPECT_EQ(node->slavefiletype, e.slavefiletype);
    EXPECT_EQ(node->slavefileid, e.slavefileid);
    EXPECT_EQ(node->docpages, e.docpages);
    // listTask picks the column set; the ids, types and page counts are the same for both readers.
    EXPECT_EQ(node->playtimeleft, listTask ? e.listPlaysLeft : e.windowPlaysLeft);
    EXPECT_EQ(node->hasPermission, listTask ? e.listPermission : e.windowPermission);
    EXPECT_EQ(node->convertState, listTask ? e.listConversion : 0);
    EXPECT_FALSE(node->filename.empty());
  }
}

TEST_F(CatalogueTest, ListTaskFillsTheListWithTheCourseTree) {
  // A download row of the user gives its file's state.
  DownloadRecord row;
  // A stored download row for file 11 with dstate 4 must come through on that node, while file 12,
  // which has no row, stays at 0.
  row.username = kUser;
  row.courseid = kPythonCourse;
  row.fileid = 11;
  row.dstate = 4;
  row.filepath = "/cache/11.flv";
  ASSERT_TRUE(GetCourseDB().SaveDownload(row));

  RecordingList list;
  std::optional<Message> message = RunListTask(kPythonCourse, 0, list);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->id, UM_COURSE_INFO_READY);
  // Pins the numeric value of the message id as well as its name.
  EXPECT_EQ(message->id, 2053u);
  EXPECT_EQ(message->wParam, 0);
  EXPECT_EQ(message->lParam, 0);
  // The title travels in the message payload; the test requires a TextPayload to be present.
  auto* title = PayloadAs<TextPayload>(*message);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text, kPythonTitle);

  ASSERT_NE(list.course_, nullptr);
  ExpectPythonCourse(*list.course_, true);
  EXPECT_EQ(FindNode(*list.course_, 11)->dstate, 4);
  EXPECT_EQ(FindNode(*list.course_, 12)->dstate, 0);
  // The Python course has three top-level children (26, 1 and 3), and the list gets the very same
  // node pointers in that order.
  ASSERT_EQ(list.elements_.size(), 3u) << "one element per top-level child";
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(list.elements_[i], list.course_->children[i].get());

  const auto requests = Requests();
  // Exactly one detail request, carrying snapshotId=0 and the user's cookie as set in SetUp.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].first,
            "/course.do?action=getCourseDetail&courseId=101&snapshotId=0&refresh=true&showSection=true");
  EXPECT_EQ(requests[0].second, kCookie);
}

TEST_F(CatalogueTest, ListTaskReadsASnapshotCourseWithEscapedText) {
  // The demo is switched to reply with unicode escapes; the expected title and file names are the
  // decoded text.
  ASSERT_EQ(HttpGet(demo_->Url("/_demo/json?unicodeEscapes=on")).status, 200);
  RecordingList list;
  // Course id 0 with a snapshot id asks for the snapshot course, which the tree tags "sc" instead
  // of "oc".
  std::optional<Message> message = RunListTask(0, kSnapshotCourse, list);
  ASSERT_TRUE(message.has_value());
  ASSERT_EQ(message->id, UM_COURSE_INFO_READY);
  EXPECT_EQ(PayloadAs<TextPayload>(*message)->text, "算法（2024 春季快照）Algorithms, spring snapshot");
  ASSERT_NE(list.course_, nullptr);
  const CourseFileItem& course = *list.course_;
  EXPECT_EQ(course.webtype, "sc");
  EXPECT_EQ(course.courseid, kSnapshotCourse);
  EXPECT_EQ(Shape(course), (std::vector<std::string>{"0>50", "50>51", "50>52"}));
  for (int id : {50, 51, 52}) {
    EXPECT_EQ(FindNode(course, id)->courseid, kSnapshotCourse);
    EXPECT_EQ(FindNode(course, id)->webtype, "sc");
  }
  EXPECT_EQ(FindNode(course, 51)->filename, "快速排序 Quicksort");
  EXPECT_EQ(Requests().at(0).first,
            "/course.do?action=getCourseDetail&courseId=0&snapshotId=501&refresh=true&showSection=true");
}

TEST_F(CatalogueTest, ListTaskReportsFailuresWithoutTouchingTheList) {
  struct Case {
    const char* name;
    std::string fault;  // a demo fault switch, or "" for none
    int courseId;
  };
  // Course 301 is a class course: the list task reports it as a failure, while RefreshCourse
  // follows it to its first child course.
  const std::vector<Case> cases = {
      {"unknown course (success false)", "", 999},
      {"class course", "", kClassCourse},
      {"status 500", "mode=status&code=500&match=getCourseDetail", kPythonCourse},
      {"not JSON", "mode=status&code=200&match=getCourseDetail", kPythonCourse},
      {"refused", "mode=refuse&match=getCourseDetail", kPythonCourse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset per case, so one case's fault and request record never carry over into the next.
    ASSERT_EQ(HttpGet(demo_->Url("/_demo/reset")).status, 200);
    if (!c.fault.empty()) AddFault(c.fault);
    RecordingList list;
    std::optional<Message> message = RunListTask(c.courseId, 0, list);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->id, UM_COURSE_INFO_FAILED);
    EXPECT_EQ(message->id, 2052u);
    // A failure message carries no payload, and the list sink is never called.
    EXPECT_EQ(message->payload, nullptr);
    EXPECT_EQ(list.course_, nullptr);
    EXPECT_TRUE(list.elements_.empty());
  }
  // None of these five cases writes a "Refresh List Item" line, unlike the unresolvable host in
  // the next test.
  EXPECT_EQ(LogText().find("Refresh List Item"), std::string::npos) << "these failures are silent";
}

TEST_F(CatalogueTest, ListTaskLogsARequestThatNeverGotThrough) {
  // A name under ".invalid" never resolves, so the request fails before reaching the demo.
  UseGatewayHost("no-such-school.invalid");
  RecordingList list;
  std::optional<Message> message = RunListTask(kPythonCourse, 0, list);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->id, UM_COURSE_INFO_FAILED);
  const std::string url = "http://no-such-school.invalid:" + std::to_string(demo_->HttpPort()) +
                          "/course.do?action=getCourseDetail&courseId=101&snapshotId=0&refresh=true&showSection=true";
  const std::string log = LogText();
  EXPECT_NE(log.find("Error : Refresh List Item Faild, Error Msg is : "), std::string::npos) << log;
  EXPECT_NE(log.find("11004"), std::string::npos) << log;
  // The URL line is compared after Logged turns its line breaks into "\r\n", as the log file
  // stores them.
  EXPECT_NE(log.find(Logged("\n\tUrl = " + url + "\n")), std::string::npos) << log;
}

TEST_F(CatalogueTest, StoppedListTaskTellsNothingAndLeavesTheListAlone) {
  // The slow reply keeps the run busy for 1.5 s, long enough for Stop to arrive while the request
  // is still under way.
  AddFault("mode=slow&ms=1500&match=getCourseDetail");
  CMessageQueueWindow window("__OrinPlayerDownloadListWnd__");
  RecordingList list;
  {
    CGetCourseInfoTask task(window.handle(), kPythonCourse, 0, list, GetCourseDB());
    ASSERT_TRUE(task.Start());
    task.Stop();
  }  // the destructor waits for the run to end
  // The 200 ms wait only has to show that nothing was posted, since the run had already ended when
  // the destructor returned.
  EXPECT_FALSE(window.TakeMessage(std::chrono::milliseconds(200)).has_value());
  EXPECT_EQ(list.course_, nullptr);
  EXPECT_TRUE(list.elements_.empty());
}

TEST_F(CatalogueTest, ListTaskRunsAgainWhenStartedAgain) {
  CMessageQueueWindow window("__OrinPlayerDownloadListWnd__");
  RecordingList list;
  // One task object is started twice with the snapshot course.
  CGetCourseInfoTask task(window.handle(), 0, kSnapshotCourse, list, GetCourseDB());
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(task.Start());
    std::optional<Message> message = window.TakeMessage(std::chrono::milliseconds(30000));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->id, UM_COURSE_INFO_READY);
    ASSERT_TRUE(task.Join(true, 30000));
  }
  EXPECT_EQ(list.courses_, 2) << "each run hands over a new course";
  // The snapshot course has one top-level child (50); a single element after two runs shows the
  // second SetCourse cleared the first run's rows.
  ASSERT_EQ(list.elements_.size(), 1u);
  EXPECT_EQ(list.elements_[0], list.course_->children[0].get());
  EXPECT_EQ(Requests().size(), 2u);
}

TEST_F(CatalogueTest, MainWindowRefreshBuildsTheTreeWithItsPermissionRules) {
  CourseFileItem course;
  // The second argument is false for a normal course id; the snapshot tests pass true.
  ASSERT_TRUE(RefreshCourse(kPythonCourse, false, &course));
  ExpectPythonCourse(course, false);
  EXPECT_EQ(Requests().at(0).first,
            "/course.do?action=getCourseDetail&courseId=101&snapshotId=0&refresh=true&showSection=true");
  EXPECT_EQ(Requests().at(0).second, kCookie);
  const std::string log = LogText();
  // Matched only up to "courseId=101", so the rest of the query may vary; the line comes from file
  // 19, a three-screen lesson without threewinType.
  EXPECT_NE(log.find("Error : lessonType is 4. but threewinType is NULL. URL : http://127.0.0.1:" +
                     std::to_string(demo_->HttpPort()) + "/course.do?action=getCourseDetail&courseId=101"),
            std::string::npos)
      << log;

  // The lesson look-up finds files in the fetched tree.
  EXPECT_EQ(FindLesson(course, kPythonCourse, 0), FindNode(course, 26));
  // File id 0 gives file 26, the first top-level child; id 25 is dropped from the tree, and a
  // different course id finds nothing even for an existing file.
  EXPECT_EQ(FindLesson(course, kPythonCourse, 12), FindNode(course, 12));
  EXPECT_EQ(FindLesson(course, kPythonCourse, 25), nullptr);
  EXPECT_EQ(FindLesson(course, kSnapshotCourse, 12), nullptr);
}

TEST_F(CatalogueTest, MainWindowRefreshOfASnapshotCourse) {
  CourseFileItem course;
  ASSERT_TRUE(RefreshCourse(kSnapshotCourse, true, &course));
  EXPECT_EQ(course.webtype, "sc");
  EXPECT_EQ(course.courseid, kSnapshotCourse);
  EXPECT_EQ(Shape(course), (std::vector<std::string>{"0>50", "50>51", "50>52"}));
  // File 52 is looked up under the snapshot course's id, and its node keeps the "sc" tag.
  EXPECT_EQ(FindLesson(course, kSnapshotCourse, 52)->filetype, 2);
  EXPECT_EQ(FindLesson(course, kSnapshotCourse, 52)->webtype, "sc");
  EXPECT_EQ(Requests().at(0).first,
            "/course.do?action=getCourseDetail&courseId=0&snapshotId=501&refresh=true&showSection=true");
}

TEST_F(CatalogueTest, ClassCourseIsReplacedByItsFirstChildCourse) {
  CourseFileItem course;
  ASSERT_TRUE(RefreshCourse(kClassCourse, false, &course));
  // The class course's id, tag and title are all replaced by those of snapshot 501.
  EXPECT_EQ(course.courseid, kSnapshotCourse);
  EXPECT_EQ(course.webtype, "sc");
  EXPECT_EQ(course.filename, "算法（2024 春季快照）Algorithms, spring snapshot");
  EXPECT_EQ(Shape(course), (std::vector<std::string>{"0>50", "50>51", "50>52"}));
  const auto requests = Requests();
  // Two requests: one for the class course, then one for the child course.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].first,
            "/course.do?action=getCourseDetail&courseId=301&snapshotId=0&refresh=true&showSection=true");
  EXPECT_EQ(requests[1].first,
            "/course.do?action=getCourseDetail&courseId=0&snapshotId=501&refresh=true&showSection=true");
}

TEST_F(CatalogueTest, MainWindowRefreshFailuresAreLoggedAndLeaveTheNode) {
  const std::string port = std::to_string(demo_->HttpPort());
  const std::string url101 =
      "http://127.0.0.1:" + port +
      "/course.do?action=getCourseDetail&courseId=101&snapshotId=0&refresh=true&showSection=true";
  struct Case {
    const char* name;
    std::string fault;
    int id;
    bool snapshot;
    std::string line;
  };
  // Each line holds "\n", which Logged turns into the log's "\r\n". With id 0 and the snapshot
  // flag set, the request carries courseId=0&snapshotId=0, and the demo answers it like an unknown
  // course.
  const std::vector<Case> cases = {
      {"status 500", "mode=status&code=500&match=getCourseDetail", kPythonCourse, false,
       "Error : Request for List Item. HTTP Code = 500, Request Log is : "},
      {"not JSON", "mode=status&code=200&match=getCourseDetail", kPythonCourse, false,
       "Error : Refresh List Item, Parse Json Failed.\n Url = " + url101 + "\n"},
      {"unknown course", "", 999, false,
       "Error : Refresh List Item, Get Json \"result\" Failed.\n Url = http://127.0.0.1:" + port +
           "/course.do?action=getCourseDetail&courseId=999&snapshotId=0&refresh=true&showSection=true\n"},
      {"id 0 asks for snapshot 0 of course 0", "", 0, true,
       "Error : Refresh List Item, Get Json \"result\" Failed.\n Url = http://127.0.0.1:" + port +
           "/course.do?action=getCourseDetail&courseId=0&snapshotId=0&refresh=true&showSection=true\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(HttpGet(demo_->Url("/_demo/reset")).status, 200);
    if (!c.fault.empty()) AddFault(c.fault);
    CourseFileItem course;
    // A sentinel name shows that a failed refresh leaves the node as it was.
    course.filename = "untouched";
    EXPECT_FALSE(RefreshCourse(c.id, c.snapshot, &course));
    EXPECT_EQ(course.filename, "untouched");
    EXPECT_TRUE(course.children.empty());
    const std::string log = LogText();
    EXPECT_NE(log.find(Logged(c.line)), std::string::npos) << log;
  }
  // A null node is refused with false before any request is made.
  EXPECT_FALSE(RefreshCourse(kPythonCourse, false, nullptr)) << "no node to fill";
}

TEST_F(CatalogueTest, MainWindowRefreshWarnsWhenTheHostDoesNotResolve) {
  UseGatewayHost("no-such-school.invalid");
  // The scripted prompt records every message box the refresh would show.
  ScriptedPrompt prompt;
  CourseFileItem course;
  EXPECT_FALSE(RefreshCourse(kPythonCourse, false, &course));
  const auto calls = prompt.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].owner, kNoWindow);
  EXPECT_NE(calls[0].text.find("11004"), std::string::npos) << calls[0].text;
  // The caption comes from the context's text table, with the given default.
  EXPECT_EQ(calls[0].caption, GetContext().TextOr(124, "Orin播放器"));
  EXPECT_FALSE(calls[0].caption.empty());
  EXPECT_EQ(calls[0].style, 48u);
  const std::string log = LogText();
  // The prompt text is also written to the log after the fixed prefix.
  EXPECT_NE(log.find("Error : Refresh List Item Faild, Error Msg is : " + calls[0].text), std::string::npos) << log;

  // A refused connection is no reason for the box: only the log line.
  ASSERT_EQ(HttpGet(demo_->Url("/_demo/reset")).status, 200);
  // Port 1 on loopback is used for the refused connection; this ini has only the gateway section.
  folders_.WriteIni("[gateway]\r\nhost=127.0.0.1\r\nport=1\r\n");
  // The context is rebuilt directly, not through UseGatewayHost, so the user name and cookie are
  // not set again here.
  context_.emplace();
  EXPECT_FALSE(RefreshCourse(kPythonCourse, false, &course));
  // Still one call: the refused connection adds no prompt.
  EXPECT_EQ(prompt.calls().size(), 1u);
}

TEST_F(CatalogueTest, FetchedTreeIsStoredAndReadBack) {
  CourseFileItem course;
  ASSERT_TRUE(RefreshCourse(kPythonCourse, false, &course));
  CCourseDB& db = GetCourseDB();
  ASSERT_TRUE(db.SaveCourseware(course, kUser));

  CourseFileItem stored;
  ASSERT_TRUE(db.GetCourseInfo(kUser, kPythonCourse, stored));
  EXPECT_EQ(stored.filename, kPythonTitle);
  EXPECT_EQ(stored.webtype, "oc");
  EXPECT_EQ(Shape(stored), kPythonShape);
  for (const Expected& e : PythonCourse()) {
    SCOPED_TRACE("file " + std::to_string(e.id));
    const CourseFileItem* fetched = FindNode(course, e.id);
    const CourseFileItem* read = FindNode(stored, e.id);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->filename, fetched->filename);
    EXPECT_EQ(read->itemtype, e.itemtype);
    EXPECT_EQ(read->filetype, e.filetype);
    EXPECT_EQ(read->slavefileid, e.slavefileid);
    EXPECT_EQ(read->slavefiletype, e.slavefiletype);
    EXPECT_EQ(read->docpages, e.docpages);
    // The stored tree keeps the plays-left values of the window reader, since the tree was fetched
    // by RefreshCourse.
    EXPECT_EQ(read->playtimeleft, e.windowPlaysLeft);
  }

  // A second fetch stored again replaces the tree rather than adding to it.
  CourseFileItem snapshot;
  ASSERT_TRUE(RefreshCourse(kSnapshotCourse, true, &snapshot));
  // Storing another course in between and then the Python course again checks that the stores stay
  // per course and that a second save does not double the Python tree.
  ASSERT_TRUE(db.SaveCourseware(snapshot, kUser));
  ASSERT_TRUE(db.SaveCourseware(course, kUser));
  CourseFileItem again;
  ASSERT_TRUE(db.GetCourseInfo(kUser, kPythonCourse, again));
  EXPECT_EQ(Shape(again), kPythonShape);
  CourseFileItem storedSnapshot;
  ASSERT_TRUE(db.GetCourseInfo(kUser, kSnapshotCourse, storedSnapshot));
  EXPECT_EQ(storedSnapshot.webtype, "sc");
  EXPECT_EQ(Shape(storedSnapshot), (std::vector<std::string>{"0>50", "50>51", "50>52"}));
}

class SchoolDomainTest : public CatalogueTest {
 protected:
  // Yields a default record when none is stored; that absence is reported as a test failure.
  SchoolTypeRecord Stored(const std::string& user) {
    SchoolTypeRecord record;
    EXPECT_TRUE(GetCourseDB().GetSchoolType(user, record)) << user;
    return record;
  }
};

TEST_F(SchoolDomainTest, StoresTheSchoolOfEachUser) {
  const std::string port = std::to_string(demo_->HttpPort());
  struct Case {
    std::string user;
    bool isFree;
    int orgID;
    std::string orgName;
    std::string url;
  };
  // The third user name is non-ASCII and must reach the demo and the DB intact; the wangwu case is
  // the only one with a school URL on "localhost".
  const std::vector<Case> cases = {
      {"zhangsan", true, 0, "", "http://127.0.0.1:" + port + "/"},  // the reply names an organisation: passed over
      {"wangwu", false, 77, "明德学校 Mingde Academy", "http://localhost:" + port + "/"},
      {"学员甲", true, 0, "", "http://127.0.0.1:" + port + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    GetContext().SetUserName(c.user);
    ASSERT_TRUE(LookUpSchoolDomain());
    SchoolTypeRecord record = Stored(c.user);
    EXPECT_EQ(record.isFree, c.isFree);
    EXPECT_EQ(record.orgID, c.orgID);
    EXPECT_EQ(record.orgName, c.orgName);
    EXPECT_EQ(record.url, c.url);
  }
  const auto requests = Requests();
  // One look-up per user, with the user name in the query and the cookie from SetUp.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].first, "/openApi/getDomainByUser?userName=zhangsan");
  EXPECT_EQ(requests[0].second, kCookie);
}

TEST_F(SchoolDomainTest, FailedLookUpKeepsThePreviousSchoolType) {
  GetContext().SetUserName("wangwu");
  // Stores wangwu's school first, so each later failure can be checked against a known record.
  ASSERT_TRUE(LookUpSchoolDomain());
  struct Case {
    const char* name;
    std::string fault;
    std::string user;
  };
  const std::vector<Case> cases = {
      {"refused", "mode=refuse&match=getDomainByUser", "wangwu"},
      {"status 500", "mode=status&code=500&match=getDomainByUser", "wangwu"},
      {"not JSON", "mode=status&code=200&match=getDomainByUser", "wangwu"},
      {"unknown user", "", "nobody-here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(HttpGet(demo_->Url("/_demo/reset")).status, 200);
    if (!c.fault.empty()) AddFault(c.fault);
    GetContext().SetUserName(c.user);
    // Each failing case returns false and must not overwrite what was stored before.
    EXPECT_FALSE(LookUpSchoolDomain());
  }
  SchoolTypeRecord record = Stored("wangwu");
  EXPECT_FALSE(record.isFree);
  EXPECT_EQ(record.orgID, 77);
  SchoolTypeRecord none;
  // A user never looked up successfully gets no record at all.
  EXPECT_FALSE(GetCourseDB().GetSchoolType("nobody-here", none));
}

TEST_F(SchoolDomainTest, UnresolvableHostEndsAfterABoundedNumberOfAttempts) {
  GetContext().SetUserName("wangwu");
  ASSERT_TRUE(LookUpSchoolDomain());
  // The gateway stays reachable and only the download host fails to resolve, so the look-up fails
  // on that host alone.
  UseGatewayHost("127.0.0.1", "no-such-school.invalid");
  GetContext().SetUserName("wangwu");
  EXPECT_FALSE(LookUpSchoolDomain());
  EXPECT_EQ(Stored("wangwu").orgID, 77);
  // The look-up writes no log line that names its endpoint.
  EXPECT_EQ(LogText().find("getDomainByUser"), std::string::npos) << "the caller reports the failure";
}

TEST_F(SchoolDomainTest, NobodySignedInAsksNothing) {
  GetContext().SetUserName("");
  EXPECT_FALSE(LookUpSchoolDomain());
  // With no user name set, no request reaches the demo at all.
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace orin
