#pragma once
// The main window's routes of playback and downloads: PlayCourseFile, the play requests of the
// browser (UM_PLAY_FROM_WEB) and of the play window's course list (UM_PLAY_ITEM), the end of a
// viewing (UM_PLAY_CLOSED), the missing player (UM_FLASH_MISSING), the engine's notices
// (UM_DOWNLOAD_ERROR with wParam 0), downloads that lost their slot (UM_DOWNLOAD_RECORD) and free
// slots (UM_START_NEXT_DOWNLOAD), and the steps of a sign-in and a sign-out that concern them.
// Owns playback launch and download management and is the windows they ask for
// (IPlaybackWindows): the play window, the media server's port and clients, the progress upload.
//
// Everything here runs on the UI thread.
#include <memory>

#include "course/download_list_view.h"
#include "course/download_manager.h"
#include "course/playback_launch.h"
#include "course/playback_windows.h"
#include "platform/message_bus.h"
#include "ui/play_windows.h"

namespace orin {

class CAppServices;
class CMainWnd;

// The download list while the main window shows none: it needs nothing, so every element counts
// as present (nothing is inserted and no refresh is asked for) and every other step does nothing.
class CNullDownloadListView final : public IDownloadListView {
 public:
  bool HasElement(int, int) const override { return true; }
  bool InsertElementAfter(int, const CourseFileItem&) override { return true; }
  void UpdateRow(const DownloadRowState&) override {}
  void RemoveElement(int, int) override {}
  bool IsEmpty() const override { return false; }
  void ShowEmptyPage() override {}
  void SetPlaying(int, int) override {}
};

class CPlaybackRoutes final : public IPlaybackWindows {
 public:
  // Both must outlive the object.
  CPlaybackRoutes(CMainWnd& mainWindow, CAppServices& services);
  ~CPlaybackRoutes() override;

  // The main window's messages of playback and downloads; false (untouched) for any other.
  bool HandleMessage(Message& message);

  // Plays file `fileId` of course `id` (a snapshot id when `snapshot`); file id 0 plays the first
  // file of the course, depth-first in item order. Shows "没有课件信息" when there is no such
  // course or file. True when the file plays.
  bool PlayCourseFile(int id, int fileId, bool snapshot);

  // After each sign-in, once the media server and the engine run: the stored downloads checked
  // against the cache, downloads a killed client left running waiting again, and one waiting
  // download started per free slot.
  void AfterSignIn();
  // After a sign-in: the pending command of the command line plays its file or queues its course.
  void RunPendingCommand();
  // At a sign-out: the running downloads stop and wait for the user's next sign-in.
  void OnSignedOut();

  // The download list the downloads and the playing mark are shown in; nullptr: none on screen.
  void SetDownloadListView(IDownloadListView* view);
  IDownloadListView& DownloadListView() const { return *downloadList_; }
  CPlaybackLaunch& Playback() { return playback_; }
  CDownloadManager& Downloads() { return downloads_; }
  CPlayWindows& PlayWindows() { return playWindows_; }

  // IPlaybackWindows.
  WindowHandle MainWindow() const override;
  bool FlashPresent() const override;
  bool FlashWindowVisible() const override;
  bool OpenPlayWindow(const CourseFileItem& course, const CourseFileItem& item) override;
  void ShowPlayWindow() override;
  int MediaServerPort() const override;
  void CloseAllMediaClients(bool stopTasks) override;
  void StartProgressUpload() override;

 private:
  // UM_PLAY_ITEM: the file chosen in the play window's course list.
  void PlayChosenFile(const CourseFileItem& item, const CourseFileItem& course);
  // UM_PLAY_CLOSED: the viewing ends.
  void OnPlayClosed();
  void OnFlashMissing(bool showHint);
  // The pending command's download: every file of `node`'s subtree that is not downloaded or
  // downloading yet starts, or waits for a slot.
  void QueueCourseFiles(const CourseFileItem& node);
  // The course's tree from the service, or the one stored when it was last played while the
  // service cannot be reached.
  std::unique_ptr<CourseFileItem> CourseTree(int id, bool snapshot);
  void ShowNoCourseFileBox();

  CMainWnd& main_;
  CAppServices& services_;
  CPlayWindows playWindows_;
  CPlaybackLaunch playback_;
  CDownloadManager downloads_;
  CNullDownloadListView nullList_;
  IDownloadListView* downloadList_ = &nullList_;
};

}  // namespace orin
