/*
 * Keeps the client's users, course trees, downloads, learning progress, school types and download
 * options in one SQLite file. Every public method takes the recursive operation_lock_, so methods
 * can call one another on the thread that holds it. Open makes the folder and file and sets WAL
 * with full sync. It then either creates all tables in one transaction on an empty file, or on an
 * existing file adds the later tables and raises the stored user_version. Statements run per
 * request are prepared once in statements_ with bound values; the rest are formatted with %q
 * quoting. CTransaction groups several statements of one operation so they commit together or roll
 * back, and an inner one defers to an outer one.
 */
#include "storage/course_db.h"

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "app/app_context.h"
#include "common/conversions.h"
#include "common/log.h"
#include "platform/folders.h"
#include "storage/sql_table.h"

namespace orin {
namespace {

// Real trees are four levels deep (course, chapter, section, lesson); a stored tree deeper than
// this is damaged and is not followed further.
constexpr int kMaxTreeDepth = 32;
// Courses per page of GetDownloadList: page 3 starts at offset (3 - 1) * 15 = 30.
constexpr int kCoursesPerPage = 15;

// One entry of kSchema. table is the name HoldsSchemaTables looks for, and sql creates that table.
struct SchemaStatement {
  const char* table;
  const char* sql;
  const char* failure;  // log line; its "%s" is the database's error text
};

// The tables, in this order, created only into a database without any table.
const SchemaStatement kSchema[] = {
    {"users",
     "create table users(username TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, rememberme INTEGER, password TEXT)",
     "Error : Create table \"users\" failed. Error msg is : %s"},
    {"coursewares",
     "create table coursewares(username TEXT COLLATE NOCASE, courseid INTEGER, fileid INTEGER, parentid INTEGER, "
     "filename TEXT,itemtype INTEGER, filetype INTEGER, webtype TEXT, slavefileid INTEGER, slavefiletype INTEGER, "
     "docpages INTEGER, playtimeleft INTEGER, primary key(username, courseid, fileid))",
     "Error : Create table \"coursewares\" failed. Error msg is : %s"},
    {"download",
     "create table download(username TEXT COLLATE NOCASE, courseid INTEGER, fileid INTEGER, filelen INTEGER, "
     "progress INTEGER, dstate INTEGER, filepath TEXT, downtime DATETIME,primary key(username, courseid, fileid))",
     "Error : Create table \"download\" failed. Error msg is : %s"},
    {"learnprogress",
     "create table learnprogress(username TEXT NOT NULL COLLATE NOCASE, uuid TEXT PRIMARY KEY NOT NULL, courseid "
     "INTEGER NOT NULL, fileid INTEGER NOT NULL, time INTEGER DEFAULT -1, page INTEGER DEFAULT -1, type TEXT NOT NULL)",
     "Error : Create table \"learnprogress\" failed. Error msg is : %s"},
    {"schooltype",
     " create table schooltype(username TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, isFree INTEGER(1), orgID "
     "INTEGER(0), orgName TEXT, url TEXT);",
     "Error : Create table \"schooltype\" failed. Error msg is : %s"},
    {"appoptions",
     "create table appoptions(username TEXT PRIMARY KEY NOT NULL COLLATE NOCASE, downloadnum INTEGER NOT NULL, "
     "cachepath TEXT)",
     "Error : Create table \"appoptions\" failed. Error msg is : %s"},
};

// The signed-in user as far as this layer is concerned: the remembered account set by SaveUser.
// Read outside operation_lock_ (see the header).
std::string CurrentUser() { return GetContext().GetRememberedAccount().userName; }

// Course file names are stored Base64-encoded by SaveCoursewareNode. This decodes them, then
// repairs any invalid UTF-8 in the result.
std::string DecodeName(const std::string& stored) { return RepairUtf8(Base64Decode(stored)); }

// The folder for downloaded course files when a user has none: the data folder's
// "OPlayerCourses" (with the final slash when `withSlash`).
std::string DefaultCacheFolder(bool withSlash) {
  std::string folder = DataFolder() + "OPlayerCourses";
  return withSlash ? folder + "/" : folder;
}

void LogFailure(const char* format, const std::string& error) __attribute__((format(printf, 1, 0)));
void LogFailure(const char* format, const std::string& error) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  Log(format, error.c_str());
#pragma GCC diagnostic pop
}

// The first eleven columns (the coursewares part) of a GetCourseFiles / GetCourseFile row.
void FillCourseFileColumns(const CSqlTable& rows, int row, CourseFileItem& item) {
  // Columns 0 to 10 match both kReadCourseFiles and kGetCourseFile. The download columns after
  // them differ between the two (11–14 against 11–13), so each caller reads those itself.
  item.courseid = rows.Int(row, 0);
  item.fileid = rows.Int(row, 1);
  item.parentid = rows.Int(row, 2);
  item.filename = DecodeName(rows.Text(row, 3));
  item.itemtype = rows.Int(row, 4);
  item.filetype = rows.Int(row, 5);
  item.webtype = rows.Text(row, 6);
  item.slavefileid = rows.Int(row, 7);
  item.slavefiletype = rows.Int(row, 8);
  item.docpages = rows.Int(row, 9);
  item.playtimeleft = rows.Int(row, 10);
}

// The statements run per media request, per download notice, per play report or per course file
// looked up: prepared once and kept (CKeptStatements). The texts are those of the formatted
// statements with each value a "?".
constexpr const char* kQueryDownload =
    "select dstate, filepath, filelen, progress from download where username=? and courseid=? and fileid=?;";
// Bound in the order user, courseid, fileid.
constexpr const char* kGetCourseFileState = "select dstate from download where username=? and courseid=? and fileid=? ";
// Both use replace, which overwrites the row with the same (username, courseid, fileid) key and
// gives it a new rowid. This one stamps downtime with the local time now.
constexpr const char* kSaveDownloadNow =
    "replace into download(username, courseid, fileid, filelen, progress, dstate, filepath, downtime )values(?, ?, "
    "?, ?,?, ?, ?, datetime('now','localtime'));";
// Stores the caller's downtime as given.
constexpr const char* kSaveDownloadAt =
    "replace into download(username, courseid, fileid, filelen, progress, dstate, filepath, downtime )values(?, ?, "
    "?, ?,?, ?, ?, ?);";
// Changing the path also moves downtime to now, which puts the row later in GetNextWaiting's
// order.
constexpr const char* kUpdateDownloadPath =
    "update download set filepath=?, downtime=datetime('now','localtime') where username=? and  courseid=? and "
    "fileid=? ;";
// dstate 3 is the waiting state; ResetDownloading turns rows in state 1 into it.
constexpr const char* kGetNextWaiting =
    "select courseid, fileid from download where dstate=3 and username=? order by downtime, rowid limit 1;";
// The left outer join keeps course nodes without a download row, and their columns 11–14 come back
// NULL; ReadCourseFiles checks for that. fileid>0 leaves out the course's own node, which has
// fileid 0.
constexpr const char* kReadCourseFiles =
    "select coursewares.courseid, coursewares.fileid, coursewares.parentid, coursewares.filename , "
    "coursewares.itemtype , coursewares.filetype, webtype, slavefileid, slavefiletype, docpages, playtimeleft, "
    "download.filelen, download.progress, download.dstate , download.filepath from coursewares  left OUTER JOIN "
    "download on coursewares.username = download.username and coursewares.courseid = download.courseid and "
    "coursewares.fileid = download.fileid where coursewares.courseid=? and parentid=? and coursewares.username=? "
    "and coursewares.fileid>0 order by coursewares.rowid";
// The same join for a single file. It selects no filelen, so columns 11 to 13 are progress, dstate
// and filepath.
constexpr const char* kGetCourseFile =
    "select coursewares.courseid, coursewares.fileid, coursewares.parentid, coursewares.filename , "
    "coursewares.itemtype , coursewares.filetype, webtype, slavefileid, slavefiletype, docpages, playtimeleft, "
    "download.progress, download.dstate , download.filepath from coursewares  left OUTER JOIN download on "
    "coursewares.username = download.username and coursewares.courseid = download.courseid and "
    "coursewares.fileid = download.fileid where coursewares.courseid=? and coursewares.fileid=? and "
    "coursewares.username=?";
// An inner join: only files that have both a courseware row and a download row of the user come
// back.
constexpr const char* kGetDownloadCourseData =
    "select coursewares.courseid, coursewares.fileid,coursewares.filename,webtype, filetype, slavefileid, "
    "slavefiletype, docpages, playtimeleft, filelen, progress, dstate, filepath from coursewares, download "
    "\t\t\t\t\t\t  where coursewares.courseid=download.courseid and coursewares.fileid=download.fileid and "
    "download.username=coursewares.username and download.username=? and coursewares.courseid=?";
// Learning progress is keyed by uuid alone. SaveLearnProgress counts with this one, then updates
// or inserts with the two below.
constexpr const char* kHasLearnProgress = "select count(*) from learnprogress where uuid=?";
constexpr const char* kUpdateLearnProgress =
    "update learnprogress set username=?, courseid=?, fileid=?, time=?, page=?, type=? where uuid=?";
constexpr const char* kInsertLearnProgress =
    "insert into learnprogress (username, uuid, courseid, fileid, time, page, type) values(?, ?, ?, ?, ?, ?, ?)";

}  // namespace

