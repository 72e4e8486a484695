// Import of the previous release's database from a file of its layout built here.
#include "storage/legacy_import.h"

#include <filesystem>
#include <string>

#include "common/conversions.h"
#include "course_db_fixture.h"
#include "raw_db.h"

namespace orin {
namespace {

using test::RawDb;

// Each test writes rows into a file of the old layout through its own RawDb connection, closes it,
// runs the import, then reads the course database back through a second RawDb or through db();
// folders_, DbPath() and LogText() come from CourseDbTest.
class LegacyImportTest : public test::CourseDbTest {
 protected:
  // The main window's import into the process's database, which start-up has opened by then.
  void ImportLegacyDatabase() {
    // db() is reached first so the course database is in place before the import, as at start-up;
    // the qualified name is needed because this member hides the library function of the same
    // name.
    db();
    orin::ImportLegacyDatabase();
  }

  // The one location the import looks at; tests check whether the file there was removed or left
  // in place.
  std::string OldPath() const { return folders_.data() + "DB/orinplayer_v11.db"; }

  // The old layout, with nothing in it yet.
  RawDb& Old() {
    // Created lazily on the first Add call: the DB folder is made first because RawDb only creates
    // the file, then the four old tables are made once. After CloseOld on an existing file,
    // calling Old() again would repeat the create statements and fail the test.
    if (!old_) {
      std::filesystem::create_directories(folders_.data() + "DB");
      old_ = std::make_unique<RawDb>(OldPath());
      old_->Exec(
          "create table download(courseid INTEGER, fileid INTEGER, dstate INTEGER, dvalue INTEGER, username TEXT, "
          "downTime DATETIME);"
          "create table cache(courseid INTEGER, fileid INTEGER, username TEXT, filepath TEXT);"
          "create table coursefiles(courseid INTEGER, fileid INTEGER, parentid INTEGER, filename TEXT, nwarrant "
          "INTEGER, itemtype INTEGER, filetype INTEGER, webtype TEXT, slavefileid INTEGER, slavefiletype INTEGER, "
          "docpages INTEGER, filesize INTEGER);"
          "create table courselist(courseid INTEGER, username TEXT, title TEXT, webtype TEXT);");
    }
    return *old_;
  }
  // Must come before the import, so every row is written and this connection no longer holds the
  // file the import is expected to delete.
  void CloseOld() { old_.reset(); }

  // The download time ends in fileid % 10, so file 11 gets 03:04:01 and file 12 gets 03:04:02,
  // which lets the expected rows tell them apart. With cached false no cache row is written, and
  // the import then drops the download.
  void AddDownload(int courseid, int fileid, int dstate, int dvalue, const std::string& user, bool cached = true) {
    Old().Exec("insert into download values(" + std::to_string(courseid) + "," + std::to_string(fileid) + "," +
               std::to_string(dstate) + "," + std::to_string(dvalue) + ",'" + user + "','2019-01-02 03:04:0" +
               std::to_string(fileid % 10) + "')");
    if (cached) {
      Old().Exec("insert into cache values(" + std::to_string(courseid) + "," + std::to_string(fileid) + ",'" + user +
                 "','/old/" + std::to_string(fileid) + ".flv')");
    }
  }
  // Titles are stored base64-encoded, as the old layout kept them; the import must decode them, as
  // the check on 数学 101 shows.
  void AddCourse(int courseid, const std::string& user, const std::string& title) {
    Old().Exec("insert into courselist values(" + std::to_string(courseid) + ",'" + user + "','" + Base64Encode(title) +
               "','oc')");
  }
  // courseid, fileid, parentid, name, nwarrant, itemtype, filetype, slavefileid, slavefiletype, docpages, filesize
  void AddFile(int courseid, int fileid, int parentid, const std::string& name, int nwarrant, int itemtype,
               int filetype, int slavefileid, int slavefiletype, int docpages, int filesize) {
    // Fixed 512-byte buffer: snprintf truncates a longer statement, so a name with a long base64
    // form would produce broken SQL. Names are base64-encoded like titles, and webtype is always
    // 'oc'.
    char sql[512];
    snprintf(sql, sizeof sql, "insert into coursefiles values(%d,%d,%d,'%s',%d,%d,%d,'oc',%d,%d,%d,%d)", courseid,
             fileid, parentid, Base64Encode(name).c_str(), nwarrant, itemtype, filetype, slavefileid, slavefiletype,
             docpages, filesize);
    Old().Exec(sql);
  }

