#pragma once
// What the download-list refresher fills: the main window's download list, implemented by the
// GUI (and by tests). Kept to one call so the list never shows half a page.
#include "storage/course_file_item.h"

namespace orin {

class IDownloadListSink {
 public:
  virtual ~IDownloadListSink() = default;

  // The refresher's worker thread. One page of the user's downloaded courses, the most recently
  // changed first, each course node holding its downloaded files as children. An implementation
  // carries the page to its own thread (posting it) before touching any window; the refresher
  // posts UM_DOWNLOAD_LIST_READY right after this call returns.
  virtual void ShowDownloadPage(int page, CourseFileItems courses) = 0;
};

}  // namespace orin