// One transaction around an operation's statements. Rolls back unless committed, so a failed
// operation leaves what was stored before it. Inside an operation that already began one (an
// operation calling another), it leaves the decision to the outer one.
class CCourseDB::CTransaction {
 public:
  // sqlite3_get_autocommit returns 0 inside an open transaction. This object then stays inactive:
  // Commit returns true and the destructor does nothing. BEGIN IMMEDIATE takes the write lock at
  // once, so a later write in the operation cannot fail on a lock that another connection took in
  // between.
  explicit CTransaction(sqlite3* db) : db_(db) {
    if (sqlite3_get_autocommit(db_) == 0) return;
    std::string error;
    active_ = ExecSql(db_, "BEGIN IMMEDIATE", error);
    // If BEGIN fails, active_ stays false and each statement runs in autocommit, committing on its
    // own.
    if (!active_) Log("Error : Begin transaction failed. Error msg is : %s", error.c_str());
  }
  ~CTransaction() {
    if (!active_) return;
    std::string error;
    // Runs when Commit was never reached, for instance after an early return; a failing ROLLBACK
    // is ignored, as a destructor has no way to report it.
    ExecSql(db_, "ROLLBACK", error);
  }
  CTransaction(const CTransaction&) = delete;
  CTransaction& operator=(const CTransaction&) = delete;

  // active_ is cleared before COMMIT, so the destructor never rolls back after a commit attempt. A
  // failed COMMIT is rolled back right here instead.
  bool Commit() {
    if (!active_) return true;
    active_ = false;
    std::string error;
    if (ExecSql(db_, "COMMIT", error)) return true;
    Log("Error : Commit transaction failed. Error msg is : %s", error.c_str());
    ExecSql(db_, "ROLLBACK", error);
    return false;
  }

 private:
  sqlite3* db_;
  bool active_ = false;
};

const std::vector<CCourseDB::IndexDefinition>& CCourseDB::Indexes() {
  // The download list's orphan check joins coursewares on fileid (and user): without this index it
  // reads the whole table once per download row of the user (bench_course_db: minutes per call
  // for a user with 2,000 courses among 50 users, milliseconds with it). Other statements are
  // served by the tables' keys.
  static const std::vector<IndexDefinition> indexes = {
      {"coursewares_fileid", "CREATE INDEX IF NOT EXISTS coursewares_fileid ON coursewares(fileid)"},
  };
  // A function-local static: built once, on the first call.
  return indexes;
}

// If the open fails, db_ stays null, and every method that checks db_ or Ready returns false from
// then on.
CCourseDB::CCourseDB(const std::string& path) : path_(path) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  Open();
}

CCourseDB::~CCourseDB() { Close(); }

// Takes the lock so the answer is consistent with a Close running on another thread.
bool CCourseDB::IsOpen() const {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  return db_ != nullptr;
}

void CCourseDB::Close() {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  // A connection with statements that are not finalized would not close.
  statements_.Clear();
  db_.reset();
}

