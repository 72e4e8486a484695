// The operations of the course database on real files.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/conversions.h"
#include "course_db_fixture.h"
#include "raw_db.h"

namespace orin {
namespace {

using test::CourseDbTest;
using test::MakeCourse;
using test::RawDb;

// Tests the course database against real database files: users and the remembered account, course
// trees, downloads and the paged download list, learning progress, school types and download
// options. Each test writes through db(), then reads back through db(), through RawDb opened on
// DbPath(), or through the shared context from GetContext(). RawDb also inserts rows and installs
// triggers that abort chosen writes, so failure paths can be forced and their log lines checked in
// LogText(). Download() and CourseIds() build and compare the records the tests use.
DownloadRecord Download(const std::string& user, int courseid, int fileid, int dstate,
                        const std::string& downtime = "") {
  DownloadRecord record;
  record.username = user;
  record.courseid = courseid;
  record.fileid = fileid;
  record.dstate = dstate;
  // Only state 4 gets progress 100; every other state gets 40. For example, Download("alice", 3,
  // 31, 2) yields progress 40, and the state-4 rows in the download list expect 100.
  record.progress = dstate == 4 ? 100 : 40;
  // Each file id gives a distinct length, so a row read back can be matched to its file: file 31
  // gives 1031 and file 12 gives 1012, as the later checks expect.
  record.filelen = 1000 + fileid;
  // Course 3, file 31 gives "/media/3_31_.flv". The course-file and download tests compare against
  // exactly this shape.
  record.filepath = "/media/" + std::to_string(courseid) + "_" + std::to_string(fileid) + "_.flv";
  // The default is empty. A row saved that way reads back with a 19-character local time, so the
  // save fills in the current time itself.
  record.downtime = downtime;
  return record;
}

// Keeps the list's own order, so one vector comparison checks both which courses were listed and
// their ordering.
std::vector<int> CourseIds(const CourseFileItems& courses) {
  std::vector<int> ids;
  for (const auto& course : courses) ids.push_back(course->courseid);
  return ids;
}

// ---- users ----

TEST_F(CourseDbTest, SavingAUserAgainMakesItTheNewestAndSetsTheRememberedAccount) {
  ASSERT_TRUE(db().SaveUser("alice", 1, "pw-a"));
  ASSERT_TRUE(db().SaveUser("bob", 0, "pw-b"));
  // "ALICE" matches the stored "alice" without regard to letter case. That row is replaced rather
  // than added, keeps the new spelling, and becomes the newest user.
  ASSERT_TRUE(db().SaveUser("ALICE", 0, "pw-a2"));

  std::string user, password;
  int rememberme = -1;
  ASSERT_TRUE(db().GetLastUser(user, rememberme, password));
  EXPECT_EQ(user, "ALICE");
  EXPECT_EQ(rememberme, 0);
  EXPECT_EQ(password, "pw-a2");
  // Two rows, not three: the third save overwrote the first user's row.
  EXPECT_EQ(RawDb(DbPath()).Count("select count(*) from users"), 2);

  // The shared context takes the account from the most recent SaveUser, including its letter case.
  RememberedAccount account = GetContext().GetRememberedAccount();
  EXPECT_EQ(account.userName, "ALICE");
  EXPECT_EQ(account.rememberMe, 0);
  EXPECT_EQ(account.password, "pw-a2");
}

TEST_F(CourseDbTest, FailedReinsertOfAUserKeepsTheStoredRow) {
  ASSERT_TRUE(db().SaveUser("alice", 1, "pw-a"));
  // The trigger aborts only inserts whose password is 'refused'. The next save therefore fails,
  // while the first user row is left in place to compare against.
  RawDb(DbPath()).Exec(
      "create trigger refuse before insert on users when new.password='refused' begin select raise(abort, "
      "'refused'); end;");
  EXPECT_FALSE(db().SaveUser("alice", 0, "refused"));
  UserRecord stored;
  ASSERT_TRUE(db().QueryUser("alice", stored));
  EXPECT_EQ(stored.password, "pw-a");
  // The logged error carries the user name and the message raised by the trigger.
  EXPECT_NE(LogText().find("Error : Insert user 'alice' failed. Error msg is : refused"), std::string::npos);
  // The context follows the sign-in also when the row could not be written.
  EXPECT_EQ(GetContext().GetRememberedAccount().password, "refused");
}

// ---- letter case, quotes, non-Latin text ----

TEST_F(CourseDbTest, UserNamesIgnoreLetterCaseInEveryTable) {
  // The same user is spelled in four different letter cases across these saves. Every later lookup
  // must still find each row.
  ASSERT_TRUE(db().SaveUser("Alice", 1, ""));
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(1, "Course", 2, 10), "Alice"));
  ASSERT_TRUE(db().SaveDownload(Download("ALICE", 1, 11, 4)));
  LearnProgressRecord report;
  report.uuid = "u-1";
  report.courseid = 1;
  report.fileid = 11;
  report.time = 30;
  report.type = "oc";
  ASSERT_TRUE(db().SaveLearnProgress(report, "aLiCe"));
  SchoolTypeRecord school;
  school.username = "ALICE";
  school.orgName = "School";
  ASSERT_TRUE(db().SaveSchoolType(school));
  AppOptionsRecord options;
  options.username = "Alice";
  options.downloadnum = 3;
  options.cachepath = "/c/";
  ASSERT_TRUE(db().SaveAppOptions(options));

