#pragma once
// The download selection window: opened by a course's download link, it reads the course's
// detail on a worker (a waiting animation meanwhile), lists its chapters and files with tick boxes
// and, on "开始下载", checks that the cache has room for the ticked files, then hands each of them
// to the main window's download management and tells it how many were added.
#include <memory>
#include <string>

#include "ui/window_impl_base.h"

namespace orin {

class CCourseDB;
class CCourseLoadListView;
class CGetCourseInfoTask;

class CDownloadListWnd : public WindowImplBase {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "__OrinPlayerDownloadListWnd__";
  static constexpr unsigned kCourseNameStyle = 0x8024;

  // `owner` (the main window) gets the files to start; one of the ids is normally 0. `db` must
  // outlive the window.
  CDownloadListWnd(WindowHandle owner, int courseId, int snapshotId, CCourseDB& db);
  // Stops the course-detail task and waits for its thread.
  ~CDownloadListWnd() override;

  std::string GetWindowClassName() const override { return kClassName; }
  std::string GetSkinFile() const override { return "DownloadListWnd.ui"; }

  // UI thread.
  CCourseLoadListView* List() const;
  int CourseId() const { return courseId_; }
  int SnapshotId() const { return snapshotId_; }
  // Start: stores the course for the signed-in user and hands every ticked active file, in list
  // order, to the owner (downloading while a slot is free, else waiting); then has the download
  // list read again. Returns how many files were handed over, -1 when the course could not be
  // stored. Nothing is handed over, and the box says how much room is missing, when the cache
  // folder's file system cannot hold the ticked files (`roomMissing` is then set).
  int Start(bool* roomMissing = nullptr);

 protected:
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  intptr_t HandleCustomMessage(Message& message, bool& handled) override;
  void OnFinalMessage() override;
  QWidget* CreateControl(const std::string& className) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowList(bool shown);
  void UpdateStartButton();
  bool EnoughRoomFor(int files);

  const WindowHandle owner_;
  const int courseId_;
  const int snapshotId_;
  CCourseDB& db_;
  std::unique_ptr<CGetCourseInfoTask> task_;
};

}  // namespace orin
