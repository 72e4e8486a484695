// The tables this client keeps beside the six of the course database: the media addresses the
// service last gave for a file (so a file complete in the cache plays without the service), the
// point where a user left a file, and each user's service id (which names their cache files, so
// their downloads are found while the service cannot be reached). They are created with IF NOT
// EXISTS in databases of our schema only, so older databases gain them and a foreign database is
// still left untouched.
#include <string>

#include "common/log.h"
#include "storage/course_db.h"
#include "storage/sql_table.h"

namespace orin {
namespace {

// Page addresses are kept one per line: an address never holds a line break.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (line.find('\n') != std::string::npos) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    if (end > begin) lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// Run on every position a player page reports, so kept prepared. A value below 0 keeps the stored
// one: a video's second and a three-screen lesson's page arrive in reports of their own.
constexpr const char* kSaveResumePoint =
    "insert into resumepoints(username, courseid, fileid, second, page) values(?, ?, ?, ?, ?) "
    "on conflict(username, courseid, fileid) do update set "
    "second = case when excluded.second >= 0 then excluded.second else second end, "
    "page = case when excluded.page >= 0 then excluded.page else page end;";

}  // namespace

const std::vector<CCourseDB::TableDefinition>& CCourseDB::AddedTables() {
  static const std::vector<TableDefinition> tables = {
      {"filelinks",
       "CREATE TABLE IF NOT EXISTS filelinks(username TEXT NOT NULL COLLATE NOCASE, courseid INTEGER NOT NULL, "
       "fileid INTEGER NOT NULL, mainurl TEXT, slaveurl TEXT, docurls TEXT, doclength INTEGER, "
       "primary key(username, courseid, fileid))"},
      {"resumepoints",
       "CREATE TABLE IF NOT EXISTS resumepoints(username TEXT NOT NULL COLLATE NOCASE, courseid INTEGER NOT NULL, "
       "fileid INTEGER NOT NULL, second INTEGER, page INTEGER, primary key(username, courseid, fileid))"},
      {"userids",
       "CREATE TABLE IF NOT EXISTS userids(username TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, userid INTEGER NOT "
       "NULL)"},
  };
  return tables;
}

void CCourseDB::CreateAddedTables() {
  CSqlTable ours;
  if (!ours.Run(db_.get(), "select count(*) from sqlite_master where type='table' and name='download'") ||
      !ours.HasRowsOf(1) || ours.Int(0, 0) == 0) {
    return;  // not a database of this program: left as it is
  }
  for (const TableDefinition& table : AddedTables()) {
    std::string error;
    if (!ExecSql(db_.get(), table.statement, error)) {
      Log("Warning: Create table %s failed. Error msg is : %s", table.name, error.c_str());
    }
  }
}

bool CCourseDB::SaveStoredLinks(const StoredLinksRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(record.username)) return false;
  std::string error;
  if (!ExecSql(db_.get(),
               FormatSql("replace into filelinks(username, courseid, fileid, mainurl, slaveurl, docurls, doclength)"
                         "values('%q', %d, %d, '%q', '%q', '%q', %d);",
                         record.username.c_str(), record.courseid, record.fileid, record.mainUrl.c_str(),
                         record.slaveUrl.c_str(), JoinLines(record.documentUrls).c_str(), record.documentLength),
               error)) {
    Log("Error : Save file links failed! courseid = %d, fileid = %d. Error msg is : %s", record.courseid, record.fileid,
        error.c_str());
    return false;
  }
  return true;
}

bool CCourseDB::GetStoredLinks(const std::string& user, int courseid, int fileid, StoredLinksRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(),
                FormatSql("select mainurl, slaveurl, docurls, doclength from filelinks where username='%q' and "
                          "courseid=%d and fileid=%d",
                          user.c_str(), courseid, fileid))) {
    Log("Error : Get file links failed! courseid = %d, fileid = %d. Error msg is : %s", courseid, fileid,
        rows.Error().c_str());
    return false;
  }
  if (!rows.HasRowsOf(4)) return false;
  record.username = user;
  record.courseid = courseid;
  record.fileid = fileid;
  record.mainUrl = rows.Text(0, 0);
  record.slaveUrl = rows.Text(0, 1);
  record.documentUrls = SplitLines(rows.Text(0, 2));
  record.documentLength = rows.Int(0, 3);
  return true;
}

bool CCourseDB::DeleteStoredLinks(const std::string& user, int courseid, int fileid) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  std::string error;
  if (!ExecSql(db_.get(),
               FormatSql("delete from filelinks where username='%q' and courseid=%d and fileid=%d;", user.c_str(),
                         courseid, fileid),
               error)) {
    Log("Error : Delete file links failed! courseid = %d, fileid = %d. Error msg is : %s", courseid, fileid,
        error.c_str());
    return false;
  }
  return true;
}

bool CCourseDB::SaveResumePoint(const ResumePointRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(record.username)) return false;
  std::string error;
  if (!ExecSql(db_.get(), statements_, kSaveResumePoint,
               {record.username, record.courseid, record.fileid, record.second, record.page}, error)) {
    Log("Error : Save resume point failed! courseid = %d, fileid = %d. Error msg is : %s", record.courseid,
        record.fileid, error.c_str());
    return false;
  }
  return true;
}

bool CCourseDB::GetResumePoint(const std::string& user, int courseid, int fileid, ResumePointRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(), FormatSql("select second, page from resumepoints where username='%q' and courseid=%d and "
                                     "fileid=%d",
                                     user.c_str(), courseid, fileid))) {
    Log("Error : Get resume point failed! courseid = %d, fileid = %d. Error msg is : %s", courseid, fileid,
        rows.Error().c_str());
    return false;
  }
  if (!rows.HasRowsOf(2)) return false;
  record.username = user;
  record.courseid = courseid;
  record.fileid = fileid;
  record.second = rows.IsNull(0, 0) ? -1 : rows.Int(0, 0);
  record.page = rows.IsNull(0, 1) ? -1 : rows.Int(0, 1);
  return true;
}

bool CCourseDB::SaveUserId(const std::string& user, int userId) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user) || userId <= 0) return false;
  std::string error;
  if (!ExecSql(db_.get(), FormatSql("replace into userids(username, userid) values('%q', %d);", user.c_str(), userId),
               error)) {
    Log("Error : Save the user id failed! Error msg is : %s", error.c_str());
    return false;
  }
  return true;
}

bool CCourseDB::GetUserId(const std::string& user, int& userId) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(), FormatSql("select userid from userids where username='%q'", user.c_str()))) {
    Log("Error : Get the user id failed! Error msg is : %s", rows.Error().c_str());
    return false;
  }
  if (!rows.HasRowsOf(1)) return false;
  userId = rows.Int(0, 0);
  return true;
}

}  // namespace orin