  UserRecord user;
  EXPECT_TRUE(db().QueryUser("alice", user));
  CourseFileItem course;
  ASSERT_TRUE(db().GetCourseInfo("alice", 1, course));
  // CountNodes counts the nodes below the root. MakeCourse(1, "Course", 2, 10) gives chapter 10
  // and lessons 11 and 12, so the count is 3.
  EXPECT_EQ(test::CountNodes(course), 3);
  DownloadRecord download;
  EXPECT_TRUE(db().QueryDownload("alice", 1, 11, download));
  int dstate = 0;
  EXPECT_TRUE(db().GetCourseFileState("Alice", 1, 11, dstate));
  std::vector<LearnProgressRecord> reports;
  ASSERT_TRUE(db().GetLearnProgresses("ALICE", reports));
  EXPECT_EQ(reports.size(), 1u);
  SchoolTypeRecord storedSchool;
  EXPECT_TRUE(db().GetSchoolType("alice", storedSchool));
  AppOptionsRecord storedOptions;
  EXPECT_TRUE(db().GetAppOptions("alice", storedOptions));
  int total = 0;
  CourseFileItems list;
  ASSERT_TRUE(db().GetDownloadList("alice", 1, total, list));
  // Total counts courses with downloads. Course 1 is one course, although the download row was
  // saved as "ALICE".
  EXPECT_EQ(total, 1);
}

TEST_F(CourseDbTest, QuotesAndNonLatinTextSurviveARoundTrip) {
  const std::string user = "o'brien \"李\"";
  // Single and double quotes, a comment marker and text shaped like an SQL condition must all come
  // back byte for byte, as must the CJK characters.
  const std::string courseName = "It's \"quoted\" -- 第一章 课程 ' OR '1'='1";
  auto tree = MakeCourse(5, courseName, 2, 50);
  // Goes two levels deep to reach the second lesson, so non-Latin text and an emoji are also
  // checked in a file row, not only in the root.
  tree->children[0]->children[1]->filename = "Lesson 二 😀 'x'";
  tree->webtype = "sc";
  ASSERT_TRUE(db().SaveUser(user, 1, "pa'ss"));
  ASSERT_TRUE(db().SaveCourseware(*tree, user));
  DownloadRecord download = Download(user, 5, 52, 4);
  download.filepath = "/媒体/it's/5_52_.flv";
  ASSERT_TRUE(db().SaveDownload(download));

  UserRecord stored;
  ASSERT_TRUE(db().QueryUser(user, stored));
  EXPECT_EQ(stored.password, "pa'ss");
  CourseFileItem course;
  ASSERT_TRUE(db().GetCourseInfo(user, 5, course));
  EXPECT_EQ(course.filename, courseName);
  EXPECT_EQ(course.webtype, "sc");
  ASSERT_EQ(course.children.size(), 1u);
  ASSERT_EQ(course.children[0]->children.size(), 2u);
  EXPECT_EQ(course.children[0]->children[1]->filename, "Lesson 二 😀 'x'");
  // The course tree picks up the file path from the matching download row.
  EXPECT_EQ(course.children[0]->children[1]->filepath, download.filepath);

  // Names are kept as base64 of their UTF-8 bytes.
  RawDb raw(DbPath());
  // The root row of a course has file id 0, and its stored name must equal the base64 text
  // exactly.
  EXPECT_EQ(raw.Value("select filename from coursewares where courseid=5 and fileid=0"), Base64Encode(courseName));
}

// ---- course trees ----

