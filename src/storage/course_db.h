#pragma once
// The per-user course database: users who signed in here, stored course trees, downloaded files,
// undelivered learning progress, school types and download options, in one SQLite file.
//
// Threads: one connection is shared by the UI thread and the workers. SQLite runs in serialized
// mode, and every operation also holds `operation_lock_` from its first to its last statement, so
// no other thread's statement lands inside an operation's transaction (it would be committed or
// rolled back with it) and readers never see half a course tree.
//
// Durability: write-ahead log with synchronous=FULL. An operation that returned true has reached
// the disk: it survives a crash of the process at any moment and also a power loss (as far as the
// disk honours fsync). A crash or power loss during an operation leaves the database as it was
// before that operation: multi-statement writes are single transactions.
//
// Statements: those run per media request, per download notice, per play report or per course
// file looked up are prepared once and kept; each runs to its end and is reset under
// `operation_lock_`, so no two threads step one at once. The others are formatted per call.
//
// Layout version: the file's `PRAGMA user_version` says which layout it holds (kSchemaVersion
// for a database this code created). A database written before the version was kept is
// recognised by its tables and brought to the current version when it opens.
#include <sqlite3.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/context_store.h"
#include "common/process_service.h"
#include "common/records.h"
#include "storage/course_file_item.h"
#include "storage/sql_table.h"

namespace orin {

class CCourseDB : public IContextStore {
 public:
  // The layout this code creates and reads. 1: the six tables and the indexes of Indexes();
  // 2: also the tables of AddedTables(); 3: also its table of user ids.
  static constexpr int kSchemaVersion = 3;

  // An index this layer adds to every database it opens (never changes a result, only speed).
  struct IndexDefinition {
    const char* name;
    const char* statement;  // CREATE INDEX IF NOT EXISTS …
  };
  static const std::vector<IndexDefinition>& Indexes();
  // Tables this client adds beside the six of the course database, created when missing in every
  // database that holds the download table (older databases gain them; older programs ignore them).
  struct TableDefinition {
    const char* name;
    const char* statement;  // CREATE TABLE IF NOT EXISTS …
  };
  static const std::vector<TableDefinition>& AddedTables();

  // Opens (creating the folder and the file) the database at `path`; on failure the object has
  // no database and every operation returns false.
  explicit CCourseDB(const std::string& path);
  ~CCourseDB() override;
  CCourseDB(const CCourseDB&) = delete;
  CCourseDB& operator=(const CCourseDB&) = delete;

  // Any thread.
  bool IsOpen() const;
  const std::string& Path() const { return path_; }
  // Closes the connection (waits for a running operation); later operations return false.
  void Close();

  // Users (any thread).
  bool SaveUser(const std::string& user, int rememberme, const std::string& password);
  bool GetLastUser(std::string& user, int& rememberme, std::string& password);
  bool QueryUser(const std::string& user, UserRecord& record);

  // Course trees and downloads (any thread). Output lists are appended to.
  bool GetCourseFileState(const std::string& user, int courseid, int fileid, int& dstate);
  bool SaveDownload(const DownloadRecord& record);
  bool UpdateDownloadPath(const std::string& user, int courseid, int fileid, const std::string& filepath);
  bool SaveCourseware(const CourseFileItem& item, const std::string& user);
  bool GetCourseInfo(const std::string& user, int courseid, CourseFileItem& item);
  bool GetCourseFiles(const std::string& user, int courseid, int parentid, CourseFileItems& children);
  bool GetCourseFile(const std::string& user, int courseid, int fileid, CourseFileItem& item);
  bool GetDownloadCourseData(const std::string& user, int courseid, CourseFileItems& list);
  bool GetDownloadPaths(const std::string& user, std::vector<DownloadRecord>& list);
  // One page (from 1) of at most 15 downloaded courses, the most recently changed first.
  bool GetDownloadList(const std::string& user, int page, int& total, CourseFileItems& list);
  bool QueryDownload(const std::string& user, int courseid, int fileid, DownloadRecord& record);
  bool DeleteDownload(const std::string& user, int courseid, int fileid, bool& courseEmptied);
  bool GetNextWaiting(const std::string& user, int& courseid, int& fileid);
  // Every user's running downloads become waiting ones (at shutdown).
  bool ResetDownloading();

