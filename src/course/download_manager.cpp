/*
 * Keeps a user's downloads in step across the database rows, the fetch engine, the context's
 * active-download slots and the download list view. StartDownload acts on the state the caller put
 * in the item: running asks for links and adds engine tasks, paused stops the task, waiting only
 * saves the row. The engine's notices come in through OnFetchNotice, which saves rows, frees slots
 * and posts UM_START_NEXT_DOWNLOAD; StartNextWaiting fills a free slot from the waiting rows.
 * Deleting and reconciling remove rows together with their cache files or stored links. Every list
 * step is skipped while view_ is null.
 */
#include "course/download_manager.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_context.h"
#include "app/download_link_queue.h"
#include "common/format_text.h"
#include "common/log.h"
#include "course/cache_file_name.h"
#include "course/interface_text.h"
#include "platform/prompt.h"
#include "platform/window_messages.h"

namespace orin {
namespace {

constexpr const char kTempSuffix[] = ".downloadtemp";
constexpr int kNoSlave = -1;

// The path a file has once complete: the reported path cut at ".downloadtemp".
std::string FinalPath(const std::string& path) {
  // Everything from the first ".downloadtemp" on is cut, so "/c/a.mp4.downloadtemp" gives
  // "/c/a.mp4"; a path without it comes back as it is.
  size_t temp = path.find(kTempSuffix);
  return temp == std::string::npos ? path : path.substr(0, temp);
}

std::string FolderOf(const std::string& path) {
  // The folder keeps its trailing slash so that names can be appended: "/c/a.mp4" gives "/c/". A
  // path without a slash gives an empty folder, which callers treat as none.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Names of the regular files in `folder` for which `wanted` holds.
template <class Wanted>
std::vector<std::string> FilesIn(const std::string& folder, Wanted wanted) {
  std::vector<std::string> names;
  // An unreadable folder gives no names. `folder` must end in '/' because names are appended to it
  // directly. `wanted` is tested first, so only matching names cost a stat call.
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || !wanted(name)) continue;
    if (IsRegularFile(folder + name)) names.push_back(std::move(name));
  }
  closedir(dir);
  return names;
}

std::string UnsupportedNotice() {
  return FormatText(
      "暂不支持下载双视频和Flash课件，请到学校网站 http://%s/ 观看。(Double-video and Flash course "
      "files cannot be downloaded; please watch them on the school's web site.)",
      GetContext().WebHostWithPort().c_str());
}

}  // namespace

CDownloadManager::CDownloadManager(IPlaybackWindows& windows, CPlaybackLaunch& playback, CCourseDB& db,
                                   IFetchEngine* engine)
    : windows_(windows), playback_(playback), db_(db), engine_(engine) {}

IFetchEngine* CDownloadManager::Engine() {
  // The constructor's engine may be null; the shared engine is then fetched on first use and kept.
  if (!engine_) engine_ = GetFetchEngine();
  return engine_;
}

bool CDownloadManager::CannotBeDownloaded(const CourseFileItem& item) { return IsFlashOrDoubleVideo(item); }

int CDownloadManager::Percent(int64_t received, int64_t total) {
  // Rounds to the nearest percent: 1 byte of 3 gives (100 + 1) / 3 = 33, and 2 of 3 give 67. An
  // unknown or zero total gives 0, and anything at or past the total gives 100.
  if (total <= 0 || received <= 0) return 0;
  if (received >= total) return 100;
  // received * 100 stays far inside int64_t for any file a disk can hold.
  return static_cast<int>((received * 100 + total / 2) / total);
}

// ---- starting, pausing, queueing ----