TEST_F(CourseDbTest, SavingACourseReplacesItsWholeStoredTreeForThatUserOnly) {
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(1, "First", 4, 10), "alice"));
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(1, "Other user", 4, 10), "bob"));
  // The third save replaces the entire tree for alice's course 1. Its four lessons give way to
  // one, so the count drops to 2 with chapter 20 and lesson 21.
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(1, "Second", 1, 20), "alice"));

  CourseFileItem course;
  ASSERT_TRUE(db().GetCourseInfo("alice", 1, course));
  EXPECT_EQ(course.filename, "Second");
  EXPECT_TRUE(course.hasChildren);
  ASSERT_EQ(test::CountNodes(course), 2);
  EXPECT_EQ(course.children[0]->fileid, 20);
  EXPECT_EQ(course.children[0]->children[0]->fileid, 21);

  CourseFileItem others;
  ASSERT_TRUE(db().GetCourseInfo("bob", 1, others));
  // Bob's copy of course 1 is untouched: chapter 10 plus four lessons makes 5.
  EXPECT_EQ(test::CountNodes(others), 5);
}

TEST_F(CourseDbTest, FailedSaveOfATreeKeepsTheTreeStoredBefore) {
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(5, "Good", 3, 50), "alice"));
  // Aborts any insert of file 999. The new tree is cut off partway through, after some of its rows
  // were already written.
  RawDb(DbPath()).Exec(
      "create trigger refuse before insert on coursewares when new.fileid=999 begin select raise(abort, 'refused'); "
      "end;");
  auto bad = MakeCourse(5, "Bad", 3, 60);
  bad->children[0]->AddChild(test::MakeLesson(5, 999, 60, "bad"));
  EXPECT_FALSE(db().SaveCourseware(*bad, "alice"));
  EXPECT_NE(LogText().find("Error : Insert Courseware Failed! courseid = 5, fileid = 999, file name is bad. Error msg "
                           "is : refused"),
            std::string::npos);

  CourseFileItem course;
  ASSERT_TRUE(db().GetCourseInfo("alice", 5, course));
  EXPECT_EQ(course.filename, "Good");
  // "Good" with its chapter and three lessons is still intact. The failed save left none of the
  // "Bad" rows behind.
  EXPECT_EQ(test::CountNodes(course), 4);
}

TEST_F(CourseDbTest, SavingWithoutAUserNameUsesTheRememberedAccount) {
  // With an empty user name, the save uses the remembered account and fails when there is none.
  EXPECT_FALSE(db().SaveCourseware(*MakeCourse(1, "c", 1, 10), ""));  // nobody remembered yet
  ASSERT_TRUE(db().SaveUser("carol", 1, ""));
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(1, "c", 1, 10), ""));
  CourseFileItem course;
  ASSERT_TRUE(db().GetCourseInfo("carol", 1, course));
  EXPECT_EQ(test::CountNodes(course), 2);
}

TEST_F(CourseDbTest, CourseFilesCarryTheirDownloadStateAndNesting) {
  auto tree = MakeCourse(3, "Tree", 2, 30);
  auto section = std::make_unique<CourseFileItem>();
  section->courseid = 3;
  section->fileid = 40;
  section->parentid = 30;
  section->itemtype = 3;
  section->filename = "Section";
  section->AddChild(test::MakeLesson(3, 41, 40, "Deep lesson"));
  // The section goes under the chapter after lessons 31 and 32, so it is read back as the third
  // child.
  tree->children[0]->AddChild(std::move(section));
  tree->children[0]->children[0]->slavefileid = 77;
  tree->children[0]->children[0]->slavefiletype = 2;
  ASSERT_TRUE(db().SaveCourseware(*tree, "alice"));
  ASSERT_TRUE(db().SaveDownload(Download("alice", 3, 31, 2)));
  ASSERT_TRUE(db().SaveDownload(Download("alice", 3, 41, 4)));

  CourseFileItems top;
  ASSERT_TRUE(db().GetCourseFiles("alice", 3, 0, top));
  ASSERT_EQ(top.size(), 1u);
  const CourseFileItem& chapter = *top[0];
  EXPECT_TRUE(chapter.hasChildren);
  // Children come back in the order they were saved, with the section last.
  ASSERT_EQ(chapter.children.size(), 3u);  // saved order
  const CourseFileItem& first = *chapter.children[0];
  EXPECT_EQ(first.fileid, 31);
  EXPECT_EQ(first.slavefileid, 77);
  EXPECT_EQ(first.slavefiletype, 2);
  // Comes from the record MakeLesson built for file 31, showing that lesson fields survive the
  // save and the read.
  EXPECT_EQ(first.docpages, 331);
  EXPECT_EQ(first.playtimeleft, 5);
  EXPECT_EQ(first.dstate, 2);
  EXPECT_EQ(first.progress, 40u);
  EXPECT_EQ(first.filelen, 1031u);
  EXPECT_EQ(first.filepath, "/media/3_31_.flv");
  // File 32 has no download row, so its state defaults to 0 and its path to empty.
  EXPECT_EQ(chapter.children[1]->dstate, 0);  // no download row
  EXPECT_EQ(chapter.children[1]->filepath, "");
  const CourseFileItem& deep = *chapter.children[2];
  EXPECT_EQ(deep.itemtype, 3);
  ASSERT_EQ(deep.children.size(), 1u);
  EXPECT_EQ(deep.children[0]->dstate, 4);
  EXPECT_EQ(deep.children[0]->progress, 100u);

  CourseFileItem file;
  ASSERT_TRUE(db().GetCourseFile("alice", 3, 41, file));
  EXPECT_EQ(file.filename, "Deep lesson");
  EXPECT_EQ(file.parentid, 40);
  EXPECT_EQ(file.dstate, 4);
  EXPECT_EQ(file.filepath, "/media/3_41_.flv");
  // An unknown file id makes the lookup return false.
  EXPECT_FALSE(db().GetCourseFile("alice", 3, 999, file));
}

