// The main window's refresh and the list task against a scripted loopback peer, for replies the
// demo school does not give: an empty body, class courses nested in a circle.
#include "course/course_refresh.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/app_context.h"
#include "common/log.h"
#include "course/course_list_sink.h"
#include "course/get_course_info_task.h"
#include "platform/message_queue_window.h"
#include "storage/course_db.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"
#include "unit/net/scripted_server.h"

namespace orin {
namespace {

using test::ReadFile;
using test::ScriptedServer;
using test::ServerScript;
using test::TempFolders;

// Content-Length matches the body's byte count, so an empty body gives "Content-Length: 0".
std::string HttpReply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Fresh folders and log; the context is made once the test names its gateway.
class CourseRefreshTest : public ::testing::Test {
 protected:
  void UseGateway(unsigned short port) {
    // The ini naming the gateway is written before the context is made, so the context reads this
    // port.
    folders_.WriteIni("[gateway]\r\nhost=127.0.0.1\r\nport=" + std::to_string(port) + "\r\n");
    context_.emplace();
    GetContext().SetUserName("zhangsan");
  }

  CCourseDB& CourseDB() {
    // The database is opened only for tests that ask for it.
    if (!db_) db_.emplace();
    return db_->db;
  }

  std::string LogText() { return ReadFile(folders_.data() + "Log/log.txt"); }

  TempFolders folders_;
  std::optional<test::ContextScope> context_;
  std::optional<test::CourseDBScope> db_;
};

TEST_F(CourseRefreshTest, EmptyBodyFailsTheRefreshWithItsLogLine) {
  ScriptedServer server(ServerScript{{HttpReply("")}});
  UseGateway(server.Port());
  CourseFileItem course;
  EXPECT_FALSE(RefreshCourse(5, false, &course));
  const std::string log = LogText();
  EXPECT_NE(log.find("Error : Refresh List Item, but Http Body is NULL, Error Msg is : . Request Log is : "),
            std::string::npos)
      << log;
  // The "\n" before "Url" in the message is logged as CR LF. The URL carries courseId=5 and
  // snapshotId=0 because the flag passed is false.
  EXPECT_NE(
      log.find("\r\n Url = " +
               server.Url("/course.do?action=getCourseDetail&courseId=5&snapshotId=0&refresh=true&showSection=true")),
      std::string::npos)
      << log;
}

class NoList : public ICourseListSink {
 public:
  void SetCourse(std::unique_ptr<CourseFileItem>) override { ++calls; }
  void AddCourseElement(CourseFileItem&) override { ++calls; }
  // Any call into the list counts, so zero proves the failed task gave the list nothing.
  int calls = 0;
};

TEST_F(CourseRefreshTest, EmptyBodyFailsTheListTask) {
  ScriptedServer server(ServerScript{{HttpReply("")}});
  UseGateway(server.Port());
  CMessageQueueWindow window("__OrinPlayerDownloadListWnd__");
  NoList list;
  CGetCourseInfoTask task(window.handle(), 5, 0, list, CourseDB());
  ASSERT_TRUE(task.Start());
  // The task reports to the window by message; the test waits up to 30 s for it.
  std::optional<Message> message = window.TakeMessage(std::chrono::milliseconds(30000));
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->id, UM_COURSE_INFO_FAILED);
  EXPECT_EQ(list.calls, 0);
}

// A class course whose first child course is the class course itself.
TEST_F(CourseRefreshTest, ClassCoursesInACircleEndAfterABoundedNumberOfLevels) {
  const std::string circle =
      R"({"overviewInfo":{"courseTitle":"Circle"},"childrenCourseList":{"list":[{"courseTitle":"Circle","id":7}]}})";
  // Every request gets the same reply, which names course 7 as its own child, so only the
  // refresh's level limit ends the requests.
  ScriptedServer server(ServerScript{{HttpReply(circle)}}, CCourseRefresh::kMaxClassCourseLevels + 2);
  UseGateway(server.Port());
  CourseFileItem course;
  course.filename = "untouched";
  EXPECT_FALSE(RefreshCourse(7, false, &course));
  // Failing leaves the caller's item as it was.
  EXPECT_EQ(course.filename, "untouched");
  // Exactly kMaxClassCourseLevels requests are made before the refresh gives up.
  EXPECT_EQ(server.Requests().size(), static_cast<size_t>(CCourseRefresh::kMaxClassCourseLevels));
  EXPECT_NE(LogText().find("Error : Refresh List Item, class courses nested too deep."), std::string::npos);
}

TEST_F(CourseRefreshTest, ClassCourseWithoutChildCourseFails) {
  const std::string empty = R"({"overviewInfo":{"courseTitle":"Empty"},"childrenCourseList":{"list":[]}})";
  ScriptedServer server(ServerScript{{HttpReply(empty)}});
  UseGateway(server.Port());
  CourseFileItem course;
  EXPECT_FALSE(RefreshCourse(7, false, &course));
  EXPECT_TRUE(course.filename.empty());
  // A class course with an empty child list fails after its first request, without asking for
  // more.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(CourseRefreshTest, AddressesOfBothReaders) {
  // With the flag false, the id goes in courseId and snapshotId is 0; with true, courseId is 0 and
  // the id goes in snapshotId.
  EXPECT_EQ(CCourseRefresh::DetailUrl("h", 9, false),
            "http://h/course.do?action=getCourseDetail&courseId=9&snapshotId=0&refresh=true&showSection=true");
  EXPECT_EQ(CCourseRefresh::DetailUrl("h:81", 9, true),
            "http://h:81/course.do?action=getCourseDetail&courseId=0&snapshotId=9&refresh=true&showSection=true");
  EXPECT_EQ(CGetCourseInfoTask::DetailUrl("h", 3, 4),
            "http://h/course.do?action=getCourseDetail&courseId=3&snapshotId=4&refresh=true&showSection=true");
}

}  // namespace
}  // namespace orin
