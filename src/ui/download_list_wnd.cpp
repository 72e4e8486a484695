/*
 * Runs the download selection window. InitWindow starts the course-detail task, which fills the
 * course list while a waiting animation plays. The task's UM_COURSE_INFO_READY or
 * UM_COURSE_INFO_FAILED message then shows the list or a failure box. Each tick reaches the window
 * as UM_SELECTION_TICKED, which updates the select-all option and the count on the start button.
 * Starting checks the cache room and stores the course. It then turns each ticked file's
 * "operateitem" notification into a UM_START_DOWNLOAD sent to the owner, asks for a list refresh
 * and posts the count to the main window before closing.
 */
#include "ui/download_list_wnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <vector>

#include "app/app_context.h"
#include "common/format_text.h"
#include "common/log.h"
#include "course/cache_file_name.h"
#include "course/download_space.h"
#include "course/get_course_info_task.h"
#include "course/playback_windows.h"
#include "platform/prompt.h"
#include "platform/window_messages.h"
#include "storage/course_db.h"
#include "ui/course_load_list_view.h"
#include "ui/download_page.h"
#include "ui/error_tip_wnd.h"
#include "ui/gif_control_ui.h"
#include "ui/label_ui.h"
#include "ui/logic/course_load_rules.h"
#include "ui/option_ui.h"

namespace orin {
namespace {}  // namespace

CDownloadListWnd::CDownloadListWnd(WindowHandle owner, int courseId, int snapshotId, CCourseDB& db)
    : owner_(owner), courseId_(courseId), snapshotId_(snapshotId), db_(db) {}

// The task holds the list and the database by reference, so it is stopped here before the window's
// controls go.
CDownloadListWnd::~CDownloadListWnd() { task_.reset(); }

QWidget* CDownloadListWnd::CreateControl(const std::string& className) {
  if (className == "CourseLoadListView") return new CCourseLoadListView;
  if (className == "GifControl") return new CGifControlUI;
  // nullptr for every other class name in the skin.
  return nullptr;
}

CCourseLoadListView* CDownloadListWnd::List() const {
  return manager_.FindControlAs<CCourseLoadListView>("courseList");
}

void CDownloadListWnd::InitWindow() {
  if (auto* waiting = manager_.FindControlAs<CGifControlUI>("WaitingRefreshListTipGif")) waiting->Start();
  if (auto* name = manager_.FindControlAs<CLabelUI>("coursename")) name->SetTextStyle(kCourseNameStyle);
  ShowList(false);
  UpdateStartButton();
  CCourseLoadListView* list = List();
  // Without the list no task starts, and the waiting animation keeps running.
  if (!list) return;
  list->SetNotifyWindow(GetHWND());
  // The task gets the list as its sink, so the list must exist before the task is made.
  task_ = std::make_unique<CGetCourseInfoTask>(GetHWND(), courseId_, snapshotId_, *list, db_);
  if (!task_->Start()) Log("Error : cannot start the course information task");
}

void CDownloadListWnd::ShowList(bool shown) {
  if (auto* waiting = manager_.FindControlAs<CGifControlUI>("WaitingRefreshListTipGif")) {
    // The animation runs only while the list is hidden, and stops once the list shows.
    if (!shown)
      waiting->Start();
    else
      waiting->Stop();
    waiting->SetVisible(!shown);
  }
  if (CControlUI* box = manager_.FindControl("waitbox")) box->SetVisible(!shown);
  if (CCourseLoadListView* list = List()) {
    list->SetVisible(shown);
    // The scroll area around the list goes with it.
    if (auto* scroll = manager_.Root()->findChild<QWidget*>("courseScroll")) scroll->setVisible(shown);
    if (shown) list->setFocus();
  }
}

void CDownloadListWnd::UpdateStartButton() {
  CControlUI* start = manager_.FindControl("startdownloadbtn");
  CCourseLoadListView* list = List();
  if (!start || !list) return;
  const int files = list->TickedFileCount();
  start->SetText(files > 0 ? FormatText("开始下载 (%d)", files) : std::string("开始下载"));
  // The accessible name follows the button's text, count included.
  start->setAccessibleName(QString::fromStdString(start->GetText()));
}

intptr_t CDownloadListWnd::HandleCustomMessage(Message& message, bool& handled) {
  handled = true;
  switch (message.id) {
    case UM_SELECTION_TICKED:
      // wParam 1 means every active row is ticked.
      if (auto* all = manager_.FindControlAs<COptionUI>("selectallbtn")) all->Selected(message.wParam == 1, false);
      UpdateStartButton();
      return 0;
    case UM_COURSE_INFO_FAILED:
      if (auto* waiting = manager_.FindControlAs<CGifControlUI>("WaitingRefreshListTipGif")) {
        waiting->Stop();
        waiting->SetVisible(false);
      }
      ShowPrompt(GetHWND(), "请求课程信息失败", "提示", MB_ICONERROR);
      return 0;
    case UM_COURSE_INFO_READY: {
      auto* title = PayloadAs<TextPayload>(message);
      // An empty title keeps the name the skin already shows.
      if (title && !title->text.empty()) {
        if (CControlUI* name = manager_.FindControl("coursename")) name->SetText(title->text);
      }
      ShowList(true);
      UpdateStartButton();
      return 0;
    }
    default: handled = false; return 0;
  }
}

void CDownloadListWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == "operateitem") {
    auto* row = qobject_cast<CCourseLoadListElementUI*>(msg.pSender);
    if (row)
      orin::SendMessage(owner_, Message(UM_START_DOWNLOAD, 0, 0, std::make_unique<CourseItemPayload>(row->Item())));
    return;
  }
  if (msg.sType == "refreshdownloadlist") {
    orin::SendMessage(owner_, Message(UM_REFRESH_DOWNLOAD_LIST, 0, 0));
    return;
  }
  WindowImplBase::Notify(msg);
}