// The rows are written directly, because such a tree can't be saved through db(). The read must
// stop where a node's parent chain leads back to a node it has already reached, instead of looping
// forever.
TEST_F(CourseDbTest, DamagedTreeWhoseParentsFormALoopIsReadOnce) {
  ASSERT_TRUE(db().IsOpen());
  // 90 and 91 are each other's parent; 92 is its own.
  RawDb(DbPath()).Exec(
      "insert into coursewares(username, courseid, fileid, parentid, filename, itemtype) values"
      "('alice', 9, 0, 0, '', 1), ('alice', 9, 90, 91, '', 2), ('alice', 9, 91, 90, '', 2), ('alice', 9, 92, 92, '', "
      "3);");
  CourseFileItems files;
  // Starting at parent 90 finds 91, then 90 beneath it. Below that 90, 91 would come again, so no
  // children are added.
  ASSERT_TRUE(db().GetCourseFiles("alice", 9, 90, files));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->fileid, 91);
  ASSERT_EQ(files[0]->children.size(), 1u);
  EXPECT_EQ(files[0]->children[0]->fileid, 90);
  EXPECT_TRUE(files[0]->children[0]->children.empty());

  CourseFileItems self;
  ASSERT_TRUE(db().GetCourseFiles("alice", 9, 92, self));
  ASSERT_EQ(self.size(), 1u);
  // A node that is its own parent is listed once with no children.
  EXPECT_TRUE(self[0]->children.empty());
}

// ---- the download list ----

TEST_F(CourseDbTest, DownloadListPagesFifteenCoursesMostRecentlyChangedFirst) {
  for (int course = 1; course <= 20; ++course) {
    // Lessons are course*100+1 and +2, so course 3 holds files 301 and 302.
    ASSERT_TRUE(db().SaveCourseware(*MakeCourse(course, "Course " + std::to_string(course), 2, course * 100), "alice"));
    char time[32];
    // Each course's download time is one second later than the previous course's, so without
    // course 3's extra rows the order would be 20 down to 1.
    snprintf(time, sizeof time, "2024-03-01 10:00:%02d", course);
    ASSERT_TRUE(db().SaveDownload(Download("alice", course, course * 100 + 1, 4, time)));
  }
  // Course 3 also has an older file; its newest change still places it first.
  ASSERT_TRUE(db().SaveDownload(Download("alice", 3, 302, 4, "2024-03-01 11:00:00")));
  // Re-saving file 301 with an older time doesn't move course 3. The list ranks a course by its
  // newest download time, which is 11:00 from file 302.
  ASSERT_TRUE(db().SaveDownload(Download("alice", 3, 301, 4, "2023-01-01 00:00:00")));
  // Another user's downloads do not count.
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(50, "Bob's", 1, 5000), "bob"));
  ASSERT_TRUE(db().SaveDownload(Download("bob", 50, 5001, 4)));

  int total = 0;
  CourseFileItems first;
  ASSERT_TRUE(db().GetDownloadList("alice", 1, total, first));
  EXPECT_EQ(total, 20);
  // A page holds 15 courses: course 3 first, then 20 down to 7, which is 14 more.
  EXPECT_EQ(CourseIds(first), (std::vector<int>{3, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7}));
  const CourseFileItem& newest = *first[0];
  EXPECT_EQ(newest.itemtype, 1);
  EXPECT_EQ(newest.filename, "Course 3");
  EXPECT_EQ(newest.webtype, "oc");
  EXPECT_TRUE(newest.hasChildren);
  ASSERT_EQ(newest.children.size(), 2u);
  for (const auto& file : newest.children) {
    EXPECT_EQ(file->itemtype, 4);
    EXPECT_EQ(file->dstate, 4);
    EXPECT_EQ(file->progress, 100u);
    // Each child is built from its download row, so its length follows Download(): 1000 plus the
    // file id.
    EXPECT_EQ(file->filelen, 1000u + file->fileid);
  }

  CourseFileItems second;
  ASSERT_TRUE(db().GetDownloadList("alice", 2, total, second));
  EXPECT_EQ(total, 20);
  // The remaining five courses, skipping 3, which was already listed, make the second page. The
  // total stays 20 because bob's course is excluded.
  EXPECT_EQ(CourseIds(second), (std::vector<int>{6, 5, 4, 2, 1}));

  CourseFileItems third;
  ASSERT_TRUE(db().GetDownloadList("alice", 3, total, third));
  // Page 3 starts past the last course, so it is empty.
  EXPECT_TRUE(third.empty());
}

