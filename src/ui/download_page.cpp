/*
 * Runs the main window's download page. It builds the page's skin controls and turns window
 * messages and control notifications into calls on the download manager, the playback launcher and
 * the course database. A refresher object fills one page of the list. Show, a page click or
 * UM_REFRESH_DOWNLOAD_LIST starts a refresher; when the fill ends, UM_DOWNLOAD_LIST_READY brings
 * the course total, which drops the refresher, sets the page count and picks the list or the empty
 * state. refresher_ holds at most one refresher, and every path that starts one resets the old one
 * first.
 */
#include "ui/download_page.h"

#include <strings.h>

#include <QPointer>

#include "app/app_context.h"
#include "common/log.h"
#include "course/cache_usage.h"
#include "course/download_batch.h"
#include "course/download_manager.h"
#include "course/playback_launch.h"
#include "net/refresh_download_wnd.h"
#include "platform/prompt.h"
#include "platform/window_messages.h"
#include "services/app_services.h"
#include "storage/course_db.h"
#include "ui/download_list_view.h"
#include "ui/download_list_wnd.h"
#include "ui/logic/page_control_rules.h"
#include "ui/menu_wnd_ui.h"
#include "ui/page_control_ui.h"
#include "ui/set_wnd.h"
#include "ui/tab_layout_ui.h"
#include "ui/window_impl_base.h"