  // Null until the first Old() call, and again after CloseOld.
  std::unique_ptr<RawDb> old_;
};

// One course with a chapter holding a video and a three-screen lesson, and a section holding one
// document, checks how old item types, plays and download states are mapped.
TEST_F(LegacyImportTest, DownloadsAndTreesArriveByTheOldMappingAndTheOldFileGoes) {
  AddCourse(1, "alice", "数学 101");
  AddFile(1, 10, 0, "第一章", 0, 2, 0, -1, 0, 0, 0);
  AddFile(1, 11, 10, "Video", 3, 5, 1, -1, 0, 120, 5555);
  AddFile(1, 12, 10, "Three screens", 2, 5, 1, 13, 2, 9, 7777);  // no main-file row: length 0
  AddFile(1, 20, 0, "Section", 0, 3, 0, -1, 0, 0, 0);            // becomes 0 and is still opened
  AddFile(1, 21, 20, "Inner", 1, 5, 2, -1, 0, 4, 100);
  AddDownload(1, 11, 4, 55, "alice");
  AddDownload(1, 12, 2, 37, "alice");
  AddDownload(1, 21, 3, 0, "alice", false);  // no cache row: no download row either
  CloseOld();

  ImportLegacyDatabase();

  // A successful import deletes the old file.
  EXPECT_FALSE(std::filesystem::exists(OldPath()));
  RawDb raw(DbPath());
  auto rows = raw.Rows(
      "select username, courseid, fileid, filelen, progress, dstate, filepath, downtime from download order by fileid");
  // Only two rows, because file 21 had a download but no cache row.
  ASSERT_EQ(rows.size(), 2u);
  // State 4 arrives with progress 100 although the old dvalue was 55; the length 5555 comes from
  // the file's filesize and the path from its cache row.
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"alice", "1", "11", "5555", "100", "4", "/old/11.flv", "2019-01-02 03:04:01"}));
  // A paused download keeps its value 37 as progress; its length is 0 although the file row says
  // 7777.
  EXPECT_EQ(rows[1],
            (std::vector<std::string>{"alice", "1", "12", "0", "37", "2", "/old/12.flv", "2019-01-02 03:04:02"}));

  CourseFileItem course;
  // The course row reads back with itemtype 1 and its title decoded from base64.
  ASSERT_TRUE(db().GetCourseInfo("alice", 1, course));
  EXPECT_EQ(course.filename, "数学 101");
  EXPECT_EQ(course.itemtype, 1);
  EXPECT_EQ(course.webtype, "oc");
  ASSERT_EQ(course.children.size(), 2u);
  const CourseFileItem& chapter = *course.children[0];
  EXPECT_EQ(chapter.filename, "第一章");
  EXPECT_EQ(chapter.itemtype, 2);
  ASSERT_EQ(chapter.children.size(), 2u);
  const CourseFileItem& video = *chapter.children[0];
  // Old itemtype 5 reads back as 4, nwarrant 3 as playtimeleft 3, and the download state 4 is
  // attached to the tree item.
  EXPECT_EQ(video.itemtype, 4);
  EXPECT_EQ(video.playtimeleft, 3);
  EXPECT_EQ(video.docpages, 120);
  EXPECT_EQ(video.dstate, 4);
  const CourseFileItem& three = *chapter.children[1];
  EXPECT_EQ(three.slavefileid, 13);
  EXPECT_EQ(three.slavefiletype, 2);
  const CourseFileItem& section = *course.children[1];
  // Old itemtype 3 becomes 0, yet its children are still loaded under it.
  EXPECT_EQ(section.itemtype, 0);
  ASSERT_EQ(section.children.size(), 1u);
  EXPECT_EQ(section.children[0]->filename, "Inner");
  EXPECT_EQ(section.children[0]->itemtype, 4);

  // A second start finds no old file and changes nothing.
  ImportLegacyDatabase();
  // Six rows: the course plus its five files. The second import found no old file, so neither
  // count grew.
  EXPECT_EQ(raw.Count("select count(*) from coursewares"), 6);
  EXPECT_EQ(raw.Count("select count(*) from download"), 2);
}

