#pragma once
// The download selection list ("courseList"): the course, its chapters, sections and files, each
// with a tick box. Rows that cannot be downloaded are greyed; hovering their mark tells why (the
// error tip). Ticking a row ticks its active rows below it and each row above it follows its
// children; after every tick the window hears whether every active row is ticked (2050). The list
// takes Up, Down, Space or Enter (tick) and Left or Right (close or open a chapter) from the keyboard.
#include <QPointer>
#include <memory>
#include <vector>

#include "course/course_list_sink.h"
#include "platform/message_bus.h"
#include "ui/error_tip_wnd.h"
#include "ui/logic/course_load_rules.h"
#include "ui/ql_list_view.h"

namespace orin {

class CCourseLoadListView;

class CCourseLoadListElementUI : public CQLListElementUI {
  Q_OBJECT

 public:
  static constexpr int kNameMaxWidth = 330;

  // `item` may still hold its subtree: whether a chapter is empty is read from it.
  explicit CCourseLoadListElementUI(const CourseFileItem& item, QWidget* parent = nullptr);

  // UI thread.
  std::string GetClass() const override { return "CourseLoadListElementUI"; }
  int Tick() const { return tick_; }
  void SetTick(int tick);
  bool IsGreyed() const { return greyed_; }
  // A course, chapter or section whose files are all greyed has nothing to tick either.
  void Grey();
  const std::string& Reason() const { return reason_; }

  // Where the box, the name, the greyed row's mark and a chapter's arrow are, in the row.
  QRect BoxRect() const;
  QRect NameRect() const;
  QRect InfoRect() const;
  QRect ArrowRect() const;

 protected:
  void OnPress(const QPoint& point) override;
  void PaintBkColor(QPainter& painter) override;
  void PaintStatusImage(QPainter& painter) override;
  void PaintText(QPainter& painter) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  CCourseLoadListView* LoadList() const;
  void UpdateAccessibleName();

  int tick_ = kUnticked;
  bool greyed_ = false;
  std::string reason_;
  bool tipShown_ = false;
};

class CCourseLoadListView : public CQLListView, public ICourseListSink {
  Q_OBJECT

 public:
  explicit CCourseLoadListView(QWidget* parent = nullptr);
  ~CCourseLoadListView() override;

  std::string GetClass() const override { return "CourseLoadListView"; }

  // UI thread.
  // The window told after every tick (UM_SELECTION_TICKED).
  void SetNotifyWindow(WindowHandle window) { window_ = window; }
  // The course node the list shows (nullptr before the task filled it).
  const CourseFileItem* Course() const { return course_.get(); }
  CCourseLoadListElementUI* Row(int index) const;
  // Fill: the course's row, then each of its items right after its parent's last descendant; the
  // course row opens so every row shows.
  void ShowCourse(std::unique_ptr<CourseFileItem> course);
  // A click on a row's box (the mouse, Space): the tick rules, then the window is told.
  void ClickTick(CCourseLoadListElementUI* row);
  // Every active row ticked (true) or unticked.
  void TickAll(bool ticked);
  bool AllActiveTicked() const;
  // Ticked active files, in list order.
  int TickedFileCount() const;

  // The error tip beside a greyed row's mark (at its right edge, 6 pixels below the row's top, 35
  // high); nullptr-safe hiding.
  void ShowReason(CCourseLoadListElementUI* row);
  void HideReason();
  CErrorTipWnd* ErrorTip() const;

  // ICourseListSink (the course-detail task's thread): carried to the UI thread.
  void SetCourse(std::unique_ptr<CourseFileItem> course) override;
  void AddCourseElement(CourseFileItem& item) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AddTree(const CourseFileItem& item, CCourseLoadListElementUI* parent);
  void GreyEmptyGroups();
  void OpenEveryRow();
  std::vector<TickRow> TickRows() const;
  void ApplyTicks(const std::vector<TickRow>& rows);
  void TellWindow();
  void SelectStep(int step);

  std::unique_ptr<CourseFileItem> course_;
  WindowHandle window_ = kNoWindow;
  QPointer<CErrorTipWnd> tip_;
};

}  // namespace orin
