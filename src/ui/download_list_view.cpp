/*
 * Draws and drives the rows of the main window's download list. Each file row places its columns
 * at fixed widths measured from its right edge, paints a progress bar, buttons and texts, and
 * turns presses and keys into a new row state plus a notification ("gotoplay", "operateitem",
 * "menu_delete"). The list builds each course row with its file rows as children and keeps the
 * open course open across refreshes. It applies updates from download management by course and
 * file id. A page that arrives from the refresher's thread is queued to the UI thread, and it is
 * dropped and read again if rows were inserted or removed since BeginRefresh.
 */
#include "ui/download_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "app/app_context.h"
#include "common/format_text.h"
#include "course/interface_text.h"
#include "platform/prompt.h"
#include "platform/window_messages.h"
#include "ui/logic/download_list_rules.h"
#include "ui/tab_layout_ui.h"
#include "ui/window_impl_base.h"

namespace orin {
namespace {

// Columns of a file row, measured from the row's right edge: the name ends where plays left begin.
constexpr int kNameEndFromRight = 550;
constexpr int kPlaysWidth = 130;
// Each column starts after the one before it plus its gap. With a row 800 wide, plays start at
// 250, size at 410, the bar at 480, status at 600, operate at 690 and delete at 730, which ends 50
// pixels short of the edge.
constexpr int kSizeGap = 30, kSizeWidth = 50;
constexpr int kBarGap = 20, kBarWidth = 100;
constexpr int kStatusGap = 20, kStatusWidth = 60;
constexpr int kOperateGap = 30, kButtonWidth = 20;
constexpr int kDeleteGap = 20;
constexpr int kFileIconLeft = 36, kFileNameLeft = 66;
constexpr int kCourseNameLeft = 36;
constexpr int kCourseNameEndWithScrollBar = 75, kCourseNameEnd = 83;

const QColor kTrackColor = QColor::fromRgba(0xFF453F38);
const QColor kProgressColor = QColor::fromRgba(0xFFFF7F00);
const QColor kMutedText(0x88, 0x88, 0x88);

constexpr char kOpenCourseImage[] = "file='OrinPlayer.png' source='304,1,323,27'";
constexpr char kExpandedArrow[] = "file='OrinPlayer.png' source='274,4,294,24'";
constexpr char kCollapsedArrow[] = "file='OrinPlayer.png' source='244,4,264,24'";

// The host and port come from the app context; CheckDownloadable passes this as the built-in text
// for interface text kUnsupportedText.
std::string UnsupportedNotice() {
  return FormatText("暂不支持双视频和Flash课件\\n请到学校网站 http://%s/ 观看。",
                    GetContext().WebHostWithPort().c_str());
}

}  // namespace

// --- element --------------------------------------------------------------------------------------

CDownloadListElementUI::CDownloadListElementUI(const CourseFileItem& item, const std::string& courseName,
                                               QWidget* parent)
    : CQLListElementUI(item, parent), courseName_(courseName) {
  SetFixedHeight(kHeight);
  // The name is set again by every SetRowState, so screen readers follow state, percent and speed.
  UpdateAccessibleName();
}

void CDownloadListElementUI::SetRowState(int state, int64_t totalLength, int percent, int64_t speed) {
  // A total length of 0 or less keeps the stored length, so the click handlers, which pass 0,
  // change only state and percent.
  Item().dstate = state;
  if (totalLength > 0) Item().filelen = totalLength;
  // Percent is clamped into 0..100: 130 is stored as 100 and -5 as 0.
  Item().progress = static_cast<unsigned>(std::clamp(percent, 0, 100));
  // Only a running row keeps a speed; waiting, paused or finished rows store 0.
  speed_ = state == kDownloadRunning ? speed : 0;
  UpdateAccessibleName();
  update();
}

void CDownloadListElementUI::UpdateAccessibleName() {
  const std::string name = IsCourseRow() ? CourseRowAccessibleName(Item().filename)
                                         : FileRowAccessibleName(courseName_, Item(), Percent(), speed_);
  setAccessibleName(QString::fromStdString(name));
}

std::string CDownloadListElementUI::StatusText() const { return orin::StatusText(Item().dstate, Percent(), speed_); }

std::string CDownloadListElementUI::TimeLeftText() const {
  // The empty string means no time-left line: PaintText draws nothing for it.
  if (Item().dstate != kDownloadRunning) return "";
  return orin::TimeLeftText(SecondsLeft(Item().filelen, Percent(), speed_));
}

QRect CDownloadListElementUI::NameRect() const {
  // The width is clamped at 0 for narrow rows. A row 600 wide gives 600 - 550 - 66 < 0, so the
  // name gets no room.
  return QRect(kFileNameLeft, 0, std::max(width() - kNameEndFromRight - kFileNameLeft, 0), height());
}

QRect CDownloadListElementUI::OperateRect() const {
  // The sum of every column width and gap before the operate button: 440 past the plays column's
  // start, so 690 in an 800-wide row.
  const int left = width() - kNameEndFromRight + kPlaysWidth + kSizeGap + kSizeWidth + kBarGap + kBarWidth +
                   kStatusGap + kStatusWidth + kOperateGap;
  return QRect(left, 0, kButtonWidth, height());
}

QRect CDownloadListElementUI::DeleteRect() const {
  // right() is left + width - 1, so the +1 puts the gap right after the button: operate at
  // 690..709 gives delete at 730.
  return QRect(OperateRect().right() + 1 + kDeleteGap, 0, kButtonWidth, height());
}

bool CDownloadListElementUI::ScrollBarShown() const {
  // Stops at the nearest enclosing QScrollArea; without one no scroll bar is assumed.
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up)) return area->verticalScrollBar()->isVisible();
  }
  return false;
}

