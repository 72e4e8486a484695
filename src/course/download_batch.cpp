/*
 * Implements pause-all, requeue and resume-all on the download page. Each action lists the user's
 * stored downloads through DownloadsIn. It then changes each one's state, either in the database
 * directly or by handing the item, with a new dstate, to CDownloadManager::StartDownload. Each
 * function counts the files it changed.
 */
#include "course/download_batch.h"

#include <vector>

#include "app/app_context.h"

namespace orin {
namespace {

// The user's stored downloads whose state is one of `states`, as the manager's items.
std::vector<CourseFileItem> DownloadsIn(CCourseDB& db, const std::string& user, std::initializer_list<int> states) {
  // Rows keep the order GetDownloadPaths gives. A failed query gives an empty list, and a row
  // whose course file cannot be read is skipped.
  std::vector<CourseFileItem> items;
  std::vector<DownloadRecord> rows;
  if (!db.GetDownloadPaths(user, rows)) return items;
  for (const DownloadRecord& row : rows) {
    CourseFileItem item;
    if (!db.GetCourseFile(user, row.courseid, row.fileid, item)) continue;
    for (int state : states) {
      if (item.dstate == state) items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace

int PauseAllDownloads(CDownloadManager& downloads, CCourseDB& db, IDownloadListView* view) {
  const std::string user = GetContext().UserName();
  int paused = 0;
  for (const CourseFileItem& item : DownloadsIn(db, user, {kDownloadWaiting})) {
    DownloadRecord row;
    if (!db.QueryDownload(user, item.courseid, item.fileid, row)) continue;
    row.dstate = kDownloadPaused;
    row.downtime.clear();
    if (!db.SaveDownload(row)) continue;
    if (view)
      view->UpdateRow(DownloadRowState{item.courseid, item.fileid, kDownloadPaused, row.filelen, row.progress, 0});
    ++paused;
  }
  // Setting dstate to paused makes StartDownload stop the engine task, free the slot and post the
  // next-start message. Each file is counted whatever StartDownload returns.
  for (CourseFileItem& item : DownloadsIn(db, user, {kDownloadRunning})) {
    item.dstate = kDownloadPaused;
    downloads.StartDownload(item, false);
    ++paused;
  }
  return paused;
}

int RequeueInterruptedDownloads(CCourseDB& db) {
  CAppContext& context = GetContext();
  const std::string user = context.UserName();
  int requeued = 0;
  for (const CourseFileItem& item : DownloadsIn(db, user, {kDownloadRunning})) {
    // A file still holding a slot has a task running and stays as it is.
    if (context.IsActiveDownload(DownloadPair{item.courseid, item.fileid})) continue;
    DownloadRecord row;
    if (!db.QueryDownload(user, item.courseid, item.fileid, row)) continue;
    row.dstate = kDownloadWaiting;
    row.downtime.clear();
    if (db.SaveDownload(row)) ++requeued;
  }
  return requeued;
}

int ResumeAllDownloads(CDownloadManager& downloads, CCourseDB& db) {
  CAppContext& context = GetContext();
  int resumed = 0;
  // Once the service cannot be reached, the rest wait instead of each asking it (and each showing
  // the same box).
  bool noService = false;
  for (CourseFileItem& item : DownloadsIn(db, context.UserName(), {kDownloadPaused, kDownloadFailed})) {
    // Checked for each file, since each running start takes a slot. With downloadnum 2 and none
    // active, the first two files run and the rest wait.
    const bool slotFree = !noService && context.ActiveDownloadCount() < context.GetDownloadOptions().downloadnum;
    item.dstate = slotFree ? kDownloadRunning : kDownloadWaiting;
    if (downloads.StartDownload(item, false)) {
      ++resumed;
    } else if (slotFree && downloads.ServiceWasUnreachable()) {
      noService = true;
    }
  }
  return resumed;
}

}  // namespace orin