// Course 2 has files and a download but no courselist row.
TEST_F(LegacyImportTest, CourseWithoutItsCourseListRowEndsTheCourseImport) {
  for (int courseid : {1, 2, 3}) {
    if (courseid != 2) AddCourse(courseid, "alice", "Course " + std::to_string(courseid));
    AddFile(courseid, courseid * 10, 0, "Lesson", 0, 5, 1, -1, 0, 0, 10);
    AddDownload(courseid, courseid * 10, 4, 100, "alice");
  }
  CloseOld();

  ImportLegacyDatabase();

  RawDb raw(DbPath());
  EXPECT_EQ(raw.Count("select count(*) from download"), 3);  // saved before the courses
  // Only course 1 arrives: the missing row for course 2 ends the course import, so course 3 is
  // skipped too, and the old file is still removed.
  EXPECT_EQ(raw.Rows("select distinct courseid from coursewares"), (std::vector<std::vector<std::string>>{{"1"}}));
  EXPECT_FALSE(std::filesystem::exists(OldPath()));
}

// With no old file the import writes nothing and logs nothing that mentions V11.
TEST_F(LegacyImportTest, WithoutAnOldFileNothingHappens) {
  ImportLegacyDatabase();
  EXPECT_EQ(RawDb(DbPath()).Count("select count(*) from download"), 0);
  EXPECT_EQ(LogText().find("V11"), std::string::npos);
}

TEST_F(LegacyImportTest, OldFileThatCannotBeOpenedStaysForTheNextStart) {
  std::filesystem::create_directories(OldPath());  // a folder in its place
  ImportLegacyDatabase();
  // The failed open is logged with SQLite's message, and the folder is left in place.
  EXPECT_NE(LogText().find("Error : open V11 db failed. Error msg is : unable to open database file"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(OldPath()));
}

TEST_F(LegacyImportTest, OldFileStaysWhenTheCourseDatabaseIsNotOpen) {
  AddDownload(1, 11, 4, 100, "alice");
  CloseOld();
  std::filesystem::create_directories(DbPath());  // the new database cannot be opened
  ImportLegacyDatabase();
  // The old file is kept as a regular file when the course database cannot be opened.
  EXPECT_TRUE(std::filesystem::is_regular_file(OldPath()));
}

TEST_F(LegacyImportTest, OldFileOfAnotherLayoutIsLoggedAndRemoved) {
  std::filesystem::create_directories(folders_.data() + "DB");
  // A download table with none of the old columns and no other tables.
  RawDb(OldPath()).Exec("create table download(x INTEGER);");
  ImportLegacyDatabase();
  // Both the missing cache table and the missing download.courseid column are logged, and the file
  // is removed anyway.
  EXPECT_NE(LogText().find("Error : Get V11 DownloadList failed. Error msg is : no such table: cache"),
            std::string::npos);
  EXPECT_NE(LogText().find("Error : Get V11 DownloadList failed. Error msg is : no such column: download.courseid"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(OldPath()));
}

}  // namespace
}  // namespace orin
