#pragma once
// Pause all and resume all on the download page: every stored download of the signed-in user at
// once, through download management, so the slots and the rows stay as one file's click leaves them.
#include "course/download_list_view.h"
#include "course/download_manager.h"
#include "storage/course_db.h"

namespace orin {

// UI thread. Every waiting download becomes paused (its row and list row at once: no task runs
// for it), then every running one is paused in the engine (its row follows the engine's notice).
// Waiting rows go first, so a slot freed by a pause starts none of them. Returns how many were
// paused. `view` may be nullptr.
int PauseAllDownloads(CDownloadManager& downloads, CCourseDB& db, IDownloadListView* view);

// UI thread, after a sign-in. Downloads stored as running that no task runs (a client that ended
// without its shutdown, killed or cut off, left them so) wait again, so StartNextWaiting resumes
// them. Returns how many.
int RequeueInterruptedDownloads(CCourseDB& db);

// UI thread. Every paused or failed download starts again in stored order: downloading while a
// slot is free, waiting once they are taken or once a start found the service unreachable.
// Returns how many were started or queued.
int ResumeAllDownloads(CDownloadManager& downloads, CCourseDB& db);

}  // namespace orin
