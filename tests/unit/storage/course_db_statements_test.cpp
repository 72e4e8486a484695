// The layout version a database carries, and the statements the course database keeps prepared:
// schema changes under them, reads they must not leave open, and many threads at once.
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "course_db_fixture.h"
#include "raw_db.h"

namespace orin {
namespace {

using test::CourseDbTest;
using test::MakeCourse;
using test::RawDb;

// The tables as a database written before the layout version was kept holds them.
const char* const kTablesWithoutVersion =
    "create table users(username TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, rememberme INTEGER, password TEXT);"
    "create table coursewares(username TEXT COLLATE NOCASE, courseid INTEGER, fileid INTEGER, parentid INTEGER, "
    "filename TEXT,itemtype INTEGER, filetype INTEGER, webtype TEXT, slavefileid INTEGER, slavefiletype INTEGER, "
    "docpages INTEGER, playtimeleft INTEGER, primary key(username, courseid, fileid));"
    "create table download(username TEXT COLLATE NOCASE, courseid INTEGER, fileid INTEGER, filelen INTEGER, "
    "progress INTEGER, dstate INTEGER, filepath TEXT, downtime DATETIME,primary key(username, courseid, fileid));"
    "create table learnprogress(username TEXT NOT NULL COLLATE NOCASE, uuid TEXT PRIMARY KEY NOT NULL, courseid "
    "INTEGER NOT NULL, fileid INTEGER NOT NULL, time INTEGER DEFAULT -1, page INTEGER DEFAULT -1, type TEXT NOT NULL);"
    "create table schooltype(username TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, isFree INTEGER(1), orgID "
    "INTEGER(0), orgName TEXT, url TEXT);"
    "create table appoptions(username TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, downloadnum INTEGER NOT NULL, "
    "cachepath TEXT);";

// Builds a download row whose length is the file id times 1000 (file 70 gives 70000), with
// progress 50.
DownloadRecord Download(const std::string& user, int courseid, int fileid, int dstate, const std::string& path) {
  DownloadRecord record;
  record.username = user;
  record.courseid = courseid;
  record.fileid = fileid;
  record.dstate = dstate;
  record.filepath = path;
  record.filelen = fileid * 1000;
  record.progress = 50;
  return record;
}

// PrepareFile lays a file out before the first db() call opens it. StoredVersion reads the file's
// user_version through its own short-lived connection, and a file that never set it reads 0.
class CourseDbVersionTest : public CourseDbTest {
 protected:
  void PrepareFile(const std::string& statements) {
    std::filesystem::create_directories(folders_.data() + "DB");
    RawDb raw(DbPath());
    raw.Exec(statements);
  }
  int StoredVersion() { return RawDb(DbPath()).Count("PRAGMA user_version"); }
};

TEST_F(CourseDbVersionTest, NewDatabaseCarriesTheCurrentVersion) {
  ASSERT_TRUE(db().IsOpen());
  // A newly created file is stamped with the current layout version, which must be at least 1.
  EXPECT_EQ(StoredVersion(), CCourseDB::kSchemaVersion);
  EXPECT_GE(CCourseDB::kSchemaVersion, 1);
}

TEST_F(CourseDbVersionTest, DatabaseWithoutVersionIsRecognisedAndBroughtUpKeepingItsRows) {
  // Gives the file a download row with dstate 2, so the test can see the upgrade keep the old
  // rows.
  PrepareFile(std::string(kTablesWithoutVersion) +
              "insert into download values('alice', 3, 30, 300, 40, 2, '/c/30.mp4', '2024-01-02 03:04:05');");
  // user_version 0 confirms the file starts out unversioned before the course database touches it.
  ASSERT_EQ(StoredVersion(), 0);

  ASSERT_TRUE(db().IsOpen());
  EXPECT_EQ(StoredVersion(), CCourseDB::kSchemaVersion);
  DownloadRecord record;
  ASSERT_TRUE(db().QueryDownload("alice", 3, 30, record));
  EXPECT_EQ(record.dstate, 2);
  EXPECT_EQ(record.filepath, "/c/30.mp4");
  // The upgrade logs the old and new versions, here 0 and kSchemaVersion.
  EXPECT_NE(LogText().find("Infor : The database is brought from version 0 to " +
                           std::to_string(CCourseDB::kSchemaVersion) + "."),
            std::string::npos);

  // Opening it again changes nothing more.
  EndProgram();
  // Reopens the file after EndProgram closed the database object.
  ASSERT_TRUE(db().IsOpen());
  EXPECT_EQ(StoredVersion(), CCourseDB::kSchemaVersion);
  std::string log = LogText();
  size_t first = log.find("brought from version");
  ASSERT_NE(first, std::string::npos);
  // "brought from version" appears only once in the log, so the second open saw the current
  // version and did not upgrade again.
  EXPECT_EQ(log.find("brought from version", first + 1), std::string::npos);
}

TEST_F(CourseDbVersionTest, ForeignAndNewerDatabasesKeepTheirVersion) {
  PrepareFile("create table notes(text TEXT); insert into notes values('keep me');");
  ASSERT_TRUE(db().IsOpen());
  // A file holding only a foreign table is not stamped, and its version stays 0.
  EXPECT_EQ(StoredVersion(), 0);

  EndProgram();
  // The folder is removed so the next PrepareFile starts from a new file.
  std::filesystem::remove_all(folders_.data() + "DB");
  PrepareFile(std::string(kTablesWithoutVersion) +
              "PRAGMA user_version=" + std::to_string(CCourseDB::kSchemaVersion + 5) + ";");
  ASSERT_TRUE(db().IsOpen());
  // The newer version is kept, not lowered, and the log warns about it.
  EXPECT_EQ(StoredVersion(), CCourseDB::kSchemaVersion + 5);
  EXPECT_NE(LogText().find("Warning: The database has version " + std::to_string(CCourseDB::kSchemaVersion + 5) +
                           ", newer than " + std::to_string(CCourseDB::kSchemaVersion) + "."),
            std::string::npos);
  // It is still used: the tables it holds are the ones this code reads.
  ASSERT_TRUE(db().SaveDownload(Download("bob", 1, 10, 3, "/c/10.mp4")));
  DownloadRecord record;
  EXPECT_TRUE(db().QueryDownload("bob", 1, 10, record));
}

// The course database keeps its statements prepared. They must notice a table another connection
// drops, then work again once it is made anew.
TEST_F(CourseDbTest, KeptStatementsFollowTablesDroppedAndMadeAgainByAnotherConnection) {
  ASSERT_TRUE(db().SaveDownload(Download("alice", 7, 70, 4, "/c/70.mp4")));
  DownloadRecord record;
  ASSERT_TRUE(db().QueryDownload("alice", 7, 70, record));

  RawDb raw(DbPath());
  raw.Exec("drop table download");
  // After the drop, the query and the save both fail and log SQLite's "no such table".
  EXPECT_FALSE(db().QueryDownload("alice", 7, 70, record));
  EXPECT_FALSE(db().SaveDownload(Download("alice", 7, 71, 1, "/c/71.mp4")));
  std::string log = LogText();
  EXPECT_NE(log.find("Error : Query download existed failed! username=alice. courseId=7, FileId=70. Error msg is : "
                     "no such table: download"),
            std::string::npos);
  EXPECT_NE(log.find("Error : Insert download Failed! courseid = 7, fileid = 71. Error msg is : no such table: "
                     "download"),
            std::string::npos);

  // The download table is made again with the same layout, and a row for file 72 is written
  // through the second connection.
  raw.Exec(
      "create table download(username TEXT COLLATE NOCASE, courseid INTEGER, fileid INTEGER, filelen INTEGER, "
      "progress INTEGER, dstate INTEGER, filepath TEXT, downtime DATETIME,primary key(username, courseid, "
      "fileid));"
      "insert into download values('alice', 7, 72, 1, 2, 5, '/c/72.mp4', '2024-01-01 00:00:00');");
  // The kept statements read the new table's row, so they were prepared again against it.
  ASSERT_TRUE(db().QueryDownload("alice", 7, 72, record));
  EXPECT_EQ(record.dstate, 5);
  EXPECT_EQ(record.filepath, "/c/72.mp4");
  EXPECT_TRUE(db().SaveDownload(Download("alice", 7, 71, 1, "/c/71.mp4")));
  // The save for file 71 is visible to the other connection.
  EXPECT_EQ(raw.Value("select filepath from download where fileid=71"), "/c/71.mp4");
}

// Each kept read statement runs once here. GetNextWaiting's result is ignored because only its
// statement matters.
TEST_F(CourseDbTest, KeptStatementsLeaveNoReadOpenBehind) {
  ASSERT_TRUE(db().SaveCourseware(*MakeCourse(1, "c", 3, 10), "alice"));
  ASSERT_TRUE(db().SaveDownload(Download("alice", 1, 11, 4, "/c/11.mp4")));
  DownloadRecord record;
  ASSERT_TRUE(db().QueryDownload("alice", 1, 11, record));
  CourseFileItem item;
  ASSERT_TRUE(db().GetCourseFile("alice", 1, 11, item));
  CourseFileItems children;
  ASSERT_TRUE(db().GetCourseFiles("alice", 1, 0, children));
  int courseid = 0, fileid = 0;
  db().GetNextWaiting("alice", courseid, fileid);

  // A checkpoint that truncates the log has to wait for every reader; an open read would keep
  // it busy (first column 1).
  RawDb raw(DbPath());
  // A TRUNCATE checkpoint returns one row whose first column is 1 if a reader blocked it. "0"
  // shows none of the kept statements left a read open.
  auto rows = raw.Rows("PRAGMA wal_checkpoint(TRUNCATE)");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "0");
}

TEST_F(CourseDbTest, KeptStatementsHoldEachThreadsValuesUnderManyThreads) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 60;
  // Opening here on the main thread fills db_ before the threads start, so their db() calls only
  // read it and do not race to emplace it.
  ASSERT_TRUE(db().IsOpen());
  std::vector<std::thread> threads;
  std::vector<std::string> failures(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // Each thread has its own user and course and writes only its own failures slot, so the
    // threads share nothing but the database.
    threads.emplace_back([this, t, &failures] {
      const std::string user = "user" + std::to_string(t);
      const int courseid = 100 + t;
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        const int fileid = round + 1;
        const std::string path = "/cache/" + user + "/" + std::to_string(fileid) + ".mp4";
        // The state cycles through 1 to 5 by round, so round 7 stores dstate 3.
        if (!db().SaveDownload(Download(user, courseid, fileid, 1 + round % 5, path))) {
          failures[t] = "save failed";
          break;
        }
        DownloadRecord record;
        int dstate = -1;
        // Checking the user name and path as well catches a result carrying another thread's
        // values.
        if (!db().QueryDownload(user, courseid, fileid, record) || record.filepath != path ||
            record.dstate != 1 + round % 5 || record.username != user) {
          failures[t] = "query " + std::to_string(fileid) + " read " + record.filepath;
        } else if (!db().GetCourseFileState(user, courseid, fileid, dstate) || dstate != 1 + round % 5) {
          failures[t] = "state of " + std::to_string(fileid) + " read " + std::to_string(dstate);
        } else if (db().QueryDownload(user, courseid + 1000, fileid, record)) {
          failures[t] = "found a download that was never stored";
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
  RawDb raw(DbPath());
  // 6 threads times 60 file ids each gives 360 rows.
  EXPECT_EQ(raw.Count("select count(*) from download"), kThreads * kRounds);
  EXPECT_EQ(raw.Value("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace orin