QRect CDownloadListElementUI::CourseNameRect() const {
  const int end = width() - (ScrollBarShown() ? kCourseNameEndWithScrollBar : kCourseNameEnd);
  return QRect(kCourseNameLeft, 0, std::max(end - kCourseNameLeft, 0), height());
}

QRect CDownloadListElementUI::LinkRect() const {
  // Returns an empty rectangle for course rows and Flash files, otherwise the name's rectangle.
  return IsCourseRow() || Item().filetype == kFlashFile ? QRect() : NameRect();
}

WindowHandle CDownloadListElementUI::OwnerWindow() const {
  auto* owner = qobject_cast<WindowImplBase*>(window());
  // kNoWindow when the row's top-level widget is not a WindowImplBase.
  return owner ? owner->GetHWND() : kNoWindow;
}

bool CDownloadListElementUI::CheckDownloadable() {
  // Only Flash files are refused, and the warning box is shown before false is returned.
  if (Item().filetype != kFlashFile) return true;
  ShowPrompt(OwnerWindow(), BoxText(kUnsupportedText, UnsupportedNotice()), BoxText(kPlayerNameCaption, "Orin播放器"),
             MB_ICONWARNING);
  return false;
}

void CDownloadListElementUI::ClickName() {
  if (IsCourseRow() || !CheckDownloadable()) return;
  // Length 0 keeps the stored length; the new state comes from PlayClickState before the window
  // hears "gotoplay".
  SetRowState(PlayClickState(Item().dstate), 0, Percent(), speed_);
  SendNotify("gotoplay");
}

void CDownloadListElementUI::ClickOperate() {
  // Finished files have no operate action. The next state depends on how many downloads are active
  // against the allowed number.
  if (IsCourseRow() || Item().dstate == kDownloadComplete || !CheckDownloadable()) return;
  CAppContext& context = GetContext();
  SetRowState(NextOperateState(Item().dstate, context.ActiveDownloadCount(), context.GetDownloadOptions().downloadnum),
              0, Percent(), speed_);
  SendNotify("operateitem");
}

