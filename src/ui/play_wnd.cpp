/*
 * Builds the play window's content after the skin has loaded: a folding tab, the player hosted in
 * the "flashwnd" container, and the course list filled from a cloned course and playing item.
 * Later it keeps the list, caption and tab position in step with resizes, state changes, folding
 * and file switches, and sends item choices and closing to the main window as posted messages. An
 * application-wide event filter turns key presses inside this window, outside the player, into
 * virtual keys handled by OnKeyDown; OnFinalMessage removes that filter, closes both child windows
 * and schedules this window's deletion.
 */
#include "ui/play_wnd.h"

#include <QApplication>
#include <QKeyEvent>

#include "common/log.h"
#include "platform/window_messages.h"
#include "ui/course_list_view.h"
#include "ui/folder_wnd.h"
#include "ui/label_ui.h"
#include "ui/logic/play_window_rules.h"
#include "ui/win_container_ui.h"

namespace orin {
namespace {

// "coursename" takes the window's width less the caption's other parts.
constexpr int kCourseNameReserve = 324;

}  // namespace

CPlayWnd::CPlayWnd(WindowHandle mainWindow, const CourseFileItem& course, const CourseFileItem& item,
                   CFlashWnd::PortSource mediaPort)
    : mainWindow_(mainWindow), course_(course.Clone()), item_(item.Clone()), mediaPort_(std::move(mediaPort)) {}

// Removing the filter again covers destruction without OnFinalMessage; removing a filter that is
// not installed does nothing.
CPlayWnd::~CPlayWnd() { qApp->removeEventFilter(this); }

QWidget* CPlayWnd::CreateControl(const std::string& className) {
  if (className == "CourseListView") return new CCourseListView;
  if (className == "WinContainer") return new CWinContainerUI;
  return nullptr;
}

CCourseListView* CPlayWnd::CourseList() const { return manager_.FindControlAs<CCourseListView>("CourseList_PlayPage"); }

void CPlayWnd::InitWindow() {
  QWidget* content = manager_.Root();
  auto* folder = new CFolderWnd(GetHWND());
  // The tab is a child of the skin's root so it can sit over the content; on failure it is deleted
  // and `folder_` stays null, which every user checks.
  if (folder->Create(content, "", Kind::Child, true)) {
    folder_ = folder;
  } else {
    delete folder;
  }

  auto* flash = new CFlashWnd(GetHWND(), mediaPort_);
  if (flash->Create(this, "", Kind::Child)) {
    flash_ = flash;
    // Hosting the player in the "flashwnd" container lets the container size it through its
    // "poschanged" notifications.
    if (auto* container = manager_.FindControlAs<CWinContainerUI>("flashwnd")) container->SetWindow(flash);
  } else {
    delete flash;
  }

  ResizeCourseName();
  FillList();

  CWndShadow::Initialize();
  Shadow().Create();
  Shadow().SetSize(6);
  Shadow().SetPosition(0, 0);
  Shadow().SetColor(QColor(77, 77, 77));
  Shadow().SetDarkness(80);
  UpdateCaptionButtons();
  // Keys anywhere in the window but the player pass the window's filter first.
  qApp->installEventFilter(this);
}

void CPlayWnd::FillList() {
  CCourseListView* list = CourseList();
  const CourseFileItem* top = FindTopLevelItemOf(*course_, item_->fileid);
  // When the playing file cannot be found under any top-level item, the list keeps its old rows.
  if (!list || !top) return;
  list->RemoveAllElements();
  CQLListElementUI* topElement = nullptr;
  for (const auto& child : course_->children) {
    if (!child) continue;
    CCourseListElementUI* element = list->AddCourseItem(*child);
    if (child.get() == top) topElement = element;
  }
  // Only the top-level branch that holds the playing file is expanded.
  if (topElement) list->Expand(topElement->GetIndex(), true);
  if (CQLListElementUI* playing = list->FindElement(item_->courseid, item_->fileid)) list->Select(playing->GetIndex());
  list->SetPlaying(item_->courseid, item_->fileid);
  if (CControlUI* name = manager_.FindControl("coursename")) name->SetText(NowPlayingText(course_->filename));
}

void CPlayWnd::SwitchFile(const CourseFileItem& item, const CourseFileItem& course) {
  // The same file of the same course: nothing to do.
  if (item.fileid == item_->fileid && item.courseid == item_->courseid) return;
  CCourseListView* list = CourseList();
  // The same course id and web type keep the current rows: only the playing mark, selection and
  // expanded branch move.
  if (item.courseid == course_->courseid && course.webtype == course_->webtype) {
    item_ = item.Clone();
    if (!list) return;
    if (const CourseFileItem* top = FindTopLevelItemOf(*course_, item.fileid)) {
      for (int i = 0; i < list->Count(); ++i) {
        const CQLListElementUI* element = list->ElementAt(i);
        // Top-level rows are matched by file id and item type because a file id alone can appear
        // on more than one top-level row.
        if (!element->Parent() && element->FileId() == top->fileid && element->Item().itemtype == top->itemtype) {
          list->Expand(i, true);
          break;
        }
      }
    }
    if (CQLListElementUI* element = list->FindElement(item.courseid, item.fileid)) list->Select(element->GetIndex());
    list->SetPlaying(item.courseid, item.fileid);
    return;
  }
  // Any other course, including the same id with another web type, rebuilds the whole list.
  course_ = course.Clone();
  item_ = item.Clone();
  FillList();
}

void CPlayWnd::FoldCourseList(bool fold) {
  if (CControlUI* column = manager_.FindControl("CourseListVer")) column->SetVisible(!fold);
  PlaceFolderWindow();
}

void CPlayWnd::PlaceFolderWindow() {
  QWidget* content = manager_.Root();
  if (!folder_ || !content) return;
  CControlUI* title = manager_.FindControl("title");
  CControlUI* column = manager_.FindControl("CourseListVer");
  const bool listShown = column && !column->isHidden();
  // The column's maximum width is used as the list's width; a hidden column counts as width 0.
  const int listWidth = column ? column->maximumWidth() : 0;
  const FolderPlacement place =
      orin::PlaceFolderWindow(content->width(), content->height(), title ? title->height() : 0,
                              listShown ? listWidth : 0, listShown, folder_->width(), folder_->height());
  folder_->move(place.x, place.y);
  // Raised after each move so the tab stays above the player.
  folder_->raise();
}

void CPlayWnd::ResizeCourseName() {
  CControlUI* name = manager_.FindControl("coursename");
  QWidget* content = manager_.Root();
  if (name && content) name->setFixedWidth(std::max(content->width() - kCourseNameReserve, 0));
}

void CPlayWnd::resizeEvent(QResizeEvent* event) {
  WindowImplBase::resizeEvent(event);
  ResizeCourseName();
  PlaceFolderWindow();
}

void CPlayWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == "windowinit") {
    PlaceFolderWindow();
  } else if (msg.sType == "poschanged") {
    // Only the player's container is refitted; other containers' position changes are ignored.
    if (auto* container = qobject_cast<CWinContainerUI*>(msg.pSender);
        container && container->GetName() == "flashwnd") {
      container->Fit();
    }
  } else if (msg.sType == "gotoplay") {
    if (auto* element = qobject_cast<CCourseListElementUI*>(msg.pSender)) {
      // Posted: playing may refill this list, which must not happen inside the element's click.
      orin::PostMessage(mainWindow_, UM_PLAY_ITEM, 0, 0,
                        std::make_unique<CoursePlayPayload>(element->Item(), *course_));
    }
  } else if (msg.sType == "click") {
    OnClick(msg);
  }
}

void CPlayWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender && msg.pSender->GetName() == "closebtn") {
    CloseAndTellMainWindow();
    return;
  }
  WindowImplBase::OnClick(msg);
}

void CPlayWnd::CloseAndTellMainWindow() {
  // Posted before Close, so the main window hears of it even though this window deletes itself
  // afterwards.
  orin::PostMessage(mainWindow_, UM_PLAY_CLOSED);
  Close();
}

void CPlayWnd::OnSysCommand(int command, bool& handled) {
  // The system close command takes the same path as the close button, so the main window is told
  // either way.
  if (command == SC_CLOSE) {
    CloseAndTellMainWindow();
    handled = true;
    return;
  }
  WindowImplBase::OnSysCommand(command, handled);
  // After maximise or restore the max and restore buttons swap visibility.
  UpdateCaptionButtons();
}

void CPlayWnd::OnWindowStateChanged() {
  UpdateCaptionButtons();
  ResizeCourseName();
  PlaceFolderWindow();
}

void CPlayWnd::UpdateCaptionButtons() {
  const bool maximised = isMaximized();
  if (CControlUI* max = manager_.FindControl("maxbtn")) max->SetVisible(!maximised);
  if (CControlUI* restore = manager_.FindControl("restorebtn")) restore->SetVisible(maximised);
}

