#pragma once
// The download-list refresher: reads one page of the signed-in user's downloaded courses on a
// worker thread, hands it to the download list and tells the main window how many downloaded
// courses there are in all.
#include "common/thread.h"
#include "platform/message_bus.h"
#include "platform/window_messages.h"

namespace orin {

class CCourseDB;
class IDownloadListSink;

class CRefreshDownloadWnd : public CThread {
 public:
  // `list` and `db` must outlive the task. `page` counts from 1.
  CRefreshDownloadWnd(WindowHandle mainWindow, IDownloadListSink& list, int page, CCourseDB& db);
  // Stops the refresh and waits for its thread.
  ~CRefreshDownloadWnd() override;

  int Page() const { return page_; }

 protected:
  void Run() override;

 private:
  const WindowHandle mainWindow_;
  IDownloadListSink& list_;
  const int page_;
  CCourseDB& db_;
};

}  // namespace orin