void CDownloadListElementUI::ClickDelete() {
  if (IsCourseRow()) return;
  if (IsPlaying()) {
    ShowPrompt(OwnerWindow(), "该课件正在播放中", "删除", MB_ICONINFORMATION);
    return;
  }
  // The row may be deleted while the prompt is open; the QPointer is then null and no
  // "menu_delete" is sent.
  QPointer<CDownloadListElementUI> self(this);
  const int answer = ShowPrompt(OwnerWindow(), "您确定要删除选中的课件吗？", "确认删除", MB_YESNO | MB_ICONWARNING);
  if (answer == IDYES && self) SendNotify("menu_delete");
}

void CDownloadListElementUI::OnPress(const QPoint& point) {
  // Course rows only report an item click; they have no buttons or name link.
  if (IsCourseRow()) {
    SendItemClick();
    return;
  }
  // The order matters where areas could meet: operate first, then delete, then the name. A press
  // anywhere else just selects the row.
  if (OperateRect().contains(point)) {
    ClickOperate();
  } else if (DeleteRect().contains(point)) {
    ClickDelete();
  } else if (NameRect().contains(point)) {
    ClickName();
  } else if (GetList()) {
    GetList()->Select(GetIndex());
  }
}

void CDownloadListElementUI::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const bool operateHot = !IsCourseRow() && OperateRect().contains(point);
  const bool deleteHot = !IsCourseRow() && DeleteRect().contains(point);
  // Repaints only when a button's hover state actually changes, not on every move.
  if (operateHot != operateHot_ || deleteHot != deleteHot_) {
    operateHot_ = operateHot;
    deleteHot_ = deleteHot;
    update();
  }
  CQLListElementUI::mouseMoveEvent(event);
}

void CDownloadListElementUI::leaveEvent(QEvent* event) {
  operateHot_ = deleteHot_ = false;
  CQLListElementUI::leaveEvent(event);
}

void CDownloadListElementUI::PaintStatusImage(QPainter& painter) {
  if (IsCourseRow()) {
    // Course rows draw their image only while open; a closed course row draws none.
    if (IsExpanded())
      CRenderEngine::DrawImage(painter, GetManager(), QRect(10, (height() - 26) / 2, 16, 26), kOpenCourseImage);
    return;
  }
  const std::string icon = DownloadFileIcon(Item());
  if (!icon.empty()) CRenderEngine::DrawImage(painter, GetManager(), QRect(kFileIconLeft, 0, 20, height()), icon);

  // The progress bar: a thin track and the downloaded part over it.
  const int barLeft = width() - kNameEndFromRight + kPlaysWidth + kSizeGap + kSizeWidth + kBarGap;
  const int middle = height() / 2;
  CRenderEngine::DrawLine(painter, QPoint(barLeft, middle), QPoint(barLeft + kBarWidth, middle), 2, kTrackColor);
  if (Percent() > 0) {
    CRenderEngine::DrawLine(painter, QPoint(barLeft, middle), QPoint(barLeft + kBarWidth * Percent() / 100, middle), 4,
                            kProgressColor);
  }
  const std::string operate = OperateButtonImage(Item().dstate, operateHot_);
  if (!operate.empty()) CRenderEngine::DrawImage(painter, GetManager(), OperateRect(), operate);
  CRenderEngine::DrawImage(painter, GetManager(), DeleteRect(), DeleteButtonImage(deleteHot_));
}