void CDownloadListWnd::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::string name = msg.pSender->GetName();
  if (name == "cancle" || name == "closebtn") {
    Close();
  } else if (name == "startdownloadbtn") {
    bool roomMissing = false;
    const int count = Start(&roomMissing);
    if (roomMissing) return;  // the box said why; the learner may untick some files
    orin::PostMessage(FindWindow(kMainWndClass), UM_ADD_RESULT, count, 0);
    Close();
  } else if (name == "selectallbtn") {
    auto* all = qobject_cast<COptionUI*>(msg.pSender);
    CCourseLoadListView* list = List();
    if (!all || !list) return;
    // The option toggles itself after this click: its state now is the one before the click.
    list->TickAll(!all->IsSelected());
    UpdateStartButton();
    // With nothing to tick the option must not stay on: the list's answer comes after the toggle.
    PostMessage(UM_SELECTION_TICKED, list->AllActiveTicked() ? 1 : 0, 0);
  }
}

bool CDownloadListWnd::EnoughRoomFor(int files) {
  CCourseLoadListView* list = List();
  std::vector<CourseFileItem> ticked;
  for (int index = 0; list && index < list->Count(); ++index) {
    CCourseLoadListElementUI* row = list->Row(index);
    // Only active files count; course, chapter and section rows carry no size to check.
    if (!row->IsGreyed() && row->Tick() == kTicked && row->Item().itemtype == kLessonItem) {
      ticked.push_back(std::move(*row->Item().Clone()));
    }
  }
  // With nothing ticked there is nothing to hold, and the check is skipped.
  if (files == 0 || ticked.empty()) return true;
  // The wait cursor covers the check and is restored before any box opens.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const SpaceCheck check = CheckSpace(ticked, CacheFolderOfUser());
  QApplication::restoreOverrideCursor();
  if (check.Missing() == 0) return true;
  Log("Warning: the cache folder %s lacks room: %lld bytes needed, %lld free", CacheFolderOfUser().c_str(),
      static_cast<long long>(check.needed), static_cast<long long>(check.available));
  ShowPrompt(GetHWND(), SpaceShortageText(check.needed, check.available), kSpaceShortageCaption, MB_ICONWARNING);
  return false;
}

int CDownloadListWnd::Start(bool* roomMissing) {
  if (roomMissing) *roomMissing = false;
  CCourseLoadListView* list = List();
  if (!list || !list->Course()) return 0;
  if (!EnoughRoomFor(list->TickedFileCount())) {
    if (roomMissing) *roomMissing = true;
    return 0;
  }
  CAppContext& context = GetContext();
  if (!db_.SaveCourseware(*list->Course(), context.UserName())) return -1;
  const int allowed = context.GetDownloadOptions().downloadnum;
  int count = 0;
  for (int index = 0; index < list->Count(); ++index) {
    CCourseLoadListElementUI* row = list->Row(index);
    if (row->IsGreyed() || row->Tick() != kTicked) continue;
    // Each file handed over takes its slot before the next row is looked at.
    row->Item().dstate = context.ActiveDownloadCount() < allowed ? kDownloadRunning : kDownloadWaiting;
    // Course, chapter and section rows are given a state too, but they are neither counted nor
    // handed over.
    if (row->Item().itemtype != kLessonItem) continue;
    ++count;
    row->SendNotify("operateitem");
  }
  // Sent once after the loop, so the main download list is read again a single time.
  list->SendNotify("refreshdownloadlist");
  return count;
}

void CDownloadListWnd::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape closes the window, as the cancel and close buttons do.
    Close();
    return;
  }
  WindowImplBase::keyPressEvent(event);
}

// The window deletes itself once closed, and its destructor then stops the task.
void CDownloadListWnd::OnFinalMessage() { deleteLater(); }

}  // namespace orin