bool CDownloadManager::StartDownload(CourseFileItem& item, bool force) {
  // Flash and double-video files are refused with a box before any state, row or slot changes.
  if (CannotBeDownloaded(item)) {
    ShowBoxOverMovie(BoxText(kUnsupportedText, UnsupportedNotice()), BoxText(kPlayerNameCaption, "Orin播放器"),
                     MB_ICONWARNING);
    return false;
  }
  CAppContext& context = GetContext();
  const DownloadPair pair{item.courseid, item.fileid};
  switch (item.dstate) {
    case kDownloadRunning:
      // On Started the row becomes running with no progress, length or path yet. AlreadyComplete
      // only changes the item, so the list shows it as complete. Failed returns without touching
      // the list.
      switch (StartRunning(item)) {
        case RunStart::Started:
          TakeSlot(item, force);
          SaveRow(item.courseid, item.fileid, kDownloadRunning, 0, 0, "");
          break;
        case RunStart::AlreadyComplete: item.dstate = kDownloadComplete; break;
        case RunStart::Failed: return false;
      }
      break;
    case kDownloadPaused:
      // Pausing stops the engine task and frees the slot at once. The row is not saved here;
      // OnFetchNotice saves a paused row when a stopped notice arrives.
      Engine()->StopTask(item.courseid, item.fileid, 0);
      context.RemoveActiveDownload(pair);
      PostToMainWindow(UM_START_NEXT_DOWNLOAD);
      break;
    // A waiting file only has its row saved; StartNextWaiting starts it once a slot is free.
    case kDownloadWaiting: SaveRow(item.courseid, item.fileid, kDownloadWaiting, 0, 0, ""); break;
    default: break;
  }
  return ShowInList(item);
}

// Asks for the links and hands the file's tasks to the engine. Failed (the row failed) when the
// links could not be had, unless the service cannot be reached and the file is whole in the cache
// already: nothing needs fetching then, and the row stays complete.
CDownloadManager::RunStart CDownloadManager::StartRunning(CourseFileItem& item) {
  FileLinks links;
  // serviceUnreachable_ is set again on every call, so it speaks only of the latest start.
  const bool linked = playback_.GetFileLinks(item, links, false);
  serviceUnreachable_ = !linked && links.unreachable;
  if (!linked) {
    // Example: no network, but the cache holds the whole file. Then no box is shown, the row stays
    // as it was, and StartDownload shows the item as complete.
    if (links.unreachable && playback_.CompleteInCache(item)) {
      Log("Warning: The service cannot be reached; course ID=%d, file ID=%d is complete in the cache.", item.courseid,
          item.fileid);
      return RunStart::AlreadyComplete;
    }
    ShowBoxOverMovie(links.errorText, BoxText(kDownloadErrorCaption, "下载课件错误"), MB_ICONERROR);
    item.dstate = kDownloadFailed;
    UpdateRow(item.courseid, item.fileid, kDownloadFailed, item.filelen, static_cast<int>(item.progress), 0);
    // Another file gets the slot, unless the service cannot be reached: the next file would only
    // meet the same box, and so would every waiting file after it.
    if (!serviceUnreachable_) PostToMainWindow(UM_START_NEXT_DOWNLOAD);
    // The failed row keeps the stored progress, length and path; when no row is stored, none is
    // saved.
    DownloadRecord row;
    if (db_.QueryDownload(GetContext().UserName(), item.courseid, item.fileid, row)) {
      SaveRow(item.courseid, item.fileid, kDownloadFailed, row.progress, row.filelen, row.filepath);
    }
    return RunStart::Failed;
  }
  playback_.StoreLinks(item, links);
  const std::string folder = PrepareCacheFolder();
  // The main task carries kNoSlave. A lesson with a document slave adds a second task for the
  // slave file, with its own address and the same cache folder.
  AddTask(item, kNoSlave, item.filetype, links.mainAddress, folder);
  if (item.slavefiletype == kDocumentSlave) AddTask(item, item.slavefileid, kDocumentFile, links.slaveAddress, folder);
  return RunStart::Started;
}