intptr_t CPlayWnd::HandleCustomMessage(Message& message, bool& handled) {
  // Set first so each case that returns counts as handled; only the default path clears it.
  handled = true;
  switch (message.id) {
    case UM_FLASH_FOCUSED:
      // Raised when the player takes focus so the tab is not left under it.
      if (folder_) folder_->raise();
      return 0;
    case UM_SWITCH_PLAY_FILE:
      if (auto* payload = PayloadAs<CoursePlayPayload>(message); payload && payload->item && payload->course) {
        SwitchFile(*payload->item, *payload->course);
      }
      return 0;
    // A wParam of 1 folds the list; any other value shows it.
    case UM_FOLD_COURSE_LIST: FoldCourseList(message.wParam == 1); return 0;
    default: break;
  }
  handled = false;
  return 0;
}

bool CPlayWnd::OnKeyDown(int virtualKey) {
  switch (ClassifyPlayerKey(virtualKey)) {
    case PlayerKey::Swallow: return true;
    case PlayerKey::Player:
      if (isVisible()) {
        const WindowHandle flash = FindWindow(kFlashWndClass);
        WindowImplBase* window = WindowImplBase::FromHandle(flash);
        // Forwarded only when this window and the player window are both visible; the key counts
        // as taken either way.
        if (window && window->isVisible()) orin::PostMessage(flash, WM_KEYDOWN, virtualKey);
      }
      return true;
    case PlayerKey::Pass: return false;
  }
  return false;
}

bool CPlayWnd::IsOurKeyTarget(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only widgets whose top-level window is this one count, so the application-wide filter leaves
  // other windows' keys alone.
  if (!widget || widget->window() != this) return false;
  // The player filters its own keys.
  return !(flash_ && (widget == flash_ || flash_->isAncestorOf(widget)));
}

bool CPlayWnd::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && IsOurKeyTarget(watched)) {
    const int key = VirtualKeyOf(static_cast<QKeyEvent*>(event)->key());
    // Keys whose virtual-key code is 0 skip the window's handling and go straight to the base
    // filter.
    if (key != 0) {
      if (type == QEvent::ShortcutOverride) {
        // Accepting the shortcut override makes the key arrive as a KeyPress instead of firing a
        // shortcut; returning false lets it continue.
        event->accept();
        return false;
      }
      if (OnKeyDown(key)) return true;
    }
  }
  return WindowImplBase::eventFilter(watched, event);
}

void CPlayWnd::OnFinalMessage() {
  qApp->removeEventFilter(this);
  if (flash_) flash_->Close();
  if (folder_) folder_->Close();
  // Deferred deletion lets the current event finish before the window goes away.
  deleteLater();
}

}  // namespace orin