TEST_F(CourseDbTest, DownloadListOrdersEqualTimesByCourseId) {
  for (int course : {7, 3, 9, 1}) {
    ASSERT_TRUE(db().SaveCourseware(*MakeCourse(course, "c", 1, course * 10), "alice"));
    ASSERT_TRUE(db().SaveDownload(Download("alice", course, course * 10 + 1, 4, "2024-01-01 00:00:00")));
  }
  int total = 0;
  CourseFileItems list;
  ASSERT_TRUE(db().GetDownloadList("alice", 1, total, list));
  // All four times are equal, so the ties are broken by ascending course id.
  EXPECT_EQ(CourseIds(list), (std::vector<int>{1, 3, 7, 9}));
}

TEST_F(CourseDbTest, DownloadsOfFilesNoTreeKnowsAreRemovedBeforeCounting) {
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(1, "Kept", 2, 10), "alice"));
  ASSERT_TRUE(db().SaveDownload(Download("alice", 1, 11, 4)));
  ASSERT_TRUE(db().SaveDownload(Download("alice", 1, 99, 4)));  // file 99 is in no tree of hers
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(2, "Gone", 1, 20), "alice"));
  ASSERT_TRUE(db().SaveDownload(Download("alice", 2, 88, 3)));  // nor is 88: course 2 empties
  ASSERT_TRUE(db().SaveDownload(Download("alice", 0, 77, 3)));  // course id 0 is never cleaned
  // Another user's tree holds file 99 (and 88): that keeps none of alice's downloads.
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(3, "Bob's", 1, 98), "bob"));
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(4, "Bob's other", 1, 87), "bob"));

  int total = 0;
  CourseFileItems list;
  ASSERT_TRUE(db().GetDownloadList("alice", 1, total, list));
  // After cleaning, alice has courses 0 and 1. Course 2 lost its only download, so its tree went
  // too.
  EXPECT_EQ(total, 2);                                // courses 0 and 1
  ASSERT_EQ(CourseIds(list), (std::vector<int>{1}));  // course 0 has no root row to list
  EXPECT_EQ(list[0]->children.size(), 1u);

  RawDb raw(DbPath());
  EXPECT_EQ(raw.Count("select count(*) from download where fileid in (99, 88)"), 0);
  EXPECT_EQ(raw.Count("select count(*) from coursewares where courseid=2"), 0);
  // Course 1 keeps its root, chapter 10 and lessons 11 and 12: four rows.
  EXPECT_EQ(raw.Count("select count(*) from coursewares where courseid=1"), 4);
  // Bob's two courses, each with a root, a chapter and one lesson, make six rows.
  EXPECT_EQ(raw.Count("select count(*) from coursewares where username='bob'"), 6);
}