void CDownloadManager::AddTask(const CourseFileItem& item, int slaveFileId, int fileType, const std::string& address,
                               const std::string& cacheFolder) {
  FetchTask task;
  task.courseId = item.courseid;
  task.fileId = item.fileid;
  task.slaveFileId = slaveFileId;
  task.notifyWindow = windows_.MainWindow();
  task.notifyMessage = UM_DOWNLOAD_ERROR;
  task.cacheFolder = cacheFolder;
  task.fileType = fileType;
  task.downloadUrl = address;
  // Every movie of a document (a three-screen lesson's too) is named after the lesson's file id,
  // as the media server names them while they play.
  task.fileName =
      CacheFileName(GetContext().UserId(), item.fileid,
                    fileType == kDocumentFile ? CacheNameKind::DocumentPage : CacheNameKind::Video, address);
  // No callback is given: the engine's notices go to the main window with UM_DOWNLOAD_ERROR as
  // their message.
  Engine()->AddTask(task, nullptr);
}

void CDownloadManager::TakeSlot(const CourseFileItem& item, bool force) {
  CAppContext& context = GetContext();
  DownloadPair pair{item.courseid, item.fileid};
  // Without force the file always joins the active set, even when every slot is taken; with force
  // it joins plainly while a slot is free.
  if (!force || context.ActiveDownloadCount() < context.GetDownloadOptions().downloadnum) {
    context.AddActiveDownload(pair, false);
    return;
  }
  // Forced while all slots are taken: after AddActiveDownload(pair, true), pair names the download
  // that was displaced. That download is stopped in the engine and reported with
  // UM_DOWNLOAD_RECORD.
  context.AddActiveDownload(pair, true);
  // (0, 0) comes back when the file already held a slot: nothing was displaced.
  if (pair.fileId == 0) return;
  Engine()->StopTask(pair.courseId, pair.fileId, 0);
  PostToMainWindow(UM_DOWNLOAD_RECORD, pair.courseId, pair.fileId);
}

bool CDownloadManager::ShowInList(const CourseFileItem& item) {
  if (!view_) return true;
  // Without the course's element there is nothing to insert the file after, so the whole list is
  // rebuilt instead; a file already shown needs nothing more.
  if (!view_->HasElement(item.courseid, 0)) {
    PostToMainWindow(UM_REFRESH_DOWNLOAD_LIST);
    return true;
  }
  if (view_->HasElement(item.courseid, item.fileid)) return true;
  if (!view_->InsertElementAfter(item.courseid, item)) {
    Log("Error : new CDownloadListElementUI failed !!!");
    return false;
  }
  return true;
}

// ---- the engine's notices ----