void CCourseDB::Open() {
  // The folder part keeps its final slash: for "/d/DB/x.db", CreateFolders gets "/d/DB/". A path
  // without any slash is opened relative to the working directory.
  size_t slash = path_.rfind('/');
  if (slash != std::string::npos) CreateFolders(path_.substr(0, slash + 1));
  sqlite3* opened = nullptr;
  // CREATE makes the file when it is missing. FULLMUTEX also serializes use of the connection
  // inside SQLite.
  int code = sqlite3_open_v2(path_.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
  SqliteDb db(opened);  // also on failure: SQLite hands out a handle for the error text
  if (code != SQLITE_OK) {
    // With a handle, sqlite3_errmsg gives the specific message; without one, only the generic text
    // of the code is available.
    std::string error = RepairUtf8(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(code));
    Log("Error : open db failed. Error msg is : %s", error.c_str());
    // db goes out of scope here and closes the failed handle, so db_ stays null.
    return;
  }
  db_ = std::move(db);
  // Another process (a tool, the import of an older release) may hold the file for a moment.
  sqlite3_busy_timeout(db_.get(), 5000);
  Configure();
  // created is true only for a new file whose tables were just created and committed. Indexes are
  // made on every open, outside that transaction, and IF NOT EXISTS makes that harmless.
  bool created = CreateSchema();
  bool indexed = CreateIndexes();
  // An existing file, or a creation that failed, takes the upgrade path; a new file already
  // carries kSchemaVersion.
  if (!created) {
    CreateAddedTables();  // a database of an older layout gains them (IF NOT EXISTS)
    UpdateSchemaVersion(indexed);
  }
}

void CCourseDB::Configure() {
  // WAL: a commit appends to the log and fsyncs it once; a crash at any moment leaves the last
  // committed state. synchronous=FULL syncs at every commit, so a returned true also survives a
  // power loss (NORMAL would sync only at checkpoints and could lose the latest commits).
  CSqlTable mode;
  if (!mode.Run(db_.get(), "PRAGMA journal_mode=WAL")) {
    Log("Warning: Set journal mode failed. Error msg is : %s", mode.Error().c_str());
  } else if (mode.HasRowsOf(1) && mode.Text(0, 0) != "wal") {
    // Still safe: the rollback journal with synchronous=FULL keeps the same promise, only slower.
    Log("Warning: The database keeps journal mode %s.", mode.Text(0, 0).c_str());
  }
  std::string error;
  // A failure here only warns; the connection stays usable at its default synchronous level.
  if (!ExecSql(db_.get(), "PRAGMA synchronous=FULL", error)) {
    Log("Warning: Set synchronous mode failed. Error msg is : %s", error.c_str());
  }
}

bool CCourseDB::CreateSchema() {
  CSqlTable tables;
  // sqlite_master lists every table. Any row at all means the file was made before, and tables are
  // never created over it.
  if (!tables.Run(db_.get(), "select name from sqlite_master where type='table'")) {
    Log("Error : Query table name failed. Error msg is : %s", tables.Error().c_str());
    return false;
  }
  // false here also covers "already existed", so Open then runs the upgrade path on that file.
  if (tables.Rows() > 0) return false;
  // One transaction: a crash in the middle must not leave some of the tables, since a database
  // holding any table is never completed later. The layout version goes with the tables.
  CTransaction transaction(db_.get());
  for (const SchemaStatement& statement : kSchema) {
    std::string error;
    if (!ExecSql(db_.get(), statement.sql, error)) LogFailure(statement.failure, error);
  }
  CreateAddedTables();  // in the same transaction: a fresh database gets all of them or none
  WriteSchemaVersion();
  // A failed COMMIT rolls back every table, so the next Open finds an empty file again and retries
  // the whole creation.
  return transaction.Commit();
}

// A failed index only warns. The false result keeps UpdateSchemaVersion from raising the version,
// so the next start tries the index again.
bool CCourseDB::CreateIndexes() {
  bool created = true;
  for (const IndexDefinition& index : Indexes()) {
    std::string error;
    if (!ExecSql(db_.get(), index.statement, error)) {
      Log("Warning: Create index %s failed. Error msg is : %s", index.name, error.c_str());
      created = false;
    }
  }
  return created;
}

bool CCourseDB::WriteSchemaVersion() {
  std::string error;
  if (ExecSql(db_.get(), FormatSql("PRAGMA user_version=%d", kSchemaVersion), error)) return true;
  Log("Warning: Set the database version failed. Error msg is : %s", error.c_str());
  return false;
}

// True only when every kSchema table name is present; extra tables are allowed. A failed query
// counts as not holding them.
bool CCourseDB::HoldsSchemaTables() {
  CSqlTable tables;
  if (!tables.Run(db_.get(), "select name from sqlite_master where type='table'")) return false;
  std::set<std::string> names;
  for (int row = 0; row < tables.Rows(); ++row) names.insert(tables.Text(row, 0));
  for (const SchemaStatement& statement : kSchema) {
    if (!names.count(statement.table)) return false;
  }
  return true;
}

void CCourseDB::UpdateSchemaVersion(bool indexed) {
  CSqlTable version;
  // A missing row counts as a failed read and leaves the stored version as it is.
  if (!version.Run(db_.get(), "PRAGMA user_version") || !version.HasRowsOf(1)) {
    Log("Warning: Read the database version failed. Error msg is : %s", version.Error().c_str());
    return;
  }
  int stored = version.Int(0, 0);
  // For a stored version below kSchemaVersion, CreateIndexes and CreateAddedTables have already
  // applied every step this run. Once the tables are verified and the index exists, only the
  // number is rewritten.
  if (stored == kSchemaVersion) return;
  if (stored > kSchemaVersion) {
    // A later release wrote it; its additions are unknown here and stay untouched.
    Log("Warning: The database has version %d, newer than %d.", stored, kSchemaVersion);
    return;
  }
  // A file of another layout is left as it is (see CreateSchema).
  if (stored < 0 || !HoldsSchemaTables()) return;
  // From 0 (written before the version was kept) to 1: the indexes, which CreateIndexes adds to
  // every database; to 2 and 3: the added tables, which CreateAddedTables adds to every database
  // of ours. A later layout adds its step inside the transaction, as "if (stored < 4) …".
  if (!indexed) return;
  // Opened in autocommit, this transaction begins its own, so the version write commits alone.
  CTransaction transaction(db_.get());
  if (WriteSchemaVersion() && transaction.Commit()) {
    Log("Infor : The database is brought from version %d to %d.", stored, kSchemaVersion);
  }
}

// The guard most operations begin with: an open connection and a non-empty user name. It takes no
// lock; its callers already hold operation_lock_.
bool CCourseDB::Ready(const std::string& user) const { return db_ && !user.empty(); }

// ---- users ----

bool CCourseDB::SaveUser(const std::string& user, int rememberme, const std::string& password) {
  // An empty name stores nothing and leaves the context unchanged.
  if (user.empty()) return false;
  bool saved = false;
  {
    // The lock covers only the database part and is released before the context call below.
    std::lock_guard<std::recursive_mutex> lock(operation_lock_);
    if (db_) {
      CTransaction transaction(db_.get());
      bool deleted = true;
      UserRecord existing;
      std::string error;
      // QueryUser locks the recursive mutex again on this thread. Its match ignores case because
      // username is COLLATE NOCASE, so "Ann" replaces a stored "ann".
      if (QueryUser(user, existing)) {
        deleted = ExecSql(db_.get(), FormatSql("delete from users where username='%q';", user.c_str()), error);
        if (!deleted) Log("Error : Delete user '%s' failed. Error msg is : %s", user.c_str(), error.c_str());
      }
      // Deleting and inserting again gives the user the largest rowid: the newest sign-in.
      bool inserted = ExecSql(db_.get(),
                              FormatSql("insert into users(username,rememberme,password)values('%q',%d,'%q');",
                                        user.c_str(), rememberme, password.c_str()),
                              error);
      if (!inserted) Log("Error : Insert user '%s' failed. Error msg is : %s", user.c_str(), error.c_str());
      // Commit runs only when both statements succeeded; otherwise the destructor rolls back and
      // the old row stays.
      saved = deleted && inserted && transaction.Commit();
    }
  }
  // The context is set outside operation_lock_, even when the database is closed or the write
  // failed; saved reports only the database part.
  GetContext().SetRememberedAccount(user, rememberme, password);
  return saved;
}

bool CCourseDB::GetLastUser(std::string& user, int& rememberme, std::string& password) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!db_) return false;
  CSqlTable rows;
  // max(rowid) picks the user inserted last, and SaveUser's delete then insert makes that the
  // newest sign-in.
  if (!rows.Run(db_.get(), "select * from users where rowid = (select max(rowid) from users)")) {
    Log("Error : Get users failed. Error msg is : %s", rows.Error().c_str());
    return false;
  }
  // On an empty table the subquery yields NULL and no row matches, so the result is false with the
  // outputs untouched.
  if (rows.Rows() != 1 || !rows.HasRowsOf(3)) return false;
  user = rows.Text(0, 0);
  rememberme = rows.Int(0, 1);
  password = rows.Text(0, 2);
  return true;
}