namespace orin {
namespace {

// Matches notification types without regard to case; the two "click" tests in Notify compare
// exactly instead.
bool Is(const std::string& type, const char* name) { return strcasecmp(type.c_str(), name) == 0; }

}  // namespace

CDownloadPage::CDownloadPage(WindowImplBase& window, CAppServices& services, CDownloadManager& downloads,
                             CPlaybackLaunch& playback)
    : window_(window), services_(services), downloads_(downloads), playback_(playback) {}

CDownloadPage::~CDownloadPage() { StopRefresher(); }

QWidget* CDownloadPage::CreateControl(const std::string& className) {
  if (className == "DownloadListView") return new CDownloadListView;
  if (className == "PageControl") return new CPageControlUI;
  return nullptr;
}

// The control is looked up by name on every call and can be null before the skin has loaded, so
// callers must allow for nullptr.
CDownloadListView* CDownloadPage::List() const {
  return window_.PaintManager().FindControlAs<CDownloadListView>("downloadlist");
}

CPageControlUI* CDownloadPage::PageControl() const {
  return window_.PaintManager().FindControlAs<CPageControlUI>("PageCtrl");
}

int CDownloadPage::CurrentPage() const {
  CPageControlUI* pages = PageControl();
  // With no page control, page 1 is assumed.
  return pages ? pages->CurrentPage() : 1;
}

// ---- the list refresher ----

void CDownloadPage::Show() { RestartRefresher(CurrentPage()); }

void CDownloadPage::StopRefresher() { refresher_.reset(); }

void CDownloadPage::RestartRefresher(int page) {
  // The old refresher is reset first, so two refreshers never fill the same list at once.
  StopRefresher();
  CDownloadListView* list = List();
  if (!list) return;
  list->BeginRefresh();
  refresher_ = std::make_unique<CRefreshDownloadWnd>(window_.GetHWND(), *list, page, services_.CourseDB());
  // A refresher that fails to start is dropped at once, so refresher_ is either null or a
  // refresher that started.
  if (!refresher_->Start()) {
    Log("Error : cannot start the download list refresher");
    refresher_.reset();
  }
}

void CDownloadPage::OnDownloadListReady(int total) {
  StopRefresher();
  // The page count comes from PagesForCourses on the total. The tab layout then shows item 0 when
  // there are courses and item 1 when the total is 0.
  if (CPageControlUI* pages = PageControl()) pages->SetPages(PagesForCourses(total));
  if (auto* states = window_.PaintManager().FindControlAs<CTabLayoutUI>("downloadPage")) {
    states->SelectItem(total != 0 ? 0 : 1);
  }
}

// ---- messages ----

bool CDownloadPage::HandleMessage(Message& message) {
  switch (message.id) {
    case UM_MENU_COMMAND:
      // Only the settings entry of the menu belongs to this page; other commands return false, so
      // the main window keeps them.
      if (message.wParam != kMenuSettings) return false;
      OpenSettings();
      return true;
    case UM_OPEN_DOWNLOAD_SELECTION:
      // wParam carries the course id and lParam the snapshot id.
      OpenSelection(static_cast<int>(message.wParam), static_cast<int>(message.lParam));
      return true;
    case UM_ADD_RESULT: ShowAddResult(message.wParam); return true;
    case UM_START_DOWNLOAD: StartDownloadOf(message); return true;
    case UM_REFRESH_DOWNLOAD_LIST: {
      int page = static_cast<int>(message.wParam);
      // A page below 1 means the current page, so posting 0 (as the settings callback does)
      // reloads whatever page is shown; with no page control it becomes 0.
      if (page < 1) page = PageControl() ? PageControl()->CurrentPage() : 0;
      // The old rows are removed here before the restart, while Show and page clicks only call the
      // list's BeginRefresh.
      if (CDownloadListView* list = List()) list->RemoveAllElements();
      RestartRefresher(page);
      return true;
    }
    case UM_DOWNLOAD_LIST_READY: OnDownloadListReady(static_cast<int>(message.wParam)); return true;
    default: return false;
  }
}

void CDownloadPage::OpenSelection(int courseId, int snapshotId) {
  // An open selection window is closed, so a new request replaces it instead of adding a second
  // one.
  if (WindowImplBase* open = WindowImplBase::FromHandle(FindWindow(CDownloadListWnd::kClassName))) open->Close();
  auto* selection = new CDownloadListWnd(window_.GetHWND(), courseId, snapshotId, services_.CourseDB());
  // On a failed Create the unused window object is freed here; on success this code keeps no
  // pointer to it.
  if (!selection->Create(&window_, "", WindowImplBase::Kind::Frame)) {
    delete selection;
    return;
  }
  selection->CenterWindow();
  selection->ShowWindow(true);
}

void CDownloadPage::OpenSettings() {
  // An open settings window is only shown again, so a second one is never created.
  if (WindowImplBase* open = WindowImplBase::FromHandle(FindWindow(CSetWnd::kClassName))) {
    open->ShowWindow(true);
    return;
  }
  // The QPointer turns null if this page is destroyed, and the callback then does nothing instead
  // of touching a dead page.
  QPointer<CDownloadPage> self(this);
  auto* settings = new CSetWnd(services_.CourseDB(), [self](int courseId) {
    if (!self) return;
    // Deleting a course's downloads changes the list, so a refresh with page 0 (the current page)
    // is posted.
    DeleteCourseDownloads(self->downloads_, self->services_.CourseDB(), courseId);
    self->window_.PostMessage(UM_REFRESH_DOWNLOAD_LIST, 0, 0);
  });
  if (!settings->Create(&window_, "", WindowImplBase::Kind::Dialog)) {
    delete settings;
    return;
  }
  settings->CenterWindow();
  settings->ShowWindow(true);
}

void CDownloadPage::ShowAddResult(intptr_t count) {
  // count is -1 for a database failure, 0 when nothing was added, and anything else for success;
  // each case gets its own prompt and icon.
  if (count == -1) {
    ShowPrompt(window_.GetHWND(), "加入数据库失败", "提示", MB_ICONERROR);
  } else if (count == 0) {
    ShowPrompt(window_.GetHWND(), "没有添加课件", "提示", MB_ICONWARNING);
  } else {
    ShowPrompt(window_.GetHWND(), "已加入下载列表", "提示", MB_ICONINFORMATION);
  }
}

void CDownloadPage::StartDownloadOf(Message& message) {
  auto* start = PayloadAs<CourseItemPayload>(message);
  // The payload owns a cloned course item; a message with no payload or an empty item is ignored.
  if (!start || !start->item) return;
  // A non-zero lParam becomes StartDownload's second argument.
  downloads_.StartDownload(*start->item, message.lParam != 0);
}

// ---- notifications of the list, the paging and the buttons ----

bool CDownloadPage::Notify(TNotifyUI& msg) {
  // element is null unless a list element sent the notification, and that null guards every branch
  // that acts on an element.
  auto* element = qobject_cast<CDownloadListElementUI*>(msg.pSender);
  if (Is(msg.sType, "menu_delete") && element) {
    Delete(element);
  } else if (Is(msg.sType, "clickpage") && qobject_cast<CPageControlUI*>(msg.pSender)) {
    RestartRefresher(CurrentPage());
  } else if (Is(msg.sType, "operateitem") && element) {
    StartOrPause(element);
  } else if (Is(msg.sType, "gotoplay") && element) {
    GoToPlay(element);
  } else if (msg.sType == "click" && msg.pSender && msg.pSender->GetName() == "pauseallbtn") {
    PauseAll();
  } else if (msg.sType == "click" && msg.pSender && msg.pSender->GetName() == "resumeallbtn") {
    ResumeAll();
  } else {
    return false;
  }
  return true;
}

void CDownloadPage::StartOrPause(CDownloadListElementUI* element) {
  // Each action works on a clone, so the manager never holds a reference into a list element that
  // a refresh or deletion can destroy.
  std::unique_ptr<CourseFileItem> item = element->Item().Clone();
  downloads_.StartDownload(*item, false);
}

void CDownloadPage::GoToPlay(CDownloadListElementUI* element) {
  std::unique_ptr<CourseFileItem> item = element->Item().Clone();
  CourseFileItem course;
  // Playback needs the signed-in user's stored course info; without it the error is logged and
  // nothing starts.
  if (!services_.CourseDB().GetCourseInfo(services_.Context().UserName(), item->courseid, course)) {
    Log("Error : the course %d of the download list is not stored", item->courseid);
    return;
  }
  // Playback begins only when StartDownload reports success for the item.
  if (downloads_.StartDownload(*item, true)) playback_.PlayFile(course, *item);
}

void CDownloadPage::Delete(CDownloadListElementUI* element) {
  // The element goes with the deletion; the manager works on a copy.
  std::unique_ptr<CourseFileItem> item = element->Item().Clone();
  downloads_.DeleteFileDownload(*item);
}

// Pause all also passes the list, which may be null; resume all passes only the manager and the
// database.
void CDownloadPage::PauseAll() { PauseAllDownloads(downloads_, services_.CourseDB(), List()); }

void CDownloadPage::ResumeAll() { ResumeAllDownloads(downloads_, services_.CourseDB()); }

// ---- sign-in and sign-out ----

void CDownloadPage::AfterSignIn() {
  auto* pages = window_.PaintManager().FindControlAs<CTabLayoutUI>("Page");
  // After sign-in the list is reloaded only when tab 1 of "Page" is selected; otherwise Show loads
  // it when the page is opened.
  if (pages && pages->GetCurSel() == 1) Show();
}

void CDownloadPage::OnSignedOut() {
  // Any fill in progress stops before the rows are cleared, so no fill continues into the emptied
  // list. Paging then goes back to page 1 of 1.
  StopRefresher();
  if (CDownloadListView* list = List()) list->RemoveAllElements();
  if (CPageControlUI* pages = PageControl()) pages->SetPage(1, 1);
}

// The refresher was given the course database, so it must end before the services it uses shut
// down.
void CDownloadPage::Shutdown() { StopRefresher(); }

}  // namespace orin