void CDownloadManager::OnFetchNotice(const FetchNotice& notice) {
  // Lesson XML tasks have no download row; their notices are logged and dropped.
  if (notice.fileType == kLessonXmlFile) {
    Log("Error: Recv XML download information!!! course ID = %d, file ID = %d, slave file ID = %d", notice.courseId,
        notice.fileId, notice.slaveFileId);
    return;
  }
  // A document slave task's notices matter only once it completes; its progress, stop and failure
  // leave both the row and the list alone.
  if (notice.fileType == kDocumentFile && notice.slaveFileId != kNoSlave && notice.status != kFetchStatusComplete) {
    if (notice.status == kFetchStatusFailed) {
      Log("Error: download pdf part failed! course ID = %d, file ID = %d, slave file ID = %d", notice.courseId,
          notice.fileId, notice.slaveFileId);
    }
    return;
  }

  CAppContext& context = GetContext();
  const DownloadPair pair{notice.courseId, notice.fileId};
  int percent = Percent(notice.receivedLength, notice.totalLength);
  int listState = kDownloadNone;
  DownloadRecord row;
  // A notice never brings back a row that was deleted meanwhile (a stopped task reports once more).
  const bool hasRow = db_.QueryDownload(context.UserName(), notice.courseId, notice.fileId, row);
  switch (notice.status) {
    case kFetchStatusNone:
      Log("Warn : UpdateFileDownloadState status is null");
      listState = kDownloadNone;
      break;
    case kFetchStatusProgress:
      // Progress saves the row as running with the percent, total and path the engine reports.
      if (hasRow)
        SaveRow(notice.courseId, notice.fileId, kDownloadRunning, percent, notice.totalLength, notice.localPath);
      // A document's row follows its movies (ContinueDocument), not one movie's bytes.
      if (notice.fileType == kDocumentFile && notice.slaveFileId == kNoSlave) return;
      listState = kDownloadRunning;
      break;
    case kFetchStatusComplete:
    case kFetchStatusAlreadyComplete:
      // For a document, ContinueDocument returns false while more movie links remain, so the slot
      // stays taken until the last movie is done.
      if (notice.fileType == kDocumentFile && !ContinueDocument(notice)) return;
      context.RemoveActiveDownload(pair);
      PostToMainWindow(UM_START_NEXT_DOWNLOAD);
      // The slot is freed either way, but a file found complete again whose row already says so
      // needs no rewrite and no list change.
      if (notice.status == kFetchStatusAlreadyComplete && hasRow && row.dstate == kDownloadComplete) return;
      if (hasRow)
        SaveRow(notice.courseId, notice.fileId, kDownloadComplete, 100, notice.totalLength,
                FinalPath(notice.localPath));
      listState = kDownloadComplete;
      percent = 100;
      break;
    case kFetchStatusStopped:
      // A paused row keeps no progress, length or path; DeleteCacheFiles then searches the user's
      // cache folder.
      if (hasRow) SaveRow(notice.courseId, notice.fileId, kDownloadPaused, 0, 0, "");
      listState = kDownloadPaused;
      break;
    case kFetchStatusFailed:
      ShowBoxOverMovie(FillText(BoxText(kDownloadFailedText, "课件下载失败！\\n%s"), notice.errorText),
                       BoxText(kDownloadFailedCaption, "下载失败"), MB_ICONERROR);
      context.RemoveActiveDownload(pair);
      PostToMainWindow(UM_START_NEXT_DOWNLOAD);
      // The partial file stays where it is, so the row keeps its path and what it had.
      if (hasRow) SaveRow(notice.courseId, notice.fileId, kDownloadFailed, row.progress, row.filelen, row.filepath);
      listState = kDownloadFailed;
      break;
    // An unknown status ends here without touching the list.
    default: Log("Error: this is impossible. The File DL Status Value = %d", notice.status); return;
  }
  Log("~~~Update status = %d, courseid=%d, fileid=%d", notice.status, notice.courseId, notice.fileId);
  UpdateRow(notice.courseId, notice.fileId, listState, notice.totalLength, percent, notice.speed);
}

bool CDownloadManager::ContinueDocument(const FetchNotice& notice) {
  if (notice.fileType != kDocumentFile) return false;
  float fraction = 0;
  // Take hands back the document's next movie link and how much of the document is done, or an
  // empty link when none is left.
  const std::string link = GetDownloadLinkQueue().Take(notice.courseId, notice.fileId, fraction);
  bool result = false;
  if (!link.empty()) {
    // Example: a fraction of 0.425 gives 42.5 + 0.5 = 43, truncated to 43 percent.
    const int percent = static_cast<int>(fraction * 100 + 0.5f);
    DownloadRecord row;
    // A row that is already complete stays complete while later movies are fetched, and its list
    // row is left alone.
    const bool complete = db_.QueryDownload(GetContext().UserName(), notice.courseId, notice.fileId, row) &&
                          row.dstate == kDownloadComplete;
    const int state = complete ? kDownloadComplete : kDownloadRunning;
    CourseFileItem item;
    item.courseid = notice.courseId;
    item.fileid = notice.fileId;
    // The next movie reuses the notice's slave file id, so a slave chain goes on as a slave chain.
    AddTask(item, notice.slaveFileId, kDocumentFile, link, PrepareCacheFolder());
    if (notice.slaveFileId == kNoSlave && state != kDownloadComplete) {
      UpdateRow(notice.courseId, notice.fileId, state, notice.totalLength, percent, notice.speed);
    }
  } else {
    // With no link left, only a main-task notice means the document is done. The end of a slave
    // chain returns false, so OnFetchNotice drops that notice.
    result = notice.slaveFileId == kNoSlave;
  }
  if (notice.slaveFileId == kNoSlave) {
    // Every main-task notice stores the final path of the latest movie in the row.
    db_.UpdateDownloadPath(GetContext().UserName(), notice.courseId, notice.fileId, FinalPath(notice.localPath));
  }
  return result;
}

