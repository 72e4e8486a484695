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
#include <sqlite3.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/context_store.h"
#include "storage/course_file_item.h"
#include "common/process_service.h"
#include "common/records.h"

namespace orin {

class CCourseDB : public IContextStore {
 public:
  // An index this layer adds to every database it opens (never changes a result, only speed).
  struct IndexDefinition {
    const char* name;
    const char* statement;  // CREATE INDEX IF NOT EXISTS …
  };
  static const std::vector<IndexDefinition>& Indexes();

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
  void CreateSchema();
  void CreateIndexes();
  bool Ready(const std::string& user) const;
  bool SaveCoursewareNode(const CourseFileItem& item, const std::string& user);
  bool ReadCourseFiles(const std::string& user, int courseid, int parentid, CourseFileItems& children,
                       std::set<int>& expanded, int depth);

  std::string path_;
  sqlite3* db_ = nullptr;
  // Guards db_ and keeps each operation's statements together. Recursive: operations call one
  // another (SaveUser asks QueryUser, GetDownloadList runs DeleteDownload, …).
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