void CDownloadListElementUI::PaintText(QPainter& painter) {
  const QColor color = ItemTextColor();
  const unsigned style = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
  if (IsCourseRow()) {
    const QRect name = CourseNameRect();
    const QFont font = ItemFont(3);
    CRenderEngine::DrawText(painter, name, Item().filename, color, font, style);
    // The arrow goes 6 pixels after the drawn name. The width is capped at the name rectangle so
    // that a name cut short with an ellipsis still has its arrow just past the visible text.
    const int textWidth = std::min(CRenderEngine::GetTextSize(font, Item().filename, style).width(), name.width());
    CRenderEngine::DrawImage(painter, GetManager(), QRect(name.left() + textWidth + 6, 9, 20, 20),
                             IsExpanded() ? kExpandedArrow : kCollapsedArrow);
    return;
  }
  const QFont font = ItemFont(2);
  // The file that is playing has its name in the progress color.
  CRenderEngine::DrawText(painter, NameRect(), Item().filename, IsPlaying() ? kProgressColor : color, font, style);
  int left = width() - kNameEndFromRight;
  CRenderEngine::DrawText(painter, QRect(left, 0, kPlaysWidth, height()), PlaysLeftText(Item().playtimeleft), color,
                          font, style | DT_CENTER);
  left += kPlaysWidth + kSizeGap;
  // Numbers are never cut short: a wide one runs on into the gap after its column.
  const unsigned numberStyle = DT_SINGLELINE | DT_VCENTER | DT_NOCLIP;
  CRenderEngine::DrawText(painter, QRect(left, 0, kSizeWidth, height()), SizeText(Item()), color, font, numberStyle);
  left += kSizeWidth + kBarGap;
  const std::string timeLeft = TimeLeftText();
  // The time left sits in the lower half, under the progress bar, in a muted small font.
  if (!timeLeft.empty()) {
    CRenderEngine::DrawText(painter, QRect(left, height() / 2 + 3, kBarWidth, height() / 2 - 3), timeLeft, kMutedText,
                            ItemFont(0), DT_SINGLELINE | DT_CENTER);
  }
  left += kBarWidth + kStatusGap;
  CRenderEngine::DrawText(painter, QRect(left, 0, kStatusWidth, height()), StatusText(), color, font, numberStyle);
}

// --- list -------------------------------------------------------------------------------------------

CDownloadListView::CDownloadListView(QWidget* parent) : CQLListView(parent) {
  // Strong focus lets the list receive the keys handled in keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QString::fromStdString("下载列表"));
}

CDownloadListElementUI* CDownloadListView::Element(int courseId, int fileId) const {
  return qobject_cast<CDownloadListElementUI*>(FindElement(courseId, fileId));
}

CDownloadListElementUI* CDownloadListView::AddCourseRow(const CourseFileItem& course) {
  auto* row = new CDownloadListElementUI(course, course.filename);
  // If the course row cannot be added, no file rows are made for it.
  if (!AddElement(row)) {
    delete row;
    return nullptr;
  }
  for (const auto& file : course.children) {
    if (!file) continue;
    // Null children are skipped; every file row also names its course for screen readers.
    auto* fileRow = new CDownloadListElementUI(*file, course.filename);
    row->AddChild(fileRow);
    if (!AddElement(fileRow)) {
      delete fileRow;
      continue;
    }
    // New rows start with speed 0, so they show no speed until download management reports one.
    fileRow->SetRowState(file->dstate, file->filelen, static_cast<int>(file->progress), 0);
  }
  return row;
}

void CDownloadListView::ShowCourses(const CourseFileItems& courses) {
  // The open course is remembered by id before the rows are removed; -1 means none was open.
  const CQLListElementUI* open = ElementAt(ExpandedIndex());
  const int openCourse = open ? open->CourseId() : -1;
  RemoveAllElements();
  CDownloadListElementUI* toOpen = nullptr;
  for (const auto& course : courses) {
    if (!course) continue;
    CDownloadListElementUI* row = AddCourseRow(*course);
    // The previously open course is opened again if it is still listed. If none was open, the
    // first course added opens. If the open course has gone, nothing opens.
    if (row && (course->courseid == openCourse || (!toOpen && openCourse < 0))) toOpen = row;
  }
  if (toOpen) Expand(toOpen->GetIndex(), true);
}