void CDownloadManager::OnDownloadEvicted(int courseId, int fileId) {
  const std::string user = GetContext().UserName();
  CourseFileItem item;
  if (!db_.GetCourseFile(user, courseId, fileId, item)) return;
  DownloadRecord row;
  // The length comes from the download row when there is one, else from the course file; progress
  // and path always come from the course file.
  const int64_t length = db_.QueryDownload(user, courseId, fileId, row) ? row.filelen : item.filelen;
  SaveRow(courseId, fileId, kDownloadWaiting, static_cast<int>(item.progress), length, item.filepath);
  UpdateRow(courseId, fileId, kDownloadWaiting, length, static_cast<int>(item.progress), 0);
}

void CDownloadManager::StartNextWaiting() {
  CAppContext& context = GetContext();
  // Starts one file per call, and only when signed in with a slot free. The file must still be
  // waiting, with positive ids, or nothing starts.
  if (!context.IsSignedIn()) return;
  if (context.ActiveDownloadCount() >= context.GetDownloadOptions().downloadnum) return;
  const std::string user = context.UserName();
  int courseId = 0, fileId = 0;
  if (!db_.GetNextWaiting(user, courseId, fileId)) return;
  CourseFileItem item;
  if (!db_.GetCourseFile(user, courseId, fileId, item)) return;
  if (item.courseid <= 0 || item.fileid <= 0 || item.dstate != kDownloadWaiting) return;
  item.dstate = kDownloadRunning;
  // A running start without force takes a slot without displacing anyone.
  StartDownload(item, false);
}

// ---- deleting and reconciling ----

bool CDownloadManager::DeleteFileDownload(const CourseFileItem& item) {
  CAppContext& context = GetContext();
  const PlayingFile playing = context.GetPlayingFile();
  // The file now playing cannot be deleted; false leaves everything as it was.
  if (playing.courseId == item.courseid && playing.fileId == item.fileid) return false;

  // Only running and complete files have their engine task stopped; paused, waiting and failed
  // ones go straight on to the slot and row steps.
  if (item.dstate == kDownloadRunning || item.dstate == kDownloadComplete) {
    Engine()->StopTask(item.courseid, item.fileid, 0);
  }
  // A deleted download frees its slot at once.
  const DownloadPair pair{item.courseid, item.fileid};
  if (context.IsActiveDownload(pair)) {
    context.RemoveActiveDownload(pair);
    PostToMainWindow(UM_START_NEXT_DOWNLOAD);
  }

  const std::string user = context.UserName();
  DownloadRecord row;
  // Without a stored row nothing is deleted, even though the task was stopped and the slot freed
  // above.
  if (!db_.QueryDownload(user, item.courseid, item.fileid, row)) return false;
  // Files go first, while the row's path still tells where they lie.
  DeleteCacheFiles(item, row);
  bool courseEmptied = false;
  if (!db_.DeleteDownload(user, item.courseid, item.fileid, courseEmptied)) return false;
  db_.DeleteStoredLinks(user, item.courseid, item.fileid);
  if (view_) {
    view_->RemoveElement(item.courseid, item.fileid);
    // courseEmptied reports that the course's last file was deleted, so the course element goes as
    // well; a list left empty switches to the empty page.
    if (courseEmptied) view_->RemoveElement(item.courseid, 0);
    if (view_->IsEmpty()) view_->ShowEmptyPage();
  }
  return true;
}