TEST_F(CourseDbTest, DeletingTheLastDownloadedFileRemovesTheCourseTree) {
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(4, "Course", 3, 40), "alice"));
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(4, "Course", 3, 40), "bob"));
  ASSERT_TRUE(db().SaveDownload(Download("alice", 4, 41, 4)));
  ASSERT_TRUE(db().SaveDownload(Download("alice", 4, 42, 4)));
  ASSERT_TRUE(db().SaveDownload(Download("bob", 4, 41, 4)));

  bool emptied = true;
  ASSERT_TRUE(db().DeleteDownload("alice", 4, 41, emptied));
  // File 42 is still downloaded, so the course tree stays and emptied is set to false.
  EXPECT_FALSE(emptied);
  CourseFileItem course;
  ASSERT_TRUE(db().GetCourseInfo("alice", 4, course));
  EXPECT_EQ(test::CountNodes(course), 4);

  // The user name is matched regardless of case here too. Removing the last file sets emptied and
  // deletes alice's whole tree for course 4.
  ASSERT_TRUE(db().DeleteDownload("ALICE", 4, 42, emptied));
  EXPECT_TRUE(emptied);
  CourseFileItem gone;
  ASSERT_TRUE(db().GetCourseInfo("alice", 4, gone));  // true also without rows
  EXPECT_FALSE(gone.hasChildren);
  EXPECT_EQ(RawDb(DbPath()).Count("select count(*) from coursewares where username='alice'"), 0);

  CourseFileItem others;
  ASSERT_TRUE(db().GetCourseInfo("bob", 4, others));
  // Bob's tree and his download of file 41 are kept.
  EXPECT_EQ(test::CountNodes(others), 4);
}

TEST_F(CourseDbTest, DownloadRowsAreSavedQueriedMovedAndListed) {
  ASSERT_TRUE(db().SaveDownload(Download("alice", 1, 11, 1)));
  ASSERT_TRUE(db().SaveDownload(Download("alice", 1, 12, 3, "2020-05-05 05:05:05")));

  DownloadRecord row;
  ASSERT_TRUE(db().QueryDownload("alice", 1, 12, row));
  EXPECT_EQ(row.dstate, 3);
  EXPECT_EQ(row.filepath, "/media/1_12_.flv");
  EXPECT_FALSE(db().QueryDownload("alice", 1, 13, row));

  ASSERT_TRUE(db().UpdateDownloadPath("alice", 1, 12, "/elsewhere/1_12_.flv"));
  RawDb raw(DbPath());
  auto stored = raw.Rows("select filepath, downtime, filelen, progress from download where fileid=12");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0], "/elsewhere/1_12_.flv");
  // Moving a file also stamps the current time over the saved time.
  EXPECT_NE(stored[0][1], "2020-05-05 05:05:05");  // now
  // The length is unchanged at 1000 + 12.
  EXPECT_EQ(stored[0][2], "1012");
  auto fresh = raw.Value("select downtime from download where fileid=11");
  EXPECT_EQ(fresh.size(), 19u) << fresh;  // local "YYYY-MM-DD HH:MM:SS"

  int courseid = 0, fileid = 0;
  ASSERT_TRUE(db().GetNextWaiting("alice", courseid, fileid));
  // File 12, in state 3, is returned rather than file 11 in state 1, so only state 3 counts as
  // waiting here.
  EXPECT_EQ(fileid, 12);
  EXPECT_FALSE(db().GetNextWaiting("bob", courseid, fileid));
  EXPECT_FALSE(db().GetNextWaiting("", courseid, fileid));  // nobody remembered
  ASSERT_TRUE(db().SaveUser("alice", 0, ""));
  // With alice now remembered, the empty user name resolves to her.
  EXPECT_TRUE(db().GetNextWaiting("", courseid, fileid));

  std::vector<DownloadRecord> paths;
  ASSERT_TRUE(db().GetDownloadPaths("alice", paths));
  ASSERT_EQ(paths.size(), 2u);
  // Returns false when the user has no download rows.
  EXPECT_FALSE(db().GetDownloadPaths("bob", paths));
}

TEST_F(CourseDbTest, RunningDownloadsWaitAgainAfterShutdown) {
  ASSERT_TRUE(db().SaveDownload(Download("alice", 1, 11, 1)));
  ASSERT_TRUE(db().SaveDownload(Download("alice", 1, 12, 2)));
  ASSERT_TRUE(db().SaveDownload(Download("bob", 2, 21, 1)));
  ASSERT_TRUE(db().SaveDownload(Download("bob", 2, 22, 4)));

  // Closes the database. Each call after this must fail without touching it.
  ShutdownCourseDB(db());
  EXPECT_FALSE(db().IsOpen());
  DownloadRecord row;
  EXPECT_FALSE(db().QueryDownload("alice", 1, 11, row));  // closed: false, no crash

  EndProgram();  // the next start opens it again
  std::map<int, int> states;
  for (int fileid : {11, 12, 21, 22}) {
    // For files below 20 the owner is alice, otherwise bob. The course id is fileid/10: 11 gives
    // 1, 21 gives 2.
    ASSERT_TRUE(db().QueryDownload(fileid < 20 ? "alice" : "bob", fileid / 10, fileid, row));
    states[fileid] = row.dstate;
  }
  // State 1 rows of both users became 3 (waiting). States 2 and 4 are unchanged.
  EXPECT_EQ(states, (std::map<int, int>{{11, 3}, {12, 2}, {21, 3}, {22, 4}}));
}

