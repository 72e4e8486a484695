/*
 * Runs the download-list refresh task against a real course database in temporary folders and a
 * window that queues messages. The tests check which page of courses the task hands to the sink
 * and the total it posts. RecordingSink notes how many messages the window already holds at each
 * fill, which shows that the list is filled before the ready message is posted. The fixture stores
 * courses for users, runs one task to its end and takes the single message it posted.
 */
#include "net/refresh_download_wnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "common/log.h"
#include "net/download_list_sink.h"
#include "platform/message_queue_window.h"
#include "storage/course_db.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

using namespace std::chrono_literals;

// Keeps the pages it is given and notes whether the ready message was already queued then.
class RecordingSink : public IDownloadListSink {
 public:
  explicit RecordingSink(const CMessageQueueWindow& window) : window_(window) {}

  // Records the page and the window's queue length at the moment of the fill, then keeps the
  // courses by moving them in.
  void ShowDownloadPage(int page, CourseFileItems courses) override {
    std::lock_guard<std::mutex> hold(lock_);
    pages.push_back(page);
    messagesQueuedAtFill.push_back(window_.PendingCount());
    lastCourses = std::move(courses);
  }

  std::mutex lock_;
  std::vector<int> pages;
  std::vector<size_t> messagesQueuedAtFill;
  CourseFileItems lastCourses;

 private:
  const CMessageQueueWindow& window_;
};

class RefreshDownloadWnd : public ::testing::Test {
 protected:
  // The context scope must exist before the user name is set and the database is opened. The
  // database lives under the temporary data folder.
  void SetUp() override {
    context_.emplace();
    GetContext().SetUserName("alice");
    db_ = std::make_unique<CCourseDB>(folders_.data() + "DB/orinplayer_v21.db");
    ASSERT_TRUE(db_->IsOpen());
  }
  // Closes the database before the context scope ends, undoing SetUp in reverse order.
  void TearDown() override {
    db_.reset();
    context_.reset();
  }

  // Course `courseid` with one downloaded lesson (file id courseid * 10) for `user`, changed
  // `minutesAgo` minutes before a fixed moment.
  void StoreDownloadedCourse(const std::string& user, int courseid, int minutesAgo) {
    CourseFileItem course;
    course.courseid = courseid;
    course.filename = "Course " + std::to_string(courseid);
    course.itemtype = 1;
    course.webtype = "oc";
    auto lesson = std::make_unique<CourseFileItem>();
    lesson->courseid = courseid;
    lesson->fileid = courseid * 10;
    lesson->filename = "Lesson";
    lesson->itemtype = 4;
    lesson->filetype = 1;
    lesson->webtype = "oc";
    course.AddChild(std::move(lesson));
    ASSERT_TRUE(db_->SaveCourseware(course, user));
    DownloadRecord download;
    download.username = user;
    download.courseid = courseid;
    download.fileid = courseid * 10;
    download.dstate = 4;
    download.progress = 100;
    char when[32];
    // A larger minutesAgo gives an earlier time on the same day: 84 gives 23 - 1 = 22 and 59 - 24
    // = 35, so "22:35:00". minutesAgo must stay within 0 to 1439 for the hour and minute to stay
    // in range.
    std::snprintf(when, sizeof when, "2024-05-01 %02d:%02d:00", 23 - minutesAgo / 60, 59 - minutesAgo % 60);
    download.downtime = when;
    ASSERT_TRUE(db_->SaveDownload(download));
  }

  // Runs one task to its end and takes the message it posted. When none arrives it returns an
  // empty Message, so the caller's checks fail instead of reading from an empty optional.
  Message RefreshAndWait(int page) {
    CRefreshDownloadWnd task(window_.handle(), sink_, page, *db_);
    EXPECT_TRUE(task.Start());
    EXPECT_TRUE(task.Join(true, 10000));
    std::optional<Message> ready = window_.TakeMessage(1s);
    EXPECT_TRUE(ready.has_value());
    return ready ? std::move(*ready) : Message();
  }

  test::TempFolders folders_;
  std::optional<test::ContextScope> context_;
  std::unique_ptr<CCourseDB> db_;
  CMessageQueueWindow window_{"__op3MainWnd__"};
  // Declared after window_ because the sink holds a reference to it, and members are built in
  // declaration order.
  RecordingSink sink_{window_};
};

TEST_F(RefreshDownloadWnd, FillsThePageOfTheSignedInUserThenPostsTheTotal) {
  // Course n is stored 100 - n minutes back, so course 16 is the newest. The other user's course
  // is newer than all of them and must not be counted.
  for (int course = 1; course <= 16; ++course) StoreDownloadedCourse("alice", course, 100 - course);
  StoreDownloadedCourse("bob", 99, 0);

  struct Case {
    int page;
    size_t courses;
    int newest;
  } cases[] = {{1, 15, 16}, {2, 1, 1}, {3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Message ready = RefreshAndWait(c.page);
    EXPECT_EQ(ready.id, UM_DOWNLOAD_LIST_READY);
    EXPECT_EQ(ready.wParam, 16) << "every downloaded course of alice, on any page";
    EXPECT_EQ(ready.lParam, 0);
    ASSERT_EQ(sink_.pages.back(), c.page);
    EXPECT_EQ(sink_.messagesQueuedAtFill.back(), 0u) << "the list is filled before the window hears of it";
    ASSERT_EQ(sink_.lastCourses.size(), c.courses);
    if (c.courses == 0) continue;
    const CourseFileItem& first = *sink_.lastCourses.front();
    EXPECT_EQ(first.courseid, c.newest);
    EXPECT_EQ(first.itemtype, 1);
    ASSERT_EQ(first.children.size(), 1u);
    EXPECT_EQ(first.children[0]->fileid, c.newest * 10);
  }
  // Each refresh posted exactly one message, and each message was taken.
  EXPECT_EQ(window_.PendingCount(), 0u);
}

TEST_F(RefreshDownloadWnd, AStoppedRefreshNeitherFillsNorPosts) {
  StoreDownloadedCourse("alice", 1, 5);
  CRefreshDownloadWnd task(window_.handle(), sink_, 1, *db_);
  task.Stop();  // replaced before it ran
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(task.Join(true, 10000));
  EXPECT_TRUE(sink_.pages.empty());
  // Waits briefly to show that no message arrives at all.
  EXPECT_FALSE(window_.TakeMessage(100ms).has_value());
}

TEST_F(RefreshDownloadWnd, NoDownloadsGiveAnEmptyPageAndTotalZero) {
  Message ready = RefreshAndWait(1);
  EXPECT_EQ(ready.wParam, 0);
  ASSERT_EQ(sink_.pages.size(), 1u);
  EXPECT_TRUE(sink_.lastCourses.empty());
}

}  // namespace
}  // namespace orin