// Every cache file of this user's download of the file (IsCacheFileOf).
void CDownloadManager::DeleteCacheFiles(const CourseFileItem& item, const DownloadRecord& row) {
  // A paused row keeps no path; its partial files lie in the cache folder.
  const std::string folder = row.filepath.empty() ? CacheFolderOfUser() : FolderOf(row.filepath);
  // An empty folder, from a path without '/' or no cache folder, deletes nothing.
  if (folder.empty()) return;
  const long userId = static_cast<long>(GetContext().UserId());
  const bool threeScreens = item.slavefiletype == kDocumentSlave;
  // IsCacheFileOf picks this user's files for the lesson's file id, with threeScreens set when the
  // lesson has a document slave file.
  for (const std::string& name : FilesIn(folder, [&](const std::string& candidate) {
         return IsCacheFileOf(candidate, userId, item.fileid, threeScreens);
       })) {
    // A file that cannot be removed is only logged; the others are still tried and the row is
    // still deleted.
    if (unlink((folder + name).c_str()) != 0)
      Log("Error : Delete cache file failed! the path is : %s", (folder + name).c_str());
  }
}

void CDownloadManager::ReconcileDownloads() {
  const std::string user = GetContext().UserName();
  std::vector<DownloadRecord> rows;
  if (!db_.GetDownloadPaths(user, rows)) return;
  for (const DownloadRecord& row : rows) {
    // Rows without a path, such as paused or waiting ones, are kept. A row whose file, whole or
    // partial, is gone is deleted together with its stored links.
    if (row.filepath.empty() || FindDownloadedFile(row)) continue;
    bool courseEmptied = false;
    db_.DeleteDownload(user, row.courseid, row.fileid, courseEmptied);
    db_.DeleteStoredLinks(user, row.courseid, row.fileid);
  }
}

bool CDownloadManager::FindDownloadedFile(const DownloadRecord& row) {
  const std::string path = FinalPath(row.filepath);
  const std::string folder = FolderOf(path);
  const std::string name = path.substr(folder.size());
  if (folder.empty() || name.empty()) return false;
  // Prefix match: for "/c/a.mp4.downloadtemp" the folder is "/c/" and the name is "a.mp4", so
  // either "a.mp4" or "a.mp4.downloadtemp" keeps the row.
  return !FilesIn(folder, [&](const std::string& candidate) { return candidate.rfind(name, 0) == 0; }).empty();
}

// ---- helpers ----

int CDownloadManager::ShowBoxOverMovie(const std::string& text, const std::string& caption, uint32_t style) {
  const WindowHandle flash = FindWindow(kFlashWndClass);
  // The Flash window is told to block its mouse during the modal box, and only when it is shown.
  if (flash != kNoWindow && windows_.FlashWindowVisible()) PostMessage(flash, UM_FLASH_BLOCK_MOUSE);
  const int answer = ShowPrompt(windows_.MainWindow(), text, caption, style);
  // Looked up again after the box, because the Flash window may have closed meanwhile; its mouse
  // is allowed again only after IDOK.
  const WindowHandle after = FindWindow(kFlashWndClass);
  if (answer == IDOK && after != kNoWindow) PostMessage(after, UM_FLASH_ALLOW_MOUSE);
  return answer;
}

void CDownloadManager::PostToMainWindow(uint32_t message, intptr_t wParam, intptr_t lParam) {
  PostMessage(windows_.MainWindow(), message, wParam, lParam);
}

bool CDownloadManager::SaveRow(int courseId, int fileId, int state, int progress, int64_t length,
                               const std::string& path) {
  // The record is built from the arguments alone for the signed-in user; fields not set here, such
  // as downtime, keep the record's defaults.
  DownloadRecord record;
  record.username = GetContext().UserName();
  record.courseid = courseId;
  record.fileid = fileId;
  record.dstate = state;
  record.progress = progress;
  record.filelen = length;
  record.filepath = path;
  return db_.SaveDownload(record);
}

void CDownloadManager::UpdateRow(int courseId, int fileId, int state, int64_t length, int percent, int64_t speed) {
  if (view_) view_->UpdateRow(DownloadRowState{courseId, fileId, state, length, percent, speed});
}

}  // namespace orin