// ---- learning progress ----

TEST_F(CourseDbTest, LearningProgressIsStoredOnlyWhenComplete) {
  struct Case {
    const char* name;
    const char* uuid;
    int courseid, fileid, time, page;
    bool stored;
  };
  // A report is stored only with a uuid, a course id and a file id, and with exactly one of time
  // and page set. -1 means not set.
  const Case cases[] = {
      {"video report", "v", 1, 11, 40, -1, true},
      {"document report", "d", 1, 12, -1, 7, true},
      {"neither seconds nor page", "n", 1, 11, -1, -1, false},
      {"both seconds and page", "b", 1, 11, 40, 7, false},
      {"no uuid", "", 1, 11, 40, -1, false},
      {"no course", "c", -1, 11, 40, -1, false},
      {"no file", "f", 1, -1, 40, -1, false},
  };
  for (const Case& c : cases) {
    LearnProgressRecord report;
    report.uuid = c.uuid;
    report.courseid = c.courseid;
    report.fileid = c.fileid;
    report.time = c.time;
    report.page = c.page;
    report.type = "oc";
    EXPECT_EQ(db().SaveLearnProgress(report, "alice"), c.stored) << c.name;
    // *c.uuid is false for the empty uuid, so that case expects no match even though its other
    // fields are complete.
    EXPECT_EQ(db().HasLearnProgress(report), c.stored && *c.uuid) << c.name;
  }
  // Only the video and document reports were written.
  EXPECT_EQ(RawDb(DbPath()).Count("select count(*) from learnprogress"), 2);
}

TEST_F(CourseDbTest, OneUuidKeepsOneRowWithTheLatestReport) {
  LearnProgressRecord report;
  report.uuid = "view-'1'";
  report.courseid = 1;
  report.fileid = 11;
  report.time = 10;
  report.type = "oc";
  ASSERT_TRUE(db().SaveLearnProgress(report, "alice"));
  report.time = 55;
  report.type = "sc";
  // The same uuid overwrites the earlier row with time 55 and type "sc" instead of adding a second
  // row.
  ASSERT_TRUE(db().SaveLearnProgress(report, "alice"));
  LearnProgressRecord other = report;
  other.uuid = "view-2";
  ASSERT_TRUE(db().SaveLearnProgress(other, "bob"));

  std::vector<LearnProgressRecord> reports;
  ASSERT_TRUE(db().GetLearnProgresses("alice", reports));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].uuid, "view-'1'");
  EXPECT_EQ(reports[0].courseid, 1);
  EXPECT_EQ(reports[0].fileid, 11);
  EXPECT_EQ(reports[0].time, 55);
  // Page was never set on this record and reads back as -1.
  EXPECT_EQ(reports[0].page, -1);
  EXPECT_EQ(reports[0].type, "sc");
  // Time is stored as an SQLite integer, not as text.
  EXPECT_EQ(RawDb(DbPath()).Value("select typeof(time) from learnprogress where uuid='view-2'"), "integer");

  EXPECT_TRUE(db().DeleteLearnProgress(report));
  EXPECT_FALSE(db().HasLearnProgress(report));
  // Deleting a report that isn't stored still reports success.
  EXPECT_TRUE(db().DeleteLearnProgress(report));  // not stored: nothing to do
  reports.clear();
  ASSERT_TRUE(db().GetLearnProgresses("alice", reports));  // true also when there are none
  EXPECT_TRUE(reports.empty());
}

// ---- school types and download options ----

