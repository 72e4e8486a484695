#pragma once
// The settings window of the signed-in learner: how many files download at once, the folder the
// course files go to (with a folder chooser that refuses what is not a folder), the data-centre
// speed test (its progress text moves once a second; the fastest centre becomes the chosen one),
// and the room each downloaded course takes in the cache, with a delete per course. OK stores the
// options, Cancel leaves them as they were.
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/window_impl_base.h"

class QComboBox;
class QLineEdit;

namespace orin {

class CCourseDB;
class CGetFastIdcTask;

class CSetWnd : public WindowImplBase {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "__OrinPlayerSetWnd__";
  // The speed test's progress text moves on this 1-second timer.
  static constexpr int kSpeedTestTimer = 2048;
  static constexpr int kSpeedTestTimerMs = 1000;
  // Interface texts (number, built-in text).
  static constexpr int kInvalidFolderText = 116;     // "您指定的保存路径无效！"
  static constexpr int kInvalidFolderCaption = 117;  // "无效路径"

  // Asks the learner for a folder: the chosen path, or nothing when the chooser was cancelled.
  using FolderChooser =
      std::function<std::optional<std::string>(QWidget* owner, const std::string& title, const std::string& start)>;
  // Deletes every download of a course (the main window's download management).
  using CourseDeleter = std::function<void(int courseId)>;

  // `db` must outlive the window.
  CSetWnd(CCourseDB& db, CourseDeleter deleteCourse);
  // Stops a running speed test and waits for its threads.
  ~CSetWnd() override;

  std::string GetWindowClassName() const override { return kClassName; }
  std::string GetSkinFile() const override { return "SetWnd.ui"; }

  // UI thread.
  // The system's folder dialog unless replaced (tests script it).
  void SetFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }
  QComboBox* DownloadCombo() const;
  QLineEdit* FolderEdit() const;
  // "ScanBtn": the chooser until it gives an existing folder (which goes into the edit box with a
  // trailing "/") or is cancelled; a path that is not a folder gets the invalid-folder box, whose
  // OK asks again and Cancel gives up.
  void Browse();
  // "TestSpeedBtn": tests the data centres with a downloaded (or the playing) file of the learner;
  // without one it only says to play a file first.
  void StartSpeedTest();
  bool SpeedTestRunning() const { return task_ != nullptr; }
  // Fills the list of courses in the cache with their sizes.
  void ShowCacheUsage();

 protected:
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  intptr_t HandleCustomMessage(Message& message, bool& handled) override;
  void OnFinalMessage() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetText(const char* control, int number, const char* builtIn);
  void StoreOptions();
  void StopSpeedTest();
  void OnSpeedTestTick();
  void OnSpeedTestResult(Message& message);
  void DeleteCourse(int courseId, const std::string& name);

  CCourseDB& db_;
  CourseDeleter deleteCourse_;
  FolderChooser chooseFolder_;
  std::unique_ptr<CGetFastIdcTask> task_;
  QTimer speedTimer_;
  int speedTicks_ = 0;
};

}  // namespace orin
