#include "net/refresh_download_wnd.h"

#include "app/app_context.h"
#include "net/download_list_sink.h"
#include "storage/course_db.h"

namespace orin {

CRefreshDownloadWnd::CRefreshDownloadWnd(WindowHandle mainWindow, IDownloadListSink& list, int page, CCourseDB& db)
    : mainWindow_(mainWindow), list_(list), page_(page), db_(db) {}

CRefreshDownloadWnd::~CRefreshDownloadWnd() { EndThread(true); }

void CRefreshDownloadWnd::Run() {
  int total = 0;
  CourseFileItems courses;
  db_.GetDownloadList(GetContext().UserName(), page_, total, courses);
  // A stopped refresh is being replaced: its page would overwrite the newer one.
  if (StopRequested()) return;
  list_.ShowDownloadPage(page_, std::move(courses));
  PostMessage(mainWindow_, UM_DOWNLOAD_LIST_READY, total, 0);
}

}  // namespace orin