bool CCourseDB::QueryUser(const std::string& user, UserRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(), FormatSql("select * from users where username='%q'", user.c_str()))) {
    Log("Error : Query user '%s' failed. Error msg is : %s", user.c_str(), rows.Error().c_str());
    return false;
  }
  // username is the primary key, so there is at most one row.
  if (!rows.HasRowsOf(3)) return false;
  record.username = rows.Text(0, 0);
  record.rememberme = rows.Int(0, 1);
  record.password = rows.Text(0, 2);
  return true;
}

// ---- downloads and course trees ----

bool CCourseDB::GetCourseFileState(const std::string& user, int courseid, int fileid, int& dstate) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  // No stored download row means false, with dstate left unchanged.
  if (!rows.Run(db_.get(), statements_, kGetCourseFileState, {user, courseid, fileid})) {
    Log("Error : GetCourseFileState get coursewares table failed! courseId=%d, fileId=%d. Error msg is : %s", courseid,
        fileid, rows.Error().c_str());
    return false;
  }
  if (!rows.HasRowsOf(1)) return false;
  dstate = rows.Int(0, 0);
  return true;
}

// Checks db_ and the record's own username rather than Ready, so an empty name is logged.
bool CCourseDB::SaveDownload(const DownloadRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!db_) return false;
  if (record.username.empty()) {
    Log("Error : username is empty");
    return false;
  }
  std::string error;
  // An empty downtime lets SQLite stamp the local time. A given downtime keeps the row's place in
  // GetNextWaiting's order, which sorts by downtime.
  bool saved = record.downtime.empty() ? ExecSql(db_.get(), statements_, kSaveDownloadNow,
                                                 {record.username, record.courseid, record.fileid, record.filelen,
                                                  record.progress, record.dstate, record.filepath},
                                                 error)
                                       : ExecSql(db_.get(), statements_, kSaveDownloadAt,
                                                 {record.username, record.courseid, record.fileid, record.filelen,
                                                  record.progress, record.dstate, record.filepath, record.downtime},
                                                 error);
  if (!saved) {
    Log("Error : Insert download Failed! courseid = %d, fileid = %d. Error msg is : %s", record.courseid, record.fileid,
        error.c_str());
    return false;
  }
  return true;
}

bool CCourseDB::UpdateDownloadPath(const std::string& user, int courseid, int fileid, const std::string& filepath) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!db_) return false;
  if (user.empty()) {
    Log("Error : username is empty");
    return false;
  }
  std::string error;
  // A row that does not exist updates nothing, and the call still returns true.
  if (!ExecSql(db_.get(), statements_, kUpdateDownloadPath, {filepath, user, courseid, fileid}, error)) {
    Log("Error : Insert download Failed! courseid = %d, fileid = %d. Error msg is : %s", courseid, fileid,
        error.c_str());
    return false;
  }
  return true;
}

bool CCourseDB::SaveCourseware(const CourseFileItem& item, const std::string& user) {
  // An empty user falls back to the remembered account, which is read before the lock is taken.
  std::string owner = user.empty() ? CurrentUser() : user;
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(owner)) return false;
  CTransaction transaction(db_.get());
  // fileid 0 marks the course's own node.
  if (item.fileid == 0) {
    // A course node replaces the user's whole stored tree of that course. Only the node the
    // caller passed does this, never a node further down.
    std::string error;
    if (!ExecSql(db_.get(),
                 FormatSql("delete from coursewares where username='%q' and courseid=%d", owner.c_str(), item.courseid),
                 error)) {
      Log("Error : delete Courseware Failed! courseid = %d. Error msg is : %s", item.courseid, error.c_str());
    }
  }
  // Rolled back on a failure: the tree stored before stays whole.
  return SaveCoursewareNode(item, owner) && transaction.Commit();
}

