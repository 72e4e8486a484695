#pragma once
// The main window's download page and the routes of downloading: the download list
// ("downloadlist") with its paging ("PageCtrl") and its empty and list states ("downloadPage"),
// the list refresher that fills a page, the list's notifications (play, start or pause, delete,
// another page), pause all and resume all, and the messages of the download selection and
// settings windows. The main window hands it its messages and notifications first.
#include <QObject>
#include <memory>
#include <string>

#include "platform/message_bus.h"
#include "storage/course_file_item.h"
#include "ui/notify_ui.h"

class QWidget;

namespace orin {

class CAppServices;
class CDownloadListElementUI;
class CDownloadListView;
class CDownloadManager;
class CPageControlUI;
class CPlaybackLaunch;
class CRefreshDownloadWnd;
class WindowImplBase;

// UM_START_DOWNLOAD's file: an owned copy of the list element's course item.
struct CourseItemPayload : Payload {
  explicit CourseItemPayload(const CourseFileItem& file) : item(file.Clone()) {}
  std::unique_ptr<CourseFileItem> item;
};

class CDownloadPage : public QObject {
  Q_OBJECT

 public:
  // Everything given must outlive the page; `window` is the main window.
  CDownloadPage(WindowImplBase& window, CAppServices& services, CDownloadManager& downloads, CPlaybackLaunch& playback);
  // Stops the refresher (waits for its thread).
  ~CDownloadPage() override;

  // UI thread.
  // The page's controls for the main window's skin ("DownloadListView", "PageControl"); nullptr
  // for other class names.
  static QWidget* CreateControl(const std::string& className);
  // A message of the main window; true when it was this page's.
  bool HandleMessage(Message& message);
  // A notification of the main window's controls; true when it was this page's.
  bool Notify(TNotifyUI& msg);
  // The page is shown ("downloadbtn", or the browser's history): the current page is read again.
  void Show();
  // After each sign-in: a shown page is read again.
  void AfterSignIn();
  // After a sign-out: the list empties and goes back to page 1.
  void OnSignedOut();
  // Before the services shut down: the refresher ends.
  void Shutdown();

  CDownloadListView* List() const;
  CPageControlUI* PageControl() const;

 private:
  // The refresher of the list's page `page` (below 1: the page control's current one).
  void RestartRefresher(int page);
  void StopRefresher();
  void OnDownloadListReady(int total);
  // The account menu's settings entry: the open settings window, or a new one.
  void OpenSettings();
  // UM_OPEN_DOWNLOAD_SELECTION: a new selection window for the course replaces an open one.
  void OpenSelection(int courseId, int snapshotId);
  void ShowAddResult(intptr_t count);
  void StartDownloadOf(Message& message);
  void GoToPlay(CDownloadListElementUI* element);
  void StartOrPause(CDownloadListElementUI* element);
  void Delete(CDownloadListElementUI* element);
  void PauseAll();
  void ResumeAll();
  int CurrentPage() const;

  WindowImplBase& window_;
  CAppServices& services_;
  CDownloadManager& downloads_;
  CPlaybackLaunch& playback_;
  std::unique_ptr<CRefreshDownloadWnd> refresher_;
};

}  // namespace orin