TEST_F(CourseDbTest, SchoolTypesAreKeptPerUserAndTheLastSavedIsKnown) {
  SchoolTypeRecord school;
  school.username = "alice";
  school.isFree = true;
  school.orgID = 12;
  school.orgName = "北京 school's";
  school.url = "http://a.example/";
  ASSERT_TRUE(db().SaveSchoolType(school));
  school.username = "bob";
  school.isFree = false;
  school.orgID = 13;
  ASSERT_TRUE(db().SaveSchoolType(school));
  // Writes 7 directly, so the read must treat any non-zero value as true.
  RawDb(DbPath()).Exec("update schooltype set isFree=7 where username='alice'");

  SchoolTypeRecord read;
  ASSERT_TRUE(db().GetSchoolType("ALICE", read));
  EXPECT_TRUE(read.isFree);  // any non-zero value
  EXPECT_EQ(read.orgID, 12);
  EXPECT_EQ(read.orgName, "北京 school's");
  EXPECT_EQ(read.url, "http://a.example/");
  // A user with no row returns false.
  EXPECT_FALSE(db().GetSchoolType("carol", read));

  SchoolTypeRecord last;
  ASSERT_TRUE(db().GetLastSchoolType(last));
  // The most recent save, bob's, is the last school type.
  EXPECT_EQ(last.username, "bob");
  EXPECT_EQ(last.orgID, 13);
  EXPECT_FALSE(last.isFree);
}

TEST_F(CourseDbTest, DownloadOptionsStartFromTheDefaultsInTheDataFolder) {
  AppOptionsRecord options;
  // No options are stored and no account is remembered, so there is no user to fill in.
  EXPECT_FALSE(db().InitAppOptions(options));  // no user anywhere
  ASSERT_TRUE(db().SaveUser("alice", 1, ""));

  // With no row for alice, the defaults are filled in: the remembered user, 2 downloads, and the
  // data folder plus "OPlayerCourses/". The folder is created on disk.
  ASSERT_TRUE(db().InitAppOptions(options));
  EXPECT_EQ(options.username, "alice");
  EXPECT_EQ(options.downloadnum, 2);
  EXPECT_EQ(options.cachepath, folders_.data() + "OPlayerCourses/");
  EXPECT_TRUE(std::filesystem::is_directory(options.cachepath));

  AppOptionsRecord changed;
  changed.username = "alice";
  changed.downloadnum = 4;
  changed.cachepath = "/srv/courses/";
  ASSERT_TRUE(db().SaveAppOptions(changed));
  // Saving copies the options into the shared context.
  AppOptionsRecord inContext = GetContext().GetDownloadOptions();
  EXPECT_EQ(inContext.username, "alice");
  EXPECT_EQ(inContext.downloadnum, 4);
  EXPECT_EQ(inContext.cachepath, "/srv/courses/");

  AppOptionsRecord again;
  again.username = "ALICE";
  // The stored row matches "ALICE" regardless of case and is returned instead of the defaults.
  ASSERT_TRUE(db().InitAppOptions(again));  // stored: read back, nothing written
  EXPECT_EQ(again.downloadnum, 4);
  EXPECT_EQ(again.cachepath, "/srv/courses/");

  AppOptionsRecord noFolder;
  noFolder.username = "bob";
  noFolder.downloadnum = 1;
  ASSERT_TRUE(db().SaveAppOptions(noFolder));
  AppOptionsRecord stored;
  ASSERT_TRUE(db().GetAppOptions("bob", stored));
  // An empty cache path is stored as the default folder without the trailing slash that
  // InitAppOptions adds.
  EXPECT_EQ(stored.cachepath, folders_.data() + "OPlayerCourses");
  // One row per user: alice and bob.
  EXPECT_EQ(RawDb(DbPath()).Count("select count(*) from appoptions"), 2);
}

TEST_F(CourseDbTest, UnchangedDownloadOptionsWriteNothing) {
  AppOptionsRecord options;
  options.username = "alice";
  options.downloadnum = 3;
  options.cachepath = "/c/";
  ASSERT_TRUE(db().SaveAppOptions(options));
  // A trigger that refuses every change shows whether a write is attempted.
  RawDb(DbPath()).Exec("create trigger refuse before update on appoptions begin select raise(abort, 'refused'); end;");
  // Identical options succeed under the trigger, so no update was attempted.
  EXPECT_TRUE(db().SaveAppOptions(options));
  options.downloadnum = 5;
  // A changed count reaches the update, which the trigger aborts.
  EXPECT_FALSE(db().SaveAppOptions(options));
  EXPECT_NE(LogText().find("Error : Update application options failed! user is : 'alice'. Error msg is : refused"),
            std::string::npos);
  EXPECT_EQ(GetContext().GetDownloadOptions().downloadnum, 5);  // set after a failed write too
}

}  // namespace
}  // namespace orin