// Writes the node, then its children depth first, and stops at the first failure; the caller's
// transaction then rolls back all that was written. replace keeps one row per (user, courseid,
// fileid), so a node repeated in the tree ends up holding its last write.
bool CCourseDB::SaveCoursewareNode(const CourseFileItem& item, const std::string& user) {
  std::string error;
  std::string sql = FormatSql(
      "replace into coursewares(username, courseid, fileid, parentid, filename, itemtype, filetype, webtype, "
      "slavefileid, slavefiletype, docpages, playtimeleft )values('%q', %d, %d, %d,'%q',%d, %d, '%q', %d, %d, %d, "
      "%d);",
      user.c_str(), item.courseid, item.fileid, item.parentid, Base64Encode(item.filename).c_str(), item.itemtype,
      item.filetype, item.webtype.c_str(), item.slavefileid, item.slavefiletype, item.docpages, item.playtimeleft);
  if (!ExecSql(db_.get(), sql, error)) {
    Log("Error : Insert Courseware Failed! courseid = %d, fileid = %d, file name is %s. Error msg is : %s",
        item.courseid, item.fileid, item.filename.c_str(), error.c_str());
    return false;
  }
  for (const auto& child : item.children) {
    if (!SaveCoursewareNode(*child, user)) return false;
  }
  return true;
}

// Once Ready, this always returns true. A missing or unreadable course row leaves those fields as
// they were, and the children are read either way.
bool CCourseDB::GetCourseInfo(const std::string& user, int courseid, CourseFileItem& item) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(), FormatSql("select courseid, filename , itemtype , filetype, webtype from coursewares where "
                                     "courseid=%d and fileid=0 and username='%q'",
                                     courseid, user.c_str()))) {
    Log("Error : Get Course Files failed. Course ID = %d. Error msg is : %s", courseid, rows.Error().c_str());
  } else if (rows.HasRowsOf(5)) {
    item.courseid = rows.Int(0, 0);
    item.filename = DecodeName(rows.Text(0, 1));
    item.itemtype = rows.Int(0, 2);
    item.filetype = rows.Int(0, 3);
    item.webtype = rows.Text(0, 4);
  }
  item.fileid = 0;
  item.parentid = 0;
  item.children.clear();
  // Its result is not checked. A failure of the first query leaves children empty and hasChildren
  // false.
  GetCourseFiles(user, courseid, 0, item.children);
  item.hasChildren = !item.children.empty();
  return true;
}

// expanded starts with parentid, so a descendant that points back at it is not read again. Depth 1
// is the first level below parentid.
bool CCourseDB::GetCourseFiles(const std::string& user, int courseid, int parentid, CourseFileItems& children) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  std::set<int> expanded = {parentid};
  return ReadCourseFiles(user, courseid, parentid, children, expanded, 1);
}

// Recurses once for each non-lesson node, sharing expanded and depth along the whole read. For
// course 7 and parent 0, the chapters come back; each chapter is read with parentid set to its
// fileid at depth 2, and lessons get download columns instead of children.
bool CCourseDB::ReadCourseFiles(const std::string& user, int courseid, int parentid, CourseFileItems& children,
                                std::set<int>& expanded, int depth) {
  CSqlTable rows;
  // The rows are copied out before the recursion below runs the same statement again.
  if (!rows.Run(db_.get(), statements_, kReadCourseFiles, {courseid, parentid, user})) {
    Log("Error : Get Course Files failed. Course ID = %d. Error msg is : %s", courseid, rows.Error().c_str());
    return false;
  }
  // An empty result is fine and yields no children. Rows that do not come with 15 columns are
  // refused.
  if (rows.Rows() > 0 && rows.Columns() != 15) return false;
  for (int row = 0; row < rows.Rows(); ++row) {
    auto item = std::make_unique<CourseFileItem>();
    FillCourseFileColumns(rows, row, *item);
    // Lessons are leaves and take the joined download columns. Those columns are NULL when no
    // download row exists, and the item then keeps its defaults.
    if (item->itemtype == kLessonItem) {
      if (!rows.IsNull(row, 11)) item->filelen = rows.Int64(row, 11);
      if (!rows.IsNull(row, 12)) item->progress = static_cast<unsigned>(rows.Int(row, 12));
      if (!rows.IsNull(row, 13)) item->dstate = rows.Int(row, 13);
      if (!rows.IsNull(row, 14)) item->filepath = rows.Text(row, 14);
    } else if (depth < kMaxTreeDepth && expanded.insert(item->fileid).second) {
      // A node is expanded once: a damaged tree whose parents form a loop ends here.
      ReadCourseFiles(user, courseid, item->fileid, item->children, expanded, depth + 1);
      // A failed child read is not passed upward; the node keeps whatever children were read
      // before the failure.
      item->hasChildren = !item->children.empty();
    }
    // Nodes at the depth limit, or ones already expanded, are still listed, only without children.
    children.push_back(std::move(item));
  }
  return true;
}

bool CCourseDB::GetCourseFile(const std::string& user, int courseid, int fileid, CourseFileItem& item) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(), statements_, kGetCourseFile, {courseid, fileid, user})) {
    Log("Error : Get Course Files failed. Course ID = %d. Error msg is : %s", courseid, rows.Error().c_str());
    return false;
  }
  // courseid, fileid and user form the coursewares key, so at most one row comes back. Fields not
  // set below keep the caller's values.
  if (!rows.HasRowsOf(14)) return false;
  FillCourseFileColumns(rows, 0, item);
  if (!rows.IsNull(0, 11)) item.progress = static_cast<unsigned>(rows.Int(0, 11));
  if (!rows.IsNull(0, 12)) item.dstate = rows.Int(0, 12);
  if (!rows.IsNull(0, 13)) item.filepath = rows.Text(0, 13);
  return true;
}

bool CCourseDB::GetDownloadCourseData(const std::string& user, int courseid, CourseFileItems& list) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(), statements_, kGetDownloadCourseData, {user, courseid})) {
    Log("Error : Get GetDownloadCourseData failed, List User is : %s, Error msg is : %s", user.c_str(),
        rows.Error().c_str());
    return false;
  }
  if (!rows.HasRowsOf(13)) return false;
  for (int row = 0; row < rows.Rows(); ++row) {
    auto item = std::make_unique<CourseFileItem>();
    // Every row is a downloaded lesson, so itemtype is set rather than read.
    item->itemtype = kLessonItem;
    item->courseid = rows.Int(row, 0);
    item->fileid = rows.Int(row, 1);
    item->filename = DecodeName(rows.Text(row, 2));
    item->webtype = rows.Text(row, 3);
    item->filetype = rows.Int(row, 4);
    item->slavefileid = rows.Int(row, 5);
    item->slavefiletype = rows.Int(row, 6);
    item->docpages = rows.Int(row, 7);
    item->playtimeleft = rows.Int(row, 8);
    item->filelen = rows.Int64(row, 9);
    item->progress = static_cast<unsigned>(rows.Int(row, 10));
    item->dstate = rows.Int(row, 11);
    item->filepath = rows.Text(row, 12);
    list.push_back(std::move(item));
  }
  return true;
}

