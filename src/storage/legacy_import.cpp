#include "storage/legacy_import.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "common/conversions.h"
#include "common/log.h"
#include "common/records.h"
#include "platform/folders.h"
#include "storage/course_db.h"
#include "storage/course_file_item.h"
#include "storage/sql_table.h"

namespace orin {
namespace {

constexpr int kMaxTreeDepth = 32;  // the old trees are four levels deep; deeper ones are damaged

// Old item types: 2 (chapter) stays, 5 (a lesson) becomes 4, the rest become 0.
int NewItemType(int oldItemType) {
  if (oldItemType == 2) return 2;
  if (oldItemType == 5) return 4;
  return 0;
}

std::string DecodeName(const std::string& stored) { return RepairUtf8(Base64Decode(stored)); }

// The length of a course file, from the row of its main file (slavefileid -1); 0 when absent.
int OldFileSize(sqlite3* old, int courseid, int fileid) {
  CSqlTable rows;
  if (!rows.Run(old, FormatSql("select filesize from coursefiles where courseid=%d and fileid=%d and slavefileid=-1",
                               courseid, fileid))) {
    Log("Error : Get V11 Course Files failed. Course ID = %d. Error msg is : %s", courseid, rows.Error().c_str());
    return 0;
  }
  return rows.HasRowsOf(1) ? rows.Int(0, 0) : 0;
}

void ImportDownloads(sqlite3* old, CCourseDB& target) {
  CSqlTable rows;
  if (!rows.Run(old,
                "select download.courseid,download.fileid,download.dstate, download.dvalue, cache.filepath, "
                "download.username, download.downTime from cache,download \t\t\t\t\t\t  where "
                "cache.courseid=download.courseid and cache.fileid=download.fileid and "
                "download.username=cache.username")) {
    Log("Error : Get V11 DownloadList failed. Error msg is : %s", rows.Error().c_str());
    return;
  }
  if (!rows.HasRowsOf(7)) return;
  for (int row = 0; row < rows.Rows(); ++row) {
    DownloadRecord record;
    record.courseid = rows.Int(row, 0);
    record.fileid = rows.Int(row, 1);
    record.dstate = rows.Int(row, 2);
    record.progress = record.dstate == kDownloadComplete ? 100 : rows.Int(row, 3);
    record.filepath = rows.Text(row, 4);
    record.username = rows.Text(row, 5);
    record.downtime = rows.Text(row, 6);
    record.filelen = OldFileSize(old, record.courseid, record.fileid);
    target.SaveDownload(record);
  }
}

bool ReadOldCourseRoot(sqlite3* old, int courseid, const std::string& user, CourseFileItem& root) {
  CSqlTable rows;
  if (!rows.Run(old, FormatSql("select courseid, title , webtype from courselist where courseid=%d and username='%q'",
                               courseid, user.c_str()))) {
    Log("Error : Get V11 Course Files failed. Course ID = %d. Error msg is : %s", courseid, rows.Error().c_str());
    return false;
  }
  if (!rows.HasRowsOf(3)) return false;
  root.courseid = rows.Int(0, 0);
  root.fileid = 0;
  root.parentid = 0;
  root.itemtype = kCourseItem;
  root.filename = DecodeName(rows.Text(0, 1));
  root.webtype = rows.Text(0, 2);
  return true;
}

// Appends the old children of `parent` (and theirs, below every node that is not a lesson).
bool ReadOldCourseFiles(sqlite3* old, int courseid, CourseFileItem& parent, std::set<int>& expanded, int depth) {
  CSqlTable rows;
  if (!rows.Run(old, FormatSql("select courseid, fileid, parentid, filename , nwarrant, itemtype , filetype, "
                               "webtype, slavefileid, slavefiletype, docpages from coursefiles where courseid=%d and "
                               "parentid=%d",
                               courseid, parent.fileid))) {
    Log("Error : Get V11 Course Files failed. Course ID = %d. Error msg is : %s", courseid, rows.Error().c_str());
    return false;
  }
  if (rows.Rows() > 0 && rows.Columns() != 11) return false;
  for (int row = 0; row < rows.Rows(); ++row) {
    auto item = std::make_unique<CourseFileItem>();
    item->courseid = rows.Int(row, 0);
    item->fileid = rows.Int(row, 1);
    item->parentid = rows.Int(row, 2);
    item->filename = DecodeName(rows.Text(row, 3));
    item->playtimeleft = rows.Int(row, 4);
    item->itemtype = NewItemType(rows.Int(row, 5));
    item->filetype = rows.Int(row, 6);
    item->webtype = rows.Text(row, 7);
    item->slavefileid = rows.Int(row, 8);
    item->slavefiletype = rows.Int(row, 9);
    item->docpages = rows.Int(row, 10);
    // Each node is expanded once, so parents that form a loop in a damaged file end here.
    if (item->itemtype != kLessonItem && depth < kMaxTreeDepth && expanded.insert(item->fileid).second) {
      if (!ReadOldCourseFiles(old, courseid, *item, expanded, depth + 1)) return false;
    }
    parent.AddChild(std::move(item));
  }
  return true;
}

void ImportCourses(sqlite3* old, CCourseDB& target) {
  CSqlTable courses;
  if (!courses.Run(old, "select download.courseid, download.username from download group by courseid, username")) {
    Log("Error : Get V11 DownloadList failed. Error msg is : %s", courses.Error().c_str());
    return;
  }
  if (!courses.HasRowsOf(2)) return;
  for (int row = 0; row < courses.Rows(); ++row) {
    int courseid = courses.Int(row, 0);
    std::string user = courses.Text(row, 1);
    // Without a name the course would land under whoever is signed in now.
    if (user.empty()) continue;
    CourseFileItem root;
    std::set<int> expanded = {0};
    if (!ReadOldCourseRoot(old, courseid, user, root) || !ReadOldCourseFiles(old, courseid, root, expanded, 1)) {
      return;  // a course that cannot be read ends the course import
    }
    target.SaveCourseware(root, user);
  }
}

void RemoveLegacyFile(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    Log("Error : Delete V11 db failed. Error Code = %d", errno);
  }
  // Journal files that an earlier release may have left beside it.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
}

}  // namespace

void ImportLegacyDatabase() { ImportLegacyDatabase(GetCourseDB(), DataFolder() + "DB/orinplayer_v11.db"); }

void ImportLegacyDatabase(CCourseDB& target, const std::string& legacyPath) {
  if (!FileExists(legacyPath)) return;
  // Importing into nothing would lose the old downloads when the file is deleted afterwards.
  if (!target.IsOpen()) return;
  sqlite3* opened = nullptr;
  int code = sqlite3_open_v2(legacyPath.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  SqliteDb old(opened);
  if (code != SQLITE_OK) {
    std::string error = RepairUtf8(old ? sqlite3_errmsg(old.get()) : "out of memory");
    Log("Error : open V11 db failed. Error msg is : %s", error.c_str());
    return;
  }
  sqlite3_busy_timeout(old.get(), 5000);
  ImportDownloads(old.get(), target);
  ImportCourses(old.get(), target);
  old.reset();  // closed before its file goes
  RemoveLegacyFile(legacyPath);
}

}  // namespace orin