void CDownloadListView::ShowDownloadPage(int page, CourseFileItems courses) {
  // The courses are moved into shared storage held by the queued call, which runs later on the UI
  // thread.
  auto shared = std::make_shared<CourseFileItems>(std::move(courses));
  QMetaObject::invokeMethod(
      this,
      [this, page, shared] {
        if (rowChanges_ != refreshFrom_) {
          // Read before the last row came or went: read again rather than lose that row.
          if (auto* owner = qobject_cast<WindowImplBase*>(window())) owner->PostMessage(UM_REFRESH_DOWNLOAD_LIST, page);
          return;
        }
        shownPage_ = page;
        ShowCourses(*shared);
      },
      Qt::QueuedConnection);
}

bool CDownloadListView::HasElement(int courseId, int fileId) const { return FindElement(courseId, fileId) != nullptr; }

bool CDownloadListView::InsertElementAfter(int courseId, const CourseFileItem& item) {
  // File id 0 finds the course row itself; without it nothing is inserted.
  CDownloadListElementUI* course = Element(courseId, 0);
  if (!course) return false;
  auto* row = new CDownloadListElementUI(item, course->Item().filename);
  course->AddChild(row);
  // Inserted straight after the course row, so the newest file comes first under its course.
  if (!AddElementAt(row, course->GetIndex() + 1)) {
    delete row;
    return false;
  }
  row->SetRowState(item.dstate, item.filelen, static_cast<int>(item.progress), 0);
  // Counted so that a page read before this insert is dropped when it arrives.
  ++rowChanges_;
  return true;
}

void CDownloadListView::UpdateRow(const DownloadRowState& row) {
  // Course rows and unknown ids are ignored; only file rows take download updates.
  if (CDownloadListElementUI* element = Element(row.courseId, row.fileId); element && !element->IsCourseRow()) {
    element->SetRowState(row.state, row.totalLength, row.percent, row.speed);
  }
}

void CDownloadListView::RemoveElement(int courseId, int fileId) {
  if (CQLListElementUI* element = FindElement(courseId, fileId)) {
    CQLListView::RemoveElement(element);
    // Only a removal that happened is counted, so a page read earlier is not dropped without
    // reason.
    ++rowChanges_;
  }
}

void CDownloadListView::ShowEmptyPage() {
  if (!GetManager()) return;
  // Switches the "downloadPage" tab layout to its item 1; it does nothing without a manager or
  // that control.
  if (auto* pages = GetManager()->FindControlAs<CTabLayoutUI>("downloadPage")) pages->SelectItem(1);
}

CDownloadListElementUI* CDownloadListView::Selected() const {
  return qobject_cast<CDownloadListElementUI*>(ElementAt(SelectedIndex()));
}

void CDownloadListView::SelectStep(int step) {
  int index = SelectedIndex();
  // Hidden rows, such as the files of a closed course, are skipped. At either end the selection
  // stays where it is.
  for (int next = index + step; next >= 0 && next < Count(); next += step) {
    if (!ElementAt(next)->isHidden()) {
      Select(next);
      return;
    }
  }
  // With nothing selected and no row found, the first row is selected.
  if (index < 0 && Count() > 0) Select(0);
}

void CDownloadListView::keyPressEvent(QKeyEvent* event) {
  CDownloadListElementUI* row = Selected();
  switch (event->key()) {
    case Qt::Key_Up: SelectStep(-1); return;
    case Qt::Key_Down: SelectStep(1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter on a course row opens or closes it as a click would; on a file row it plays the
      // file.
      if (row && row->IsCourseRow()) {
        OnItemClick(row);
        row->SendNotify("itemclick");
      } else if (row) {
        row->ClickName();
      }
      return;
    case Qt::Key_Space:
      // Space and Delete do nothing on course rows because ClickOperate and ClickDelete return
      // early for them.
      if (row) row->ClickOperate();
      return;
    case Qt::Key_Delete:
      if (row) row->ClickDelete();
      return;
    default: CQLListView::keyPressEvent(event);
  }
}

}  // namespace orin
