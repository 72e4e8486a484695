#pragma once
// The play window: a title bar with the course name, the player (CFlashWnd) on the left and the
// course's item tree on the right, with a folding tab (CFolderWnd) at the tree's edge. A file
// chosen in the tree goes to the main window to be played (UM_PLAY_ITEM); playback switches the
// playing file with UM_SWITCH_PLAY_FILE; closing tells the main window (UM_PLAY_CLOSED).
#include <QPointer>
#include <memory>

#include "course/playback_windows.h"
#include "ui/flash_wnd.h"
#include "ui/folder_wnd.h"
#include "ui/window_impl_base.h"

namespace orin {

class CCourseListView;

class CPlayWnd : public WindowImplBase {
  Q_OBJECT

 public:
  // `mainWindow` gets the window's requests; `mediaPort` names the media server's port for the player.
  CPlayWnd(WindowHandle mainWindow, const CourseFileItem& course, const CourseFileItem& item,
           CFlashWnd::PortSource mediaPort);
  ~CPlayWnd() override;

  std::string GetWindowClassName() const override { return kPlayWndClass; }
  std::string GetSkinFile() const override { return "PlayWnd.ui"; }

  // UI thread.
  const CourseFileItem& Course() const { return *course_; }
  const CourseFileItem& PlayingItem() const { return *item_; }
  CFlashWnd* FlashWindow() const { return flash_; }
  CFolderWnd* FolderWindow() const { return folder_; }
  CCourseListView* CourseList() const;
  // Switches the playing file (what UM_SWITCH_PLAY_FILE does).
  void SwitchFile(const CourseFileItem& item, const CourseFileItem& course);
  // Folds the course list away (true) or brings it back.
  void FoldCourseList(bool fold);
  // A key that went down in the window (virtual-key code): true when the window took it.
  bool OnKeyDown(int virtualKey);

 protected:
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  intptr_t HandleCustomMessage(Message& message, bool& handled) override;
  void OnSysCommand(int command, bool& handled) override;
  void OnWindowStateChanged() override;
  void OnFinalMessage() override;
  QWidget* CreateControl(const std::string& className) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FillList();
  void PlaceFolderWindow();
  void ResizeCourseName();
  void UpdateCaptionButtons();
  void CloseAndTellMainWindow();
  bool IsOurKeyTarget(QObject* watched) const;

  WindowHandle mainWindow_;
  std::unique_ptr<CourseFileItem> course_;
  std::unique_ptr<CourseFileItem> item_;
  CFlashWnd::PortSource mediaPort_;
  QPointer<CFlashWnd> flash_;
  QPointer<CFolderWnd> folder_;
};

}  // namespace orin
