#pragma once
// The main window's download list ("downloadlist"): one row per downloaded course with its
// downloaded files below it (shown while the course row is open), each file row with its plays
// left, size, progress bar, percent or speed, time left, and operate and delete buttons. Download
// management keeps the rows up to date through IDownloadListView; the list refresher fills a page
// through IDownloadListSink. The rows name themselves for screen readers; the list takes Up, Down,
// Enter (play, or open a course), Space (start or pause) and Delete from the keyboard.
#include <QPointer>
#include <memory>

#include "course/download_list_view.h"
#include "net/download_list_sink.h"
#include "platform/message_bus.h"
#include "ui/ql_list_view.h"

namespace orin {

class CDownloadListView;

class CDownloadListElementUI : public CQLListElementUI {
  Q_OBJECT

 public:
  static constexpr int kHeight = 38;
  // Interface texts of the boxes (number, built-in text).
  static constexpr int kUnsupportedText = 109;    // "暂不支持双视频和Flash课件" and where to watch it
  static constexpr int kPlayerNameCaption = 107;  // "Orin播放器"

  // `courseName` names the row's course for screen readers (the course row's own name for it).
  CDownloadListElementUI(const CourseFileItem& item, const std::string& courseName, QWidget* parent = nullptr);

  // UI thread.
  std::string GetClass() const override { return "DownloadListElementUI"; }
  bool IsCourseRow() const { return Item().itemtype == kCourseItem; }
  int Percent() const { return static_cast<int>(Item().progress); }
  int64_t Speed() const { return speed_; }
  // A row update of download management: state, length, percent and speed.
  void SetRowState(int state, int64_t totalLength, int percent, int64_t speed);

  // Where the parts of the row are, in its own coordinates (file rows).
  QRect NameRect() const;
  QRect OperateRect() const;
  QRect DeleteRect() const;
  // The texts the row shows (file rows): plays left, size, status and time left.
  std::string StatusText() const;
  std::string TimeLeftText() const;

  // What a click on the name, the operate button and the delete button does (the mouse calls
  // them, and so do the keys of the list).
  void ClickName();
  void ClickOperate();
  void ClickDelete();

 protected:
  void OnPress(const QPoint& point) override;
  QRect LinkRect() const override;
  void PaintStatusImage(QPainter& painter) override;
  void PaintText(QPainter& painter) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // False (after the box) for a file that cannot be downloaded.
  bool CheckDownloadable();
  WindowHandle OwnerWindow() const;
  bool ScrollBarShown() const;
  QRect CourseNameRect() const;
  void UpdateAccessibleName();

  std::string courseName_;
  int64_t speed_ = 0;
  bool operateHot_ = false;
  bool deleteHot_ = false;
};

class CDownloadListView : public CQLListView, public IDownloadListView, public IDownloadListSink {
  Q_OBJECT

 public:
  explicit CDownloadListView(QWidget* parent = nullptr);

  std::string GetClass() const override { return "DownloadListView"; }

  // UI thread. Empties the list and shows `courses` (each course node with its downloaded files
  // as children). The course that was open stays open; with none open the first course opens.
  void ShowCourses(const CourseFileItems& courses);
  CDownloadListElementUI* Element(int courseId, int fileId) const;
  // The page shown last (1 before any).
  int ShownPage() const { return shownPage_; }

  // IDownloadListView (UI thread).
  bool HasElement(int courseId, int fileId) const override;
  bool InsertElementAfter(int courseId, const CourseFileItem& item) override;
  void UpdateRow(const DownloadRowState& row) override;
  void RemoveElement(int courseId, int fileId) override;
  bool IsEmpty() const override { return Count() == 0; }
  void ShowEmptyPage() override;
  void SetPlaying(int courseId, int fileId) override { CQLListView::SetPlaying(courseId, fileId); }

  // UI thread: a refresher is about to read a page. A page read before a row came or went since
  // this call is out of date when it arrives: it is dropped and the page read again.
  void BeginRefresh() { refreshFrom_ = rowChanges_; }

  // IDownloadListSink (the refresher's thread): carried to the UI thread before any row changes.
  void ShowDownloadPage(int page, CourseFileItems courses) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CDownloadListElementUI* AddCourseRow(const CourseFileItem& course);
  CDownloadListElementUI* Selected() const;
  void SelectStep(int step);

  int shownPage_ = 1;
  // Rows download management added or removed, and that count when the running refresh began.
  unsigned rowChanges_ = 0;
  unsigned refreshFrom_ = 0;
};

}  // namespace orin