bool CCourseDB::GetDownloadPaths(const std::string& user, std::vector<DownloadRecord>& list) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(),
                FormatSql("select courseid, fileid, filepath from download where username='%q'", user.c_str()))) {
    Log("Error : Get download  list failed. User Name = %s. Error msg is : %s", user.c_str(), rows.Error().c_str());
    return false;
  }
  // Fields other than user, ids and path keep their defaults.
  if (!rows.HasRowsOf(3)) return false;
  for (int row = 0; row < rows.Rows(); ++row) {
    DownloadRecord record;
    record.username = user;
    record.courseid = rows.Int(row, 0);
    record.fileid = rows.Int(row, 1);
    record.filepath = rows.Text(row, 2);
    list.push_back(std::move(record));
  }
  return true;
}

// total counts the user's distinct downloaded courses, not files, and list gets at most
// kCoursesPerPage courses. With 32 courses, pages 1 and 2 hold 15 each, page 3 holds 2, and page 4
// is empty while total stays 32.
bool CCourseDB::GetDownloadList(const std::string& user, int page, int& total, CourseFileItems& list) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  total = 0;
  if (!Ready(user)) return false;
  // Pages start at 1; 0 or a negative page reads as the first.
  if (page < 1) page = 1;

  // Downloads whose file no stored tree of the same user knows any more are removed before
  // counting (another user's tree keeps none of them).
  CSqlTable orphans;
  // The join matches on fileid and user only, not courseid, so a file id kept in any stored course
  // of the user counts as known.
  if (!orphans.Run(db_.get(),
                   FormatSql("select download.courseid, download.fileid, coursewares.fileid from download left "
                             "outer join coursewares on download.fileid=coursewares.fileid and "
                             "download.username=coursewares.username where download.username='%q'",
                             user.c_str()))) {
    Log("Error : select download failed. Error msg is : %s", orphans.Error().c_str());
  } else if (orphans.HasRowsOf(3)) {
    // The pairs are collected first, so DeleteDownload runs after the result is read, and a pair
    // repeated by the join is removed only once.
    std::set<std::pair<int, int>> lost;
    for (int row = 0; row < orphans.Rows(); ++row) {
      int courseid = orphans.Int(row, 0), fileid = orphans.Int(row, 1);
      // A NULL or zero coursewares.fileid means no tree of the user lists the file. Rows whose
      // course or file id is 0 are never removed here.
      if (courseid != 0 && fileid != 0 && (orphans.IsNull(row, 2) || orphans.Int(row, 2) == 0)) {
        lost.emplace(courseid, fileid);
      }
    }
    for (const auto& [courseid, fileid] : lost) {
      bool emptied = false;
      // No transaction is open here, so each removal commits on its own, and it drops the course's
      // tree when that was the course's last download. Failures are logged inside, and the listing
      // goes on.
      DeleteDownload(user, courseid, fileid, emptied);
    }
  }

  CSqlTable count;
  // Grouping by courseid counts courses: three files in course 5 and one in course 8 give a total
  // of 2.
  if (!count.Run(db_.get(),
                 FormatSql("select count(*) from (select courseid from download where username='%q' group by "
                           "courseid)",
                           user.c_str()))) {
    Log("Error : Get download count. User Name = %s. Error msg is : %s", user.c_str(), count.Error().c_str());
    return false;
  }
  if (!count.HasRowsOf(1)) return false;
  total = count.Int(0, 0);
  // No downloads: true with an empty list.
  if (total <= 0) return true;

  // Courses are ordered by their latest change, max(downtime) of the group; a bare
  // "download.downTime" would take an arbitrary row of each group. Equal times fall back to
  // the course id so that pages never overlap.
  CSqlTable courses;
  // Only the course node, with itemtype kCourseItem, joins for each course, so a course appears
  // once, named by its own node.
  if (!courses.Run(db_.get(), FormatSql("select coursewares.courseid, coursewares.filename , webtype from coursewares, "
                                        "download \t\t\t\t\t\t  where coursewares.courseid=download.courseid and "
                                        "download.username=coursewares.username and download.username='%q' and "
                                        "coursewares.itemtype=%d\t\t\t\t\t\t  group by download.courseid order by "
                                        "max(download.downTime) desc, download.courseid limit 15 offset %d",
                                        user.c_str(), kCourseItem, (page - 1) * kCoursesPerPage))) {
    Log("Error : Get DownloadList failed, List User is : %s, page = %d. Error msg is : %s", user.c_str(), page,
        courses.Error().c_str());
    return false;
  }
  // Rows that do not come with three columns are refused.
  if (courses.Rows() > 0 && courses.Columns() != 3) return false;
  for (int row = 0; row < courses.Rows(); ++row) {
    auto course = std::make_unique<CourseFileItem>();
    course->itemtype = kCourseItem;
    course->courseid = courses.Int(row, 0);
    course->filename = DecodeName(courses.Text(row, 1));
    course->webtype = courses.Text(row, 2);
    // Each course's files come from a separate query, whose result is not checked; a failure
    // leaves the course without children.
    GetDownloadCourseData(user, course->courseid, course->children);
    course->hasChildren = !course->children.empty();
    list.push_back(std::move(course));
  }
  return true;
}

bool CCourseDB::QueryDownload(const std::string& user, int courseid, int fileid, DownloadRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  // Length and progress come along so that a caller rewriting the row (a download that loses its
  // slot) keeps them.
  if (!rows.Run(db_.get(), statements_, kQueryDownload, {user, courseid, fileid})) {
    Log("Error : Query download existed failed! username=%s. courseId=%d, FileId=%d. Error msg is : %s", user.c_str(),
        courseid, fileid, rows.Error().c_str());
    return false;
  }
  // No stored download: false, with record untouched.
  if (!rows.HasRowsOf(4)) return false;
  record.username = user;
  // The user and ids come from the arguments, not from the row.
  record.courseid = courseid;
  record.fileid = fileid;
  record.dstate = rows.Int(0, 0);
  record.filepath = rows.Text(0, 1);
  record.filelen = rows.Int64(0, 2);
  record.progress = rows.Int(0, 3);
  return true;
}

