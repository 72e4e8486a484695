// What playback and download management keep in the course database beyond the plain rows: long
// files, the order of waiting files, the service's media addresses and where a user left a file.
#include <string>
#include <vector>

#include "course_db_fixture.h"
#include "raw_db.h"

namespace orin {
namespace {

using test::CourseDbTest;
using test::MakeCourse;
using test::RawDb;

// Builds one download row with progress fixed at 37 and a path made from the file id, so file 12
// gets "/cache/1001_12_a.flv". The download time stays empty unless a caller passes one, as the
// waiting-order test does to set the order.
DownloadRecord Row(const std::string& user, int courseid, int fileid, int dstate, int64_t filelen,
                   const std::string& downtime = "") {
  DownloadRecord record;
  record.username = user;
  record.courseid = courseid;
  record.fileid = fileid;
  record.dstate = dstate;
  record.progress = 37;
  record.filelen = filelen;
  record.filepath = "/cache/1001_" + std::to_string(fileid) + "_a.flv";
  record.downtime = downtime;
  return record;
}

TEST_F(CourseDbTest, FilesOfTwoGibibytesAndMoreKeepTheirLength) {
  // The lengths straddle the signed 32-bit limit. 2147483647 is the largest int32 and 2147483648
  // is one past it. 5 << 30 is 5368709120 and 1 << 40 is 1099511627776. Any of the last three
  // would come back changed if the length passed through a 32-bit field.
  const int64_t lengths[] = {int64_t{2147483647}, int64_t{2147483648}, int64_t{5} << 30, int64_t{1} << 40};
  // Course 1 gets chapter file id 10 and lessons 11 to 14, so the four download rows below fall on
  // the four lessons.
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(1, "Long videos", 4, 10), "alice"));
  int fileid = 11;
  // fileid++ walks 11, 12, 13, 14, which pairs lengths[i] with the i-th lesson.
  for (int64_t length : lengths) ASSERT_TRUE(db().SaveDownload(Row("alice", 1, fileid++, 1, length)));