  // Learning progress (any thread).
  bool GetLearnProgresses(const std::string& user, std::vector<LearnProgressRecord>& list);
  bool SaveLearnProgress(const LearnProgressRecord& record, const std::string& user) override;
  bool DeleteLearnProgress(const LearnProgressRecord& record);
  bool HasLearnProgress(const LearnProgressRecord& record);

  // School types (any thread).
  bool SaveSchoolType(const SchoolTypeRecord& record);
  bool GetSchoolType(const std::string& user, SchoolTypeRecord& record);
  bool GetLastSchoolType(SchoolTypeRecord& record);

  // Media addresses of a file as the service gave them when it was last played or downloaded, so
  // that a file complete in the cache still plays while the service cannot be reached (any thread).
  bool SaveStoredLinks(const StoredLinksRecord& record);
  bool GetStoredLinks(const std::string& user, int courseid, int fileid, StoredLinksRecord& record);
  bool DeleteStoredLinks(const std::string& user, int courseid, int fileid);

  // Where a user left a file: the second of a video, the page of a document (-1: none). Saving
  // leaves a stored value in place where the record holds -1. Any thread.
  bool SaveResumePoint(const ResumePointRecord& record);
  bool GetResumePoint(const std::string& user, int courseid, int fileid, ResumePointRecord& record);

  // A user's id at the service, kept at each sign-in: it names their cache files, so their
  // downloads are found while the service cannot be reached. Ids below 1 are not kept. Any thread.
  bool SaveUserId(const std::string& user, int userId);
  bool GetUserId(const std::string& user, int& userId);

  // Download options (any thread). These read the signed-in user from the application context
  // and set its download options, always outside `operation_lock_`, so a context that calls
  // InitAppOptions under its own lock cannot deadlock against them.
  bool InitAppOptions(AppOptionsRecord& record) override;
  bool SaveAppOptions(const AppOptionsRecord& record);
  bool GetAppOptions(const std::string& user, AppOptionsRecord& record);

 private:
  class CTransaction;

  void Open();
  void Configure();
  // True when it created the tables (into a database without any table).
  bool CreateSchema();
  // True when every index exists.
  bool CreateIndexes();
  bool WriteSchemaVersion();
  bool HoldsSchemaTables();
  // Brings an existing database of an older layout to kSchemaVersion; `indexed`: CreateIndexes
  // succeeded.
  void UpdateSchemaVersion(bool indexed);
  // The tables of AddedTables(), in a database of this program only.
  void CreateAddedTables();
  bool Ready(const std::string& user) const;
  bool SaveCoursewareNode(const CourseFileItem& item, const std::string& user);
  bool ReadCourseFiles(const std::string& user, int courseid, int parentid, CourseFileItems& children,
                       std::set<int>& expanded, int depth);

  std::string path_;
  SqliteDb db_;
  // Finalized before db_ closes (Close, and the member order for the destructor).
  CKeptStatements statements_;
  // Guards db_ and statements_ and keeps each operation's statements together. Recursive:
  // operations call one another (SaveUser asks QueryUser, GetDownloadList runs DeleteDownload, …).
  mutable std::recursive_mutex operation_lock_;
};

// Where the process's database lives: data folder + "DB/orinplayer_v21.db".
std::string CourseDBPath();
// Any thread. The process's database: the one the application's services opened (or a test's
// own, installed with a CProcessService<CCourseDB>). Without one the call is a wiring fault: it is
// logged and the process ends.
CCourseDB& GetCourseDB();
// Shutdown: running downloads become waiting, then the connection closes. The object stays until
// its owner ends (a late caller gets false, never a dangling object).
void ShutdownCourseDB(CCourseDB& db);

}  // namespace orin
