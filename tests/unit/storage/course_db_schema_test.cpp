// Opening the course database: the file and its tables, databases that already exist, files
// that cannot be used, indexes and the journal.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "course_db_fixture.h"
#include "raw_db.h"

namespace orin {
namespace {

using test::CourseDbTest;
using test::RawDb;

// The statements as the table layout defines them, stored by SQLite from "CREATE TABLE" on.
const std::map<std::string, std::string> kExpectedTables = {
    {"users",
     "create table users(username TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, rememberme INTEGER, password TEXT)"},
    {"coursewares",
     "create table coursewares(username TEXT COLLATE NOCASE, courseid INTEGER, fileid INTEGER, parentid INTEGER, "
     "filename TEXT,itemtype INTEGER, filetype INTEGER, webtype TEXT, slavefileid INTEGER, slavefiletype INTEGER, "
     "docpages INTEGER, playtimeleft INTEGER, primary key(username, courseid, fileid))"},
    {"download",
     "create table download(username TEXT COLLATE NOCASE, courseid INTEGER, fileid INTEGER, filelen INTEGER, "
     "progress INTEGER, dstate INTEGER, filepath TEXT, downtime DATETIME,primary key(username, courseid, fileid))"},
    {"learnprogress",
     "create table learnprogress(username TEXT NOT NULL COLLATE NOCASE, uuid TEXT PRIMARY KEY NOT NULL, courseid "
     "INTEGER NOT NULL, fileid INTEGER NOT NULL, time INTEGER DEFAULT -1, page INTEGER DEFAULT -1, type TEXT NOT "
     "NULL)"},
    {"schooltype",
     " create table schooltype(username TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, isFree INTEGER(1), orgID "
     "INTEGER(0), orgName TEXT, url TEXT);"},
    {"appoptions",
     "create table appoptions(username TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, downloadnum INTEGER NOT NULL, "
     "cachepath TEXT)"},
};

// Turns a layout statement into the form sqlite_master holds. It drops leading spaces and one
// trailing semicolon, then swaps the lower-case "create table" for "CREATE TABLE". For example, "
// create table schooltype(...);" becomes "CREATE TABLE schooltype(...)". It assumes every
// statement starts with "create table" once the spaces are gone.
std::string AsStored(std::string statement) {
  statement.erase(0, statement.find_first_not_of(' '));
  if (statement.back() == ';') statement.pop_back();
  return "CREATE TABLE" + statement.substr(std::string("create table").size());
}

TEST_F(CourseDbTest, FreshDataFolderGetsTheFileAndTheSixTables) {
  // The DB folder does not exist before the first db() call, so opening has to create both the
  // folder and the file.
  ASSERT_FALSE(std::filesystem::exists(folders_.data() + "DB"));
  ASSERT_TRUE(db().IsOpen());
  EXPECT_EQ(db().Path(), DbPath());
  ASSERT_TRUE(std::filesystem::is_regular_file(DbPath()));

  RawDb raw(DbPath());
  std::map<std::string, std::string> tables;
  for (const auto& row : raw.Rows("select name, sql from sqlite_master where type='table'")) tables[row[0]] = row[1];
  // The count equals the six layout tables plus the added ones, so no stray table was made.
  ASSERT_EQ(tables.size(), kExpectedTables.size() + CCourseDB::AddedTables().size());
  // The stored text must match each layout statement word for word.
  for (const auto& [name, statement] : kExpectedTables) EXPECT_EQ(tables[name], AsStored(statement)) << name;
  for (const auto& added : CCourseDB::AddedTables()) EXPECT_TRUE(tables.count(added.name)) << added.name;

  std::set<std::string> indexes;
  // "sql is not null" leaves out the automatic indexes SQLite builds for primary keys, which have
  // no statement text. Only declared indexes are collected.
  for (const auto& row : raw.Rows("select name from sqlite_master where type='index' and sql is not null")) {
    indexes.insert(row[0]);
  }
  for (const auto& index : CCourseDB::Indexes()) EXPECT_TRUE(indexes.count(index.name)) << index.name;
  // The journal mode reads "wal" from a second connection because WAL mode is stored in the file
  // itself.
  EXPECT_EQ(raw.Value("PRAGMA journal_mode"), "wal");
}

TEST_F(CourseDbTest, DatabaseHoldingAnyTableIsLeftAsItIs) {
  std::filesystem::create_directories(folders_.data() + "DB");
  {
    // This connection closes at the end of the block, before db() opens the file.
    RawDb raw(DbPath());
    raw.Exec("create table notes(text TEXT); insert into notes values('keep me');");
  }
  ASSERT_TRUE(db().IsOpen());
  UserRecord user;
  // The users table was never made, so the query fails instead of creating tables in a file that
  // already holds one.
  EXPECT_FALSE(db().QueryUser("alice", user));

  RawDb raw(DbPath());
  // Afterwards sqlite_master lists only "notes": no course tables and no indexes were added.
  EXPECT_EQ(raw.Rows("select name from sqlite_master"), (std::vector<std::vector<std::string>>{{"notes"}}));
  EXPECT_EQ(raw.Value("select text from notes"), "keep me");
}

TEST_F(CourseDbTest, OlderDatabaseGainsTheIndexesAndKeepsItsRows) {
  std::filesystem::create_directories(folders_.data() + "DB");
  {
    RawDb raw(DbPath());
    // Builds all six tables in their layout form but with no indexes and no added tables, as an
    // older database has them.
    for (const auto& [name, statement] : kExpectedTables) raw.Exec(statement);
    raw.Exec("insert into users values('old user', 1, 'secret')");
  }
  ASSERT_TRUE(db().IsOpen());
  std::string user, password;
  int rememberme = 0;
  // The row written before opening is still readable through the course database.
  ASSERT_TRUE(db().GetLastUser(user, rememberme, password));
  EXPECT_EQ(user, "old user");
  EXPECT_EQ(password, "secret");

  RawDb raw(DbPath());
  // After opening, each declared index exists exactly once.
  for (const auto& index : CCourseDB::Indexes()) {
    EXPECT_EQ(
        raw.Count("select count(*) from sqlite_master where type='index' and name='" + std::string(index.name) + "'"),
        1);
  }
  // The six tables and the ones this client adds beside them, which an older database gains.
  EXPECT_EQ(raw.Count("select count(*) from sqlite_master where type='table'"),
            6 + static_cast<int>(CCourseDB::AddedTables().size()));
}

TEST_F(CourseDbTest, DatabaseThatCannotBeOpenedLogsAndEveryOperationFails) {
  // A folder sits at the file's path, so SQLite cannot open it. The log line carries SQLite's own
  // error text.
  std::filesystem::create_directories(DbPath());  // a folder where the file should be
  EXPECT_FALSE(db().IsOpen());
  EXPECT_NE(LogText().find("Error : open db failed. Error msg is : unable to open database file"), std::string::npos);

  DownloadRecord download;
  download.username = "alice";
  EXPECT_FALSE(db().SaveDownload(download));
  std::string user, password;
  int rememberme = 0;
  EXPECT_FALSE(db().GetLastUser(user, rememberme, password));
  // Every call fails at once against the database that never opened.
  EXPECT_FALSE(db().ResetDownloading());
  int total = -1;
  CourseFileItems list;
  EXPECT_FALSE(db().GetDownloadList("alice", 1, total, list));
  // total reads 0 after the failed call, not the -1 it held before.
  EXPECT_EQ(total, 0);
}

TEST_F(CourseDbTest, FileThatIsNoDatabaseIsNeitherOverwrittenNorUsed) {
  std::filesystem::create_directories(folders_.data() + "DB");
  // 4096 bytes of 'x' make a file that SQLite rejects as not a database.
  const std::string garbage(4096, 'x');
  test::WriteFile(DbPath(), garbage);

  EXPECT_FALSE(db().SaveCourseware(*test::MakeCourse(1, "c", 2, 10), "alice"));
  UserRecord user;
  EXPECT_FALSE(db().QueryUser("alice", user));
  // The file is still byte for byte what was written, so a failed open does not replace it. The
  // log shows the error surfaced while looking up table names.
  EXPECT_EQ(test::ReadFile(DbPath()), garbage);
  EXPECT_NE(LogText().find("Error : Query table name failed. Error msg is : file is not a database"),
            std::string::npos);
}

TEST_F(CourseDbTest, FailedStatementsWriteTheirLogLineWithTheDatabaseText) {
  ASSERT_TRUE(db().IsOpen());
  {
    RawDb raw(DbPath());
    // The tables are dropped through a second connection after the course database has opened, so
    // only its statements run into the missing tables.
    raw.Exec("drop table download; drop table learnprogress;");
  }
  DownloadRecord download;
  download.courseid = 7;
  download.fileid = 70;
  // With no user name the call fails before reaching SQLite and logs "username is empty".
  EXPECT_FALSE(db().SaveDownload(download));  // no user name
  download.username = "alice";
  EXPECT_FALSE(db().SaveDownload(download));
  EXPECT_FALSE(db().UpdateDownloadPath("alice", 7, 71, "/tmp/x"));
  EXPECT_FALSE(db().ResetDownloading());
  LearnProgressRecord report;
  report.uuid = "u-1";
  EXPECT_FALSE(db().HasLearnProgress(report));

  std::string log = LogText();
  // Each expected log line ends in "\r\n". UpdateDownloadPath for file 71 leaves the same "Insert
  // download" line that SaveDownload does.
  for (const char* line : {
           "Error : username is empty\r\n",
           "Error : Insert download Failed! courseid = 7, fileid = 70. Error msg is : no such table: download\r\n",
           "Error : Insert download Failed! courseid = 7, fileid = 71. Error msg is : no such table: download\r\n",
           "Error : Update download to wait failed. Error msg is : no such table: download\r\n",
           "Error : Query a learn-progress 'u-1' failed. Error msg is : no such table: learnprogress\r\n",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

TEST_F(CourseDbTest, ResultsOfAnotherLayoutAreRejectedByTheirColumnCount) {
  std::filesystem::create_directories(folders_.data() + "DB");
  {
    RawDb raw(DbPath());
    // These tables have fewer columns than the layout: users lacks password and learnprogress
    // lacks type. Both still hold a row that matches the query.
    raw.Exec(
        "create table users(username TEXT PRIMARY KEY COLLATE NOCASE, rememberme INTEGER);"
        "insert into users values('alice', 1);"
        "create table learnprogress(username TEXT, uuid TEXT PRIMARY KEY, courseid INTEGER, fileid INTEGER, "
        "time INTEGER, page INTEGER);"
        "insert into learnprogress values('alice', 'u-1', 1, 2, 30, -1);");
  }
  std::string user, password;
  int rememberme = 0;
  // Every read fails on the column count instead of reading fields out of place.
  EXPECT_FALSE(db().GetLastUser(user, rememberme, password));
  UserRecord record;
  EXPECT_FALSE(db().QueryUser("alice", record));
  std::vector<LearnProgressRecord> reports;
  EXPECT_FALSE(db().GetLearnProgresses("alice", reports));
  // The failed read leaves the list empty.
  EXPECT_TRUE(reports.empty());
}

TEST_F(CourseDbTest, DatabaseDescriptorsAreCloseOnExec) {
  // The first write makes the database create its journal files, so they are open before the scan.
  ASSERT_TRUE(db().SaveUser("alice", 0, ""));  // the journal files exist from the first write
  int checked = 0;
  // Each entry in /proc/self/fd is one of this process's descriptors, and it links to the file
  // that descriptor is open on.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(entry.path(), error);
    // Only descriptors on files under the DB folder count. Unreadable links are skipped.
    if (error || target.string().rfind(folders_.data() + "DB/", 0) != 0) continue;
    int fd = std::stoi(entry.path().filename().string());
    // With FD_CLOEXEC set, the descriptor closes when a child process calls exec, so the child
    // does not inherit it.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << target;
    ++checked;
  }
  EXPECT_GE(checked, 2);  // the database and its log
}

}  // namespace
}  // namespace orin