// courseEmptied is set only after the commit succeeds, so a caller never sees true for a change
// that was rolled back.
bool CCourseDB::DeleteDownload(const std::string& user, int courseid, int fileid, bool& courseEmptied) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  courseEmptied = false;
  if (!Ready(user)) return false;
  // Deleting the file, counting what remains and dropping the tree are committed together.
  CTransaction transaction(db_.get());
  std::string error;
  if (!ExecSql(db_.get(),
               FormatSql("delete from download where username='%q' and courseid=%d and fileid=%d;", user.c_str(),
                         courseid, fileid),
               error)) {
    Log("Error : Delete download item failed, User is : %s. Error msg is : %s", user.c_str(), error.c_str());
    return false;
  }
  CSqlTable left;
  if (!left.Run(db_.get(), FormatSql("select count(*) from download where username='%q' and courseid=%d ", user.c_str(),
                                     courseid))) {
    Log("Error : Delete download item failed, List User is : %s, Error msg is : %s", user.c_str(),
        left.Error().c_str());
    return false;
  }
  // A count of 0 means the course has no download left, so its stored tree is deleted as well.
  bool emptied = left.HasRowsOf(1) && left.Int(0, 0) == 0;
  if (emptied &&
      !ExecSql(db_.get(),
               FormatSql("delete from coursewares where username='%q' and courseid=%d;", user.c_str(), courseid),
               error)) {
    Log("Error : Delete coursewares item failed, User is : %s. Error msg is : %s", user.c_str(), error.c_str());
    return false;
  }
  // When the commit fails, everything rolls back and the download row stays.
  if (!transaction.Commit()) return false;
  courseEmptied = emptied;
  return true;
}

bool CCourseDB::GetNextWaiting(const std::string& user, int& courseid, int& fileid) {
  // An empty user falls back to the remembered account.
  std::string owner = user.empty() ? CurrentUser() : user;
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(owner)) return false;
  CSqlTable rows;
  // The file that has waited longest first: the oldest change, and of rows changed in the same
  // second the one written first (every write of a row gives it a new rowid).
  if (!rows.Run(db_.get(), statements_, kGetNextWaiting, {owner})) {
    Log("Error : get sub table from download failed! user is %s. Error msg is : %s", owner.c_str(),
        rows.Error().c_str());
    return false;
  }
  // No waiting file: false, with courseid and fileid untouched.
  if (!rows.HasRowsOf(2)) return false;
  courseid = rows.Int(0, 0);
  fileid = rows.Int(0, 1);
  return true;
}

// ShutdownCourseDB calls this, so files that were in state 1 are waiting (3) at the next start and
// GetNextWaiting finds them again.
bool CCourseDB::ResetDownloading() {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!db_) return false;
  std::string error;
  if (!ExecSql(db_.get(), "update download set dstate=3 where dstate=1;", error)) {
    Log("Error : Update download to wait failed. Error msg is : %s", error.c_str());
    return false;
  }
  return true;
}

// ---- learning progress ----

bool CCourseDB::GetLearnProgresses(const std::string& user, std::vector<LearnProgressRecord>& list) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(), FormatSql("select * from learnprogress where username='%q'", user.c_str()))) {
    Log("Error : Get learn-progresses failed. Error msg is : %s", rows.Error().c_str());
    return false;
  }
  // select * depends on the seven columns in creation order: username, uuid, courseid, fileid,
  // time, page, type. Column 0 is not copied, since the caller passed the user.
  if (rows.Rows() > 0 && rows.Columns() != 7) return false;
  for (int row = 0; row < rows.Rows(); ++row) {
    LearnProgressRecord record;
    record.uuid = rows.Text(row, 1);
    record.courseid = rows.Int(row, 2);
    record.fileid = rows.Int(row, 3);
    record.time = rows.Int(row, 4);
    record.page = rows.Int(row, 5);
    record.type = rows.Text(row, 6);
    list.push_back(std::move(record));
  }
  return true;
}

bool CCourseDB::SaveLearnProgress(const LearnProgressRecord& record, const std::string& user) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  // A video report carries seconds, a document report a page: exactly one of them.
  bool complete = !record.uuid.empty() && record.courseid != -1 && record.fileid != -1 &&
                  ((record.time == -1) != (record.page == -1));
  // time 95 with page -1 passes. time -1 with page -1 fails, and so does time 95 with page 3.
  if (!complete) return false;
  std::string error;
  // HasLearnProgress locks the recursive mutex again. A uuid seen before is updated in place and
  // takes over the passed user.
  bool saved =
      HasLearnProgress(record)
          ? ExecSql(db_.get(), statements_, kUpdateLearnProgress,
                    {user, record.courseid, record.fileid, record.time, record.page, record.type, record.uuid}, error)
          : ExecSql(db_.get(), statements_, kInsertLearnProgress,
                    {user, record.uuid, record.courseid, record.fileid, record.time, record.page, record.type}, error);
  if (!saved) {
    Log("Error : Insert a learn-progress '%s' failed. Error msg is : %s", record.uuid.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool CCourseDB::DeleteLearnProgress(const LearnProgressRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!db_) return false;
  // A uuid that is not stored counts as deleted and returns true.
  if (!HasLearnProgress(record)) return true;
  std::string error;
  if (!ExecSql(db_.get(), FormatSql("delete from learnprogress where uuid='%q'", record.uuid.c_str()), error)) {
    Log("Error : Delete a learn-progress failed, uuid is : %s. Error msg is : %s", record.uuid.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool CCourseDB::HasLearnProgress(const LearnProgressRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!db_) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(), statements_, kHasLearnProgress, {record.uuid})) {
    Log("Error : Query a learn-progress '%s' failed. Error msg is : %s", record.uuid.c_str(), rows.Error().c_str());
    return false;
  }
  // count(*) is 0 or 1 because uuid is the primary key; a failed query reads as absent.
  return rows.HasRowsOf(1) && rows.Int(0, 0) > 0;
}

// ---- school types ----

bool CCourseDB::SaveSchoolType(const SchoolTypeRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(record.username)) return false;
  std::string error;
  // replace keeps one row per user and gives it a new rowid, which makes it the row
  // GetLastSchoolType returns.
  if (!ExecSql(db_.get(),
               FormatSql("replace into schooltype(username, isFree, orgID, orgName, url)values('%q', %d, %d, '%q', "
                         "'%q');",
                         record.username.c_str(), record.isFree ? 1 : 0, record.orgID, record.orgName.c_str(),
                         record.url.c_str()),
               error)) {
    Log("Error : Insert schooltype Failed!  Error msg is : %s", error.c_str());
  }
  return true;
}

