#pragma once
// Download management: starts, pauses, queues and deletes the downloads of course files into the
// cache folder, reacts to the engine's notices, keeps the download rows and the download list up
// to date and limits how many downloads run at once (the media server's downloads of playing
// files count too).
//
// Everything runs on the UI thread; the engine's notices arrive there as posted messages. Only
// the active downloads and the download link queue of the application context are shared with
// other threads.
#include <string>

#include "course/download_list_view.h"
#include "course/fetch_engine.h"
#include "course/playback_launch.h"
#include "course/playback_windows.h"
#include "storage/course_db.h"
#include "storage/course_file_item.h"

namespace orin {

class CDownloadManager {
 public:
  // Interface texts.
  static constexpr int kUnsupportedText = 109;        // built-in: a notice naming the school's site
  static constexpr int kPlayerNameCaption = 124;      // "Orin播放器"
  static constexpr int kDownloadErrorCaption = 119;   // "下载课件错误"
  static constexpr int kDownloadFailedText = 125;     // "课件下载失败！\n%s"
  static constexpr int kDownloadFailedCaption = 126;  // "下载失败"

  // Everything given must outlive the object. `engine` nullptr: GetFetchEngine() when first needed.
  CDownloadManager(IPlaybackWindows& windows, CPlaybackLaunch& playback, CCourseDB& db, IFetchEngine* engine = nullptr);

  // UI thread.
  // The download list; nullptr while there is none.
  void SetDownloadListView(IDownloadListView* view) { view_ = view; }

  // Applies the item's download state: 1 starts the download (forced: displacing the oldest
  // active download when every slot is taken), 2 pauses it, 3 queues it; then gives the file an
  // element in the download list. False for a file that cannot be downloaded, when the links
  // could not be had (the row becomes failed) or the element could not be made.
  bool StartDownload(CourseFileItem& item, bool force);
  // A status notice of the engine (UM_DOWNLOAD_ERROR with wParam 0), before it goes back.
  void OnFetchNotice(const FetchNotice& notice);
  // A movie of a document is complete: starts the next one. True when the whole document is
  // complete (and the notice should complete the file), false otherwise or for other file types.
  bool ContinueDocument(const FetchNotice& notice);
  // UM_DOWNLOAD_RECORD: the file lost its slot to another download and waits.
  void OnDownloadEvicted(int courseId, int fileId);
  // UM_START_NEXT_DOWNLOAD: one waiting file (the longest-waiting) starts when a slot is free.
  void StartNextWaiting();
  // The last start that asked the service for links could not reach it (the next one would meet
  // the same box, so nothing more is started on its account).
  bool ServiceWasUnreachable() const { return serviceUnreachable_; }
  // "menu_delete" of a download list element showing `item`: stops it, deletes its cache files and
  // row and removes its element. Nothing happens for the file that is playing (false).
  bool DeleteFileDownload(const CourseFileItem& item);
  // After each sign-in: drops the rows whose files have vanished from the cache.
  void ReconcileDownloads();

  // Any thread. The row's file (cut at ".downloadtemp") or a file whose name begins with it lies
  // in the row's folder.
  static bool FindDownloadedFile(const DownloadRecord& row);
  // Any thread. Flash courseware and double videos are not downloaded (nor played) here.
  static bool CannotBeDownloaded(const CourseFileItem& item);
  // Any thread. Percent of `received` in `total`, rounded; 64-bit, so files of any length count.
  static int Percent(int64_t received, int64_t total);

 private:
  enum class RunStart { Started, AlreadyComplete, Failed };

  IFetchEngine* Engine();
  RunStart StartRunning(CourseFileItem& item);
  void AddTask(const CourseFileItem& item, int slaveFileId, int fileType, const std::string& address,
               const std::string& cacheFolder);
  void TakeSlot(const CourseFileItem& item, bool force);
  bool ShowInList(const CourseFileItem& item);
  // A message box over a movie that may be playing: the Flash window's mouse is off meanwhile.
  int ShowBoxOverMovie(const std::string& text, const std::string& caption, uint32_t style);
  void PostToMainWindow(uint32_t message, intptr_t wParam = 0, intptr_t lParam = 0);
  bool SaveRow(int courseId, int fileId, int state, int progress, int64_t length, const std::string& path);
  void UpdateRow(int courseId, int fileId, int state, int64_t length, int percent, int64_t speed);
  void DeleteCacheFiles(const CourseFileItem& item, const DownloadRecord& row);

  IPlaybackWindows& windows_;
  CPlaybackLaunch& playback_;
  CCourseDB& db_;
  IFetchEngine* engine_;
  IDownloadListView* view_ = nullptr;
  bool serviceUnreachable_ = false;
};

}  // namespace orin