  fileid = 11;
  for (int64_t length : lengths) {
    DownloadRecord row;
    ASSERT_TRUE(db().QueryDownload("alice", 1, fileid, row));
    EXPECT_EQ(row.filelen, length) << fileid;
    EXPECT_EQ(row.progress, 37);
    ++fileid;
  }
  CourseFileItem course;
  // The length must also reach the lesson nodes of the course tree. The index check below expects
  // the lessons in the same order as their file ids.
  ASSERT_TRUE(db().GetCourseInfo("alice", 1, course));
  ASSERT_EQ(course.children.size(), 1u);
  ASSERT_EQ(course.children[0]->children.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(course.children[0]->children[i]->filelen, lengths[i]) << i;

  CourseFileItems downloaded;
  // GetDownloadCourseData is expected to give one item per stored download, in the order the
  // lengths were saved.
  ASSERT_TRUE(db().GetDownloadCourseData("alice", 1, downloaded));
  ASSERT_EQ(downloaded.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(downloaded[i]->filelen, lengths[i]) << i;
}

TEST_F(CourseDbTest, NextWaitingFileIsTheOneThatWaitedLongest) {
  // Written newest first, so neither the key nor the insertion order gives the answer.
  ASSERT_TRUE(db().SaveDownload(Row("alice", 1, 11, 3, 10, "2024-03-01 10:00:03")));
  // Here dstate 3 marks a waiting file and dstate 1 a running one. The times run 03, 01, 02, and
  // course 2 sits between two course-1 rows.
  ASSERT_TRUE(db().SaveDownload(Row("alice", 2, 21, 3, 10, "2024-03-01 10:00:01")));
  // This running row has the oldest time of all, so a pick that ignored the state would return
  // file 12 first.
  ASSERT_TRUE(db().SaveDownload(Row("alice", 1, 12, 1, 10, "2024-01-01 00:00:00")));  // running, not waiting
  ASSERT_TRUE(db().SaveDownload(Row("alice", 1, 13, 3, 10, "2024-03-01 10:00:02")));

  std::vector<int> order;
  int courseid = 0, fileid = 0;
  // Each picked file is saved back as running (dstate 1), which takes it out of the waiting set.
  // Without that the loop would get the same file forever. The ASSERT_LE stops a runaway loop at
  // the fourth pick.
  while (db().GetNextWaiting("alice", courseid, fileid)) {
    order.push_back(fileid);
    ASSERT_TRUE(db().SaveDownload(Row("alice", courseid, fileid, 1, 10)));
    ASSERT_LE(order.size(), 3u);
  }
  // Sorted by time, 10:00:01 is file 21, 10:00:02 is 13 and 10:00:03 is 11. The pick crosses
  // courses 1 and 2, so it spans all of the user's courses.
  EXPECT_EQ(order, (std::vector<int>{21, 13, 11}));

  // Changed in the same second: the row written first waited longest.
  ASSERT_TRUE(db().SaveDownload(Row("bob", 5, 52, 3, 10, "2024-03-01 10:00:00")));
  // Both of bob's rows carry the same second. File 52 was written first, so the expected answer 52
  // shows the tie goes to write order and not to the lower file id 51.
  ASSERT_TRUE(db().SaveDownload(Row("bob", 5, 51, 3, 10, "2024-03-01 10:00:00")));
  ASSERT_TRUE(db().GetNextWaiting("bob", courseid, fileid));
  EXPECT_EQ(fileid, 52);
}

TEST_F(CourseDbTest, StoredLinksAreKeptPerUserAndFile) {
  StoredLinksRecord links;
  links.username = "alice";
  links.courseid = 101;
  links.fileid = 14;
  links.mainUrl = "http://dc/media/doc/14/page1.swf";
  // The third address holds an apostrophe. It must come back unchanged, which a statement pasted
  // together from text would not manage.
  links.documentUrls = {"http://dc/media/doc/14/page1.swf", "http://dc/media/doc/14/page2.swf",
                        "http://dc/media/doc/14/it's page3.swf"};
  links.documentLength = 3;
  ASSERT_TRUE(db().SaveStoredLinks(links));

  StoredLinksRecord read;
  // Upper-case "ALICE" finds the row that was stored as "alice", while "bob" finds nothing for the
  // same course and file.
  ASSERT_TRUE(db().GetStoredLinks("ALICE", 101, 14, read));  // user names without letter case
  EXPECT_EQ(read.mainUrl, links.mainUrl);
  EXPECT_EQ(read.slaveUrl, "");
  EXPECT_EQ(read.documentUrls, links.documentUrls);
  EXPECT_EQ(read.documentLength, 3);
  EXPECT_FALSE(db().GetStoredLinks("bob", 101, 14, read));

  links.mainUrl = "http://other/x.flv";
  links.documentUrls.clear();
  // Saving the same user, course and file again replaces the row. The emptied address list then
  // reads back empty instead of keeping the three old entries.
  ASSERT_TRUE(db().SaveStoredLinks(links));  // replaces
  ASSERT_TRUE(db().GetStoredLinks("alice", 101, 14, read));
  EXPECT_EQ(read.mainUrl, "http://other/x.flv");
  EXPECT_TRUE(read.documentUrls.empty());

  ASSERT_TRUE(db().DeleteStoredLinks("alice", 101, 14));
  EXPECT_FALSE(db().GetStoredLinks("alice", 101, 14, read));
}

TEST_F(CourseDbTest, UserIdsAreKeptPerUserAndReplaced) {
  int id = -1;
  EXPECT_FALSE(db().GetUserId("alice", id));
  ASSERT_TRUE(db().SaveUserId("alice", 1001));
  ASSERT_TRUE(db().GetUserId("ALICE", id));  // user names without letter case
  EXPECT_EQ(id, 1001);
  // "Alice" overwrites the row stored as "alice", so the key ignores letter case for writes as
  // well as reads.
  ASSERT_TRUE(db().SaveUserId("Alice", 1002));  // replaces
  ASSERT_TRUE(db().GetUserId("alice", id));
  EXPECT_EQ(id, 1002);
  // No id (a failed sign-in's 0) and no user are refused and change nothing.
  EXPECT_FALSE(db().SaveUserId("alice", 0));
  EXPECT_FALSE(db().SaveUserId("", 7));
  // After the two refused saves the stored id is still 1002.
  ASSERT_TRUE(db().GetUserId("alice", id));
  EXPECT_EQ(id, 1002);
  EXPECT_FALSE(db().GetUserId("bob", id));
}

TEST_F(CourseDbTest, ResumePointsAreKeptPerUserAndFile) {
  ResumePointRecord point;
  point.username = "alice";
  point.courseid = 101;
  point.fileid = 11;
  point.second = 95;
  // The same course and file are saved for alice and then for bob. The reads below show they stay
  // two separate rows.
  ASSERT_TRUE(db().SaveResumePoint(point));
  point.username = "bob";
  point.second = 7;
  ASSERT_TRUE(db().SaveResumePoint(point));

  ResumePointRecord read;
  ASSERT_TRUE(db().GetResumePoint("alice", 101, 11, read));
  EXPECT_EQ(read.second, 95);
  // The page was never written, so it reads as -1.
  EXPECT_EQ(read.page, -1);
  ASSERT_TRUE(db().GetResumePoint("bob", 101, 11, read));
  EXPECT_EQ(read.second, 7);
  EXPECT_FALSE(db().GetResumePoint("alice", 101, 12, read));

  // A lesson's page and its second come one at a time; -1 keeps what is stored, 0 starts over.
  ResumePointRecord page{"alice", 101, 11, -1, 3};
  ASSERT_TRUE(db().SaveResumePoint(page));
  ASSERT_TRUE(db().GetResumePoint("alice", 101, 11, read));
  EXPECT_EQ(read.second, 95);
  EXPECT_EQ(read.page, 3);
  // Second 0 is stored as a real value, not treated as "keep", while page -1 leaves the stored 3
  // alone.
  ResumePointRecord second{"alice", 101, 11, 0, -1};
  ASSERT_TRUE(db().SaveResumePoint(second));
  ASSERT_TRUE(db().GetResumePoint("alice", 101, 11, read));
  EXPECT_EQ(read.second, 0);
  EXPECT_EQ(read.page, 3);
  // Neither partial save touched bob's row.
  ASSERT_TRUE(db().GetResumePoint("bob", 101, 11, read));
  EXPECT_EQ(read.second, 7);
}

}  // namespace
}  // namespace orin
