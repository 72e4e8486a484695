/*
 * Shows a course as a tree of rows with tick boxes. Rows are greyed when GreyedReason gives a
 * reason for them; the reason appears in a shared pop-up tip when the mouse is over the row's info
 * icon. Each tick change copies every row into a TickRow vector, lets the rule functions work on
 * it and writes the ticks back with ApplyTicks. ClickTick then posts the window a message saying
 * whether every active row is ticked. SetCourse and AddCourseElement queue their work onto the
 * list's thread, where it runs in the order it was posted.
 */
#include "ui/course_load_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "platform/window_messages.h"
#include "ui/error_tip_wnd.h"

namespace orin {
namespace {

constexpr int kBoxLeft = 10, kBoxSize = 16;
constexpr int kIconGap = 20, kIconSize = 28;
constexpr int kChapterNameGap = 5, kSectionNameGap = 15, kFileNameGap = 6;
constexpr int kInfoGap = 10, kInfoSize = 20;
constexpr int kTipTop = 6, kTipHeight = 35;

const QColor kRowColor = QColor::fromRgba(0xFF3E3E3E);
const QColor kGreyText = QColor::fromRgba(0xFF666666);
constexpr char kInfoImage[] = "file='OrinPlayer.png' source='214,4,234,24'";
constexpr char kExpandedArrow[] = "file='OrinPlayer.png' source='274,4,294,24'";
constexpr char kCollapsedArrow[] = "file='OrinPlayer.png' source='244,4,264,24'";

}  // namespace

// --- element --------------------------------------------------------------------------------------

CCourseLoadListElementUI::CCourseLoadListElementUI(const CourseFileItem& item, QWidget* parent)
    : CQLListElementUI(item, parent), greyed_(IsGreyedRow(item)), reason_(greyed_ ? GreyedReason(item) : "") {
  // greyed_ and reason_ are already set in the initialiser list, so the accessible name includes
  // them.
  UpdateAccessibleName();
}

void CCourseLoadListElementUI::SetTick(int tick) {
  // The same tick returns early, without a repaint or a new accessible name.
  if (tick_ == tick) return;
  tick_ = tick;
  UpdateAccessibleName();
  update();
}

void CCourseLoadListElementUI::Grey() {
  // Greying happens once and clears the tick, so the row stops counting as ticked.
  if (greyed_) return;
  greyed_ = true;
  reason_ = GreyedReason(Item());
  tick_ = kUnticked;
  UpdateAccessibleName();
  update();
}

void CCourseLoadListElementUI::UpdateAccessibleName() {
  // The accessible name is the file name followed by the greyed reason or the tick state.
  const std::string state = greyed_ ? "不可下载：" + reason_ : (tick_ == kTicked ? "已勾选" : "未勾选");
  setAccessibleName(QString::fromStdString(Item().filename + "，" + state));
}

CCourseLoadListView* CCourseLoadListElementUI::LoadList() const {
  return qobject_cast<CCourseLoadListView*>(GetList());
}

QRect CCourseLoadListElementUI::BoxRect() const {
  return QRect(kBoxLeft, (height() - kBoxSize) / 2, kBoxSize, kBoxSize);
}

QRect CCourseLoadListElementUI::NameRect() const {
  // The left edge depends on the type. A lesson starts at 26+20+28+6 = 80 pixels, a section at
  // 26+15 = 41, and a chapter or course at 26+5 = 31.
  int left = BoxRect().right() + 1;
  switch (Item().itemtype) {
    case kChapterItem:
    case kCourseItem: left += kChapterNameGap; break;
    case kSectionItem: left += kSectionNameGap; break;
    default: left += kIconGap + kIconSize + kFileNameGap; break;
  }
  // Two pixels of slack: a measured width is rounded, and a name exactly that wide would be cut.
  const int textWidth =
      CRenderEngine::GetTextSize(ItemFont(Item().itemtype == kLessonItem ? 2 : 3), Item().filename, DT_SINGLELINE)
          .width() +
      2;
  // Capped at kNameMaxWidth. A longer name is cut with an ellipsis when it is drawn.
  return QRect(left, 0, std::min(textWidth, kNameMaxWidth), height());
}

QRect CCourseLoadListElementUI::InfoRect() const {
  if (!greyed_) return {};
  // Placed 10 pixels after the name, so the icon follows short names closely. It is empty for
  // active rows, so contains() is false for them.
  return QRect(NameRect().right() + 1 + kInfoGap, (height() - kInfoSize) / 2, kInfoSize, kInfoSize);
}

QRect CCourseLoadListElementUI::ArrowRect() const {
  if (Item().itemtype != kChapterItem) return {};
  // The arrow sits 40 pixels from the right edge and is vertically centred; non-chapters get an
  // empty rect.
  return QRect(width() - 40, (height() - 20) / 2, 20, 20);
}

void CCourseLoadListElementUI::OnPress(const QPoint& point) {
  // The arrow is tested first. A press on the box of a greyed row does nothing.
  if (ArrowRect().contains(point)) {
    SendItemClick();
  } else if (BoxRect().contains(point) && !greyed_ && LoadList()) {
    LoadList()->ClickTick(this);
  }
}

void CCourseLoadListElementUI::mouseMoveEvent(QMouseEvent* event) {
  const bool overInfo = InfoRect().contains(event->position().toPoint());
  // The tip is shown or hidden only when the pointer crosses the edge of the info icon, not on
  // every move.
  if (overInfo != tipShown_ && LoadList()) {
    tipShown_ = overInfo;
    if (overInfo) {
      LoadList()->ShowReason(this);
    } else {
      LoadList()->HideReason();
    }
  }
  CQLListElementUI::mouseMoveEvent(event);
}

void CCourseLoadListElementUI::leaveEvent(QEvent* event) {
  // Leaving the row hides a tip this row opened and resets the flag.
  if (tipShown_ && LoadList()) LoadList()->HideReason();
  tipShown_ = false;
  CQLListElementUI::leaveEvent(event);
}

void CCourseLoadListElementUI::PaintBkColor(QPainter& painter) {
  // The row colour is filled first, so the base class's own background draws over it.
  CRenderEngine::DrawColor(painter, rect(), kRowColor);
  CQLListElementUI::PaintBkColor(painter);
}

void CCourseLoadListElementUI::PaintStatusImage(QPainter& painter) {
  CRenderEngine::DrawImage(painter, GetManager(), BoxRect(), TickBoxImage(tick_, greyed_));
  if (Item().itemtype == kLessonItem) {
    const QRect icon(BoxRect().right() + 1 + kIconGap, (height() - kIconSize) / 2, kIconSize, kIconSize);
    CRenderEngine::DrawImage(painter, GetManager(), icon, LoadFileIcon(Item().filetype, greyed_));
  }
  if (greyed_) CRenderEngine::DrawImage(painter, GetManager(), InfoRect(), kInfoImage);
  if (Item().itemtype == kChapterItem) {
    CRenderEngine::DrawImage(painter, GetManager(), ArrowRect(), IsExpanded() ? kExpandedArrow : kCollapsedArrow);
  }
}

void CCourseLoadListElementUI::PaintText(QPainter& painter) {
  CRenderEngine::DrawText(painter, NameRect(), Item().filename, greyed_ ? kGreyText : ItemTextColor(),
                          ItemFont(Item().itemtype == kLessonItem ? 2 : 3),
                          DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

// --- list -------------------------------------------------------------------------------------------

CCourseLoadListView::CCourseLoadListView(QWidget* parent) : CQLListView(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QString::fromStdString("课件列表"));
}

CCourseLoadListView::~CCourseLoadListView() {
  // The tip is deleted only if the QPointer still tracks it.
  if (tip_) delete tip_.data();
}

CCourseLoadListElementUI* CCourseLoadListView::Row(int index) const {
  return qobject_cast<CCourseLoadListElementUI*>(ElementAt(index));
}

void CCourseLoadListView::SetCourse(std::unique_ptr<CourseFileItem> course) {
  // The unique_ptr is wrapped in a shared_ptr so the queued lambda can be copied and still move
  // the course in when it runs.
  auto shared = std::make_shared<std::unique_ptr<CourseFileItem>>(std::move(course));
  QMetaObject::invokeMethod(
      this,
      [this, shared] {
        RemoveAllElements();
        course_ = std::move(*shared);
        // A null course only empties the list.
        if (!course_) return;
        auto* row = new CCourseLoadListElementUI(*course_);
        if (!AddElement(row)) delete row;
      },
      Qt::QueuedConnection);
}

void CCourseLoadListView::AddCourseElement(CourseFileItem& item) {
  // `item` lives in the course node, which the list owns by the time this runs (events of one
  // thread arrive in the order they were posted).
  CourseFileItem* node = &item;
  QMetaObject::invokeMethod(
      this,
      [this, node] {
        // The work is dropped when there is no course row.
        auto* courseRow = Row(0);
        if (!courseRow) return;
        AddTree(*node, courseRow);
        GreyEmptyGroups();
        OpenEveryRow();
      },
      Qt::QueuedConnection);
}

void CCourseLoadListView::ShowCourse(std::unique_ptr<CourseFileItem> course) {
  // Runs at once, unlike SetCourse. The old rows are removed before the course they refer to is
  // replaced.
  RemoveAllElements();
  course_ = std::move(course);
  if (!course_) return;
  auto* courseRow = new CCourseLoadListElementUI(*course_);
  if (!AddElement(courseRow)) {
    delete courseRow;
    return;
  }
  for (const auto& child : course_->children) {
    if (child) AddTree(*child, courseRow);
  }
  // Greying and opening run only after the whole tree has been added.
  GreyEmptyGroups();
  OpenEveryRow();
}

void CCourseLoadListView::AddTree(const CourseFileItem& item, CCourseLoadListElementUI* parent) {
  auto* row = new CCourseLoadListElementUI(item);
  parent->AddChild(row);
  // Right after the parent's last descendant: in this depth-first fill, the end of the list.
  if (!AddElement(row)) {
    delete row;
    return;
  }
  for (const auto& child : item.children) {
    if (child) AddTree(*child, row);
  }
}

// Each TickRow holds the parent's index (-1 for a row without a parent), whether the row is
// active, its tick, and whether it is a lesson file. The vector index equals the row index.
std::vector<TickRow> CCourseLoadListView::TickRows() const {
  std::vector<TickRow> rows;
  for (int index = 0; index < Count(); ++index) {
    CCourseLoadListElementUI* row = Row(index);
    rows.push_back({row->Parent() ? row->Parent()->GetIndex() : -1, !row->IsGreyed(), row->Tick(),
                    row->Item().itemtype == kLessonItem});
  }
  return rows;
}

void CCourseLoadListView::GreyEmptyGroups() {
  std::vector<TickRow> rows = TickRows();
  // Greys each index the rule returns; Grey ignores rows that are already greyed.
  for (int index : DeactivateEmptyGroups(rows)) Row(index)->Grey();
}

void CCourseLoadListView::OpenEveryRow() {
  // The course row shows the whole tree: each chapter's arrow says it is open.
  Expand(0, true);
  for (int index = 1; index < Count(); ++index) {
    // Only rows with children have an open state to set.
    if (!Row(index)->Children().empty()) Row(index)->SetExpanded(true);
  }
}

void CCourseLoadListView::ApplyTicks(const std::vector<TickRow>& rows) {
  // Stops at the shorter of the list and the vector.
  for (int index = 0; index < Count() && index < static_cast<int>(rows.size()); ++index) {
    Row(index)->SetTick(rows[static_cast<size_t>(index)].tick);
  }
}

// wParam is 1 when every active row is ticked and 0 otherwise.
void CCourseLoadListView::TellWindow() { PostMessage(window_, UM_SELECTION_TICKED, AllActiveTicked() ? 1 : 0, 0); }

void CCourseLoadListView::ClickTick(CCourseLoadListElementUI* row) {
  // A row from another list is ignored, since its index would point into this list's rows.
  if (!row || row->GetList() != this) return;
  std::vector<TickRow> rows = TickRows();
  // When the rule returns false, the rows are not rewritten and the window is not told.
  if (!orin::ClickTick(rows, row->GetIndex())) return;
  ApplyTicks(rows);
  TellWindow();
}

void CCourseLoadListView::TickAll(bool ticked) {
  std::vector<TickRow> rows = TickRows();
  TickAllActive(rows, ticked ? kTicked : kUnticked);
  // Unlike ClickTick, this posts nothing to the window.
  ApplyTicks(rows);
}

bool CCourseLoadListView::AllActiveTicked() const { return orin::AllActiveTicked(TickRows()); }

int CCourseLoadListView::TickedFileCount() const {
  int count = 0;
  for (int index = 0; index < Count(); ++index) {
    CCourseLoadListElementUI* row = Row(index);
    // Counts only active, ticked lesson files; chapter and section ticks are not counted.
    if (!row->IsGreyed() && row->Tick() == kTicked && row->Item().itemtype == kLessonItem) ++count;
  }
  return count;
}

void CCourseLoadListView::ShowReason(CCourseLoadListElementUI* row) {
  if (!row || !row->IsGreyed()) return;
  if (!tip_) {
    auto* tip = new CErrorTipWnd;
    // The tip window is created on first use and reused. If creating it fails, nothing is shown.
    if (!tip->Create(window(), "", WindowImplBase::Kind::Popup)) {
      delete tip;
      return;
    }
    tip_ = tip;
  }
  tip_->SetText(row->Reason());
  // Anchored just right of the info icon, 6 pixels below the row's top, in screen coordinates.
  const QPoint at = row->mapToGlobal(QPoint(row->InfoRect().right() + 1, kTipTop));
  tip_->setGeometry(at.x(), at.y(), tip_->NeededWidth(), kTipHeight);
  tip_->ShowWindow(true);
}

CErrorTipWnd* CCourseLoadListView::ErrorTip() const { return tip_.data(); }

void CCourseLoadListView::HideReason() {
  if (tip_) tip_->ShowWindow(false);
}

void CCourseLoadListView::SelectStep(int step) {
  // Walks from the selection in the step direction, skipping hidden rows. From row 2, Down past
  // hidden rows 3 and 4 selects 5.
  for (int next = SelectedIndex() + step; next >= 0 && next < Count(); next += step) {
    if (!ElementAt(next)->isHidden()) {
      Select(next);
      return;
    }
  }
  // With nothing selected and no visible row found, as for Up with no selection, the first row is
  // selected.
  if (SelectedIndex() < 0 && Count() > 0) Select(0);
}

void CCourseLoadListView::keyPressEvent(QKeyEvent* event) {
  CCourseLoadListElementUI* row = Row(SelectedIndex());
  switch (event->key()) {
    case Qt::Key_Up: SelectStep(-1); return;
    case Qt::Key_Down: SelectStep(1); return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter, Return and space change the selected row's tick the same way as a press on its box.
      if (row && !row->IsGreyed()) ClickTick(row);
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Right opens and Left closes a selected row that has children.
      if (row && !row->Children().empty()) Expand(row->GetIndex(), event->key() == Qt::Key_Right);
      return;
    default: CQLListView::keyPressEvent(event);
  }
}

}  // namespace orin