bool CCourseDB::GetSchoolType(const std::string& user, SchoolTypeRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(),
                FormatSql("select isFree, orgID, orgName, url from schooltype where username='%q'", user.c_str()))) {
    Log("Error : Get schooltype failed. User Name = %s. Error msg is : %s", user.c_str(), rows.Error().c_str());
    return false;
  }
  if (!rows.HasRowsOf(4)) return false;
  record.username = user;
  // isFree is stored as 0 or 1, and any non-zero value reads as true.
  record.isFree = rows.Int(0, 0) != 0;
  record.orgID = rows.Int(0, 1);
  record.orgName = rows.Text(0, 2);
  record.url = rows.Text(0, 3);
  return true;
}

bool CCourseDB::GetLastSchoolType(SchoolTypeRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!db_) return false;
  CSqlTable rows;
  // Like GetLastUser, this takes the row with the largest rowid, which is the school type written
  // last.
  if (!rows.Run(db_.get(), "select * from schooltype where rowid = (select max(rowid) from schooltype)")) {
    Log("Error : Get last schooltype failed. Error msg is : %s", rows.Error().c_str());
    return false;
  }
  if (!rows.HasRowsOf(5)) return false;
  record.username = rows.Text(0, 0);
  record.isFree = rows.Int(0, 1) != 0;
  record.orgID = rows.Int(0, 2);
  record.orgName = rows.Text(0, 3);
  record.url = rows.Text(0, 4);
  return true;
}

// ---- download options ----

bool CCourseDB::InitAppOptions(AppOptionsRecord& record) {
  // Fills record with the user's stored options. A user without any gets downloadnum 2 and the
  // default cache folder, and these are stored. An empty username falls back to the remembered
  // account.
  std::string owner = record.username.empty() ? CurrentUser() : record.username;
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(owner)) return false;
  record.username = owner;
  // GetAppOptions fills record on success, so stored options win over the defaults below.
  if (GetAppOptions(owner, record)) return true;

  record.downloadnum = 2;
  // Desktops elsewhere pick the roomiest drive; here the data folder is that place, so the
  // fallback folder after a failed creation is the same one.
  record.cachepath = DefaultCacheFolder(true);
  // A folder that cannot be made is logged with errno from the failed creation, and the same path
  // is kept.
  if (!CreateFolders(record.cachepath)) {
    Log("Error : Create Folder Failed, Then Use Default Cache Folder! the path is : %s. Error Code = %d",
        record.cachepath.c_str(), errno);
  }
  std::string error;
  if (!ExecSql(db_.get(),
               FormatSql("insert into appoptions(username,downloadnum,cachepath)values('%q',%d,'%q');", owner.c_str(),
                         record.downloadnum, record.cachepath.c_str()),
               error)) {
    Log("Error : Insert appoption failed! user is : '%s' . Error msg is : %s", owner.c_str(), error.c_str());
  }
  return true;
}

bool CCourseDB::SaveAppOptions(const AppOptionsRecord& record) {
  AppOptionsRecord wanted = record;
  // An empty cachepath is saved as the default folder without its final slash, while
  // InitAppOptions stores it with one.
  if (wanted.cachepath.empty()) wanted.cachepath = DefaultCacheFolder(false);
  bool saved = false;
  {
    std::lock_guard<std::recursive_mutex> lock(operation_lock_);
    if (!Ready(wanted.username)) return false;
    AppOptionsRecord stored;
    std::string error;
    if (GetAppOptions(wanted.username, stored)) {
      // Unchanged options write nothing and return true before the context is touched.
      if (stored.downloadnum == wanted.downloadnum && stored.cachepath == wanted.cachepath) return true;
      saved = ExecSql(db_.get(),
                      FormatSql("update appoptions set  downloadnum=%d, cachepath='%q' where username='%q';",
                                wanted.downloadnum, wanted.cachepath.c_str(), wanted.username.c_str()),
                      error);
      if (!saved) {
        Log("Error : Update application options failed! user is : '%s'. Error msg is : %s", wanted.username.c_str(),
            error.c_str());
      }
    } else {
      saved = ExecSql(db_.get(),
                      FormatSql("insert into appoptions(username,downloadnum,cachepath)values('%q',%d,'%q');",
                                wanted.username.c_str(), wanted.downloadnum, wanted.cachepath.c_str()),
                      error);
      if (!saved) {
        Log("Error : Insert application options failed! user is : '%s'. Error msg is : %s", wanted.username.c_str(),
            error.c_str());
      }
    }
  }
  // Reached after every write attempt, failed ones included, so the context takes the wanted
  // options while saved reports whether the database holds them.
  GetContext().SetDownloadOptions(wanted.username, wanted.downloadnum, wanted.cachepath);
  return saved;
}

// username is the key, so there is at most one row.
bool CCourseDB::GetAppOptions(const std::string& user, AppOptionsRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(operation_lock_);
  if (!Ready(user)) return false;
  CSqlTable rows;
  if (!rows.Run(db_.get(),
                FormatSql("select downloadnum,cachepath from appoptions where username='%q';", user.c_str()))) {
    Log("Error : Query application option failed! user is : '%s' failed. Error msg is : %s", user.c_str(),
        rows.Error().c_str());
    return false;
  }
  if (!rows.HasRowsOf(2)) return false;
  record.username = user;
  record.downloadnum = rows.Int(0, 0);
  record.cachepath = rows.Text(0, 1);
  return true;
}

// ---- the process's database ----

std::string CourseDBPath() { return DataFolder() + "DB/orinplayer_v21.db"; }

CCourseDB& GetCourseDB() {
  // This is the database installed through CProcessService<CCourseDB>, such as CAppServices'
  // member. With none installed, MissingProcessService is called.
  if (CCourseDB* db = CProcessService<CCourseDB>::Current()) return *db;
  MissingProcessService("The course database");
}

void ShutdownCourseDB(CCourseDB& db) {
  // The reset needs the open connection, so it comes before Close. Afterwards, every method that
  // checks db_ or Ready returns false.
  db.ResetDownloading();
  db.Close();
}

}  // namespace orin
