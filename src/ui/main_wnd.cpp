/*
 * The main window: it hosts the browser through a CefClientHandler and switches the tab layout
 * "Page" between the browser (item 0) and the downloads page (item 1). It also carries the sign-in
 * flow, from the first page to sign-out and close. The window's "windowinit" notice creates the
 * browser on the start page ChooseStartPage picks; UM_SIGNED_IN runs AfterSignIn, which stores the
 * user's school type and id, picks the next page and starts the media server, the download engine
 * and the progress upload. Notices go first to the downloads page and custom messages first to the
 * playback routes and the downloads page; only what they leave is handled here.
 */
#include "ui/main_wnd.h"

#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <cctype>

#include "app/app_context.h"
#include "browser/browser_notice.h"
#include "browser/browser_page.h"
#include "browser/browser_view.h"
#include "browser/cef_client_handler.h"
#include "common/log.h"
#include "course/fetch_engine.h"
#include "course/school_domain.h"
#include "mediaserver/local_server_mgr.h"
#include "net/site_address.h"
#include "platform/prompt.h"
#include "platform/window_messages.h"
#include "services/app_services.h"
#include "storage/course_db.h"
#include "storage/legacy_import.h"
#include "ui/button_ex.h"
#include "ui/download_list_view.h"
#include "ui/download_page.h"
#include "ui/logic/main_wnd_rules.h"
#include "ui/logic/sign_in_flow.h"
#include "ui/logic/toolbar_visibility.h"
#include "ui/main_wnd_commands.h"
#include "ui/menu_wnd_ui.h"
#include "ui/option_ui.h"
#include "ui/playback_routes.h"
#include "ui/tab_layout_ui.h"
#include "ui/win_container_ui.h"

namespace orin {
namespace {

// These window classes are found by class name and closed when the user signs out.
constexpr const char kSettingsWndClass[] = "__OrinPlayerSetWnd__";
constexpr const char kDownloadSelectionWndClass[] = "__OrinPlayerDownloadListWnd__";
// The account menu sits this far left of the window's right edge and below its top.
constexpr int kMenuFromRight = 220;
constexpr int kMenuFromTop = 39;
constexpr unsigned kAccountTextStyle = 0x8024;
// The account box's tooltip (language table number, built-in Chinese).
constexpr int kTextAccountTip = 204;
constexpr int kTextDownloadedCourses = 205;

// Control names are lowercased byte by byte before they are compared, so a name that differs only
// in case still matches its branch in OnClick.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// An id of -1 on either side means no file is being tracked, so nothing is reported.
bool IsTracked(const PlayingFile& file) { return file.courseId != -1 && file.fileId != -1; }

}  // namespace

// The downloads page takes the routes' downloads and playback objects, so playback_ must already
// be constructed when downloadPage_ is.
CMainWnd::CMainWnd(CAppServices& services)
    : services_(services),
      playback_(std::make_unique<CPlaybackRoutes>(*this, services)),
      downloadPage_(std::make_unique<CDownloadPage>(*this, services, playback_->Downloads(), playback_->Playback())) {}

CMainWnd::~CMainWnd() {
  // The account button goes with the widgets after this body; it must not reach back into us.
  if (auto* account = manager_.FindControlAs<CButtonEx>("logoutbtn")) account->SetMenuHooks({});
  // The menu and the play window are closed, and the downloads page shut down, before the routes
  // drop its list and the services shut down beneath them.
  if (menu_) menu_->Close();
  CloseWindowOfClass(kPlayWndClass);
  downloadPage_->Shutdown();
  playback_->SetDownloadListView(nullptr);
  services_.Shutdown();
  Log("Info : CMainWnd destructor finished");
  Shadow().Destroy();
  // The handler is detached before it is freed, so it cannot call back into a window that is being
  // destroyed.
  if (handler_) handler_->DetachDelegate();
  handler_.reset();
}

// --- initialisation -------------------------------------------------------------------------

void CMainWnd::InitWindow() {
  // The shadow is set up before anything else the window shows.
  CWndShadow::Initialize();
  Shadow().Create();
  Shadow().SetSize(6);
  Shadow().SetPosition(0, 0);
  Shadow().SetColor(QColor(77, 77, 77));
  Shadow().SetDarkness(80);
  // Both account buttons share one text style, so they look alike when they swap.
  for (const char* name : {"loginbtn", "logoutbtn"}) {
    if (auto* button = manager_.FindControlAs<CLabelUI>(name)) button->SetTextStyle(kAccountTextStyle);
  }
  if (CControlUI* account = manager_.FindControl("logoutbtn")) {
    account->setToolTip(QString::fromStdString(services_.Context().TextOr(kTextAccountTip, "账号：设置、退出登录")));
  }
  // Legacy data is imported before the routes are given the downloads list.
  ImportLegacyDatabase();
  playback_->SetDownloadListView(downloadPage_->List());
}

QWidget* CMainWnd::CreateControl(const std::string& className) {
  // A name no branch knows returns nullptr, leaving that class to the caller.
  if (className == "WinContainer") return new CWinContainerUI;
  if (QWidget* control = CDownloadPage::CreateControl(className)) return control;
  if (className == "CButtonEx") {
    auto* button = new CButtonEx(this);
    CButtonEx::MenuHooks hooks;
    hooks.show = [this] {
      // A hover shows the menu only when the user is signed in; ShowAccountMenu checks the same
      // thing again.
      if (services_.Context().IsSignedIn()) ShowAccountMenu();
    };
    hooks.hide = [this] { HideAccountMenu(); };
    hooks.close = [this] {
      if (menu_) menu_->Close();
    };
    button->SetMenuHooks(std::move(hooks));
    return button;
  }
  return nullptr;
}

// --- sign-in flow -----------------------------------------------------------------------------

std::optional<UserRecord> CMainWnd::RememberedAccount() const {
  UserRecord record;
  // Without a last user in the database there is no remembered account.
  if (!services_.CourseDB().GetLastUser(record.username, record.rememberme, record.password)) return std::nullopt;
  return record;
}

std::optional<SchoolTypeRecord> CMainWnd::SchoolTypeOfUser(const std::string& user) const {
  SchoolTypeRecord record;
  // An empty name returns nothing without querying the database.
  if (user.empty() || !services_.CourseDB().GetSchoolType(user, record)) return std::nullopt;
  return record;
}

void CMainWnd::CreateBrowser() {
  auto* container = manager_.FindControlAs<CWinContainerUI>("webwnd");
  if (!container) return;
  // Any previous handler is detached before it is replaced, so its late callbacks cannot reach
  // this window.
  if (handler_) handler_->DetachDelegate();
  handler_ = std::make_unique<CefClientHandler>(this, GetHWND());

  std::optional<SchoolTypeRecord> lastSchoolType;
  SchoolTypeRecord last;
  // The most recently saved school-type row decides the start page together with the remembered
  // account.
  if (services_.CourseDB().GetLastSchoolType(last)) lastSchoolType = last;
  const StartPage page = ChooseStartPage(RememberedAccount(), lastSchoolType, SignInAddresses::FromSiteTable());
  if (page.autoSignIn) handler_->SetAutoSignIn(true);
  // The toolbar changes only when the start page asks for it; Unchanged leaves it as it is.
  if (page.toolbar != ToolbarChange::Unchanged) ShowToolbar(page.toolbar == ToolbarChange::Shown);
  handler_->CreateBrowser(container, page.address);
}

void CMainWnd::ShowToolbar(bool shown) {
  const SignedInUser user = services_.Context().GetSignedInUser();
  const bool signedIn = services_.Context().IsSignedIn();
  const std::optional<SchoolTypeRecord> school = SchoolTypeOfUser(user.userName);
  // A user with no school-type row counts as free, which keeps the home-page button.
  const ToolbarVisibility visible = ToolbarVisibilityFor(shown, signedIn, school ? school->isFree : true);
  const std::pair<const char*, bool> controls[] = {
      {"loginbtn", visible.loginBtn},       {"logoutbtn", visible.logoutBtn}, {"backbtn", visible.backBtn},
      {"forwardbtn", visible.forwardBtn},   {"centerbtn", visible.centerBtn}, {"downloadbtn", visible.downloadBtn},
      {"homepagebtn", visible.homepageBtn},
  };
  for (const auto& [name, show] : controls) {
    if (CControlUI* control = manager_.FindControl(name)) control->SetVisible(show);
  }
}

void CMainWnd::AfterSignIn() {
  CAppContext& context = services_.Context();
  if (!context.IsSignedIn() && handler_ && handler_->AutoSignIn()) {
    // The remembered account's sign-in was refused (its password changed, say): the browser shows
    // the refusal's raw reply, so the learner gets the sign-in page instead.
    handler_->SetAutoSignIn(false);
    ShowToolbar(false);
    LoadAndShowBrowser(GetSiteAddress(kSiteSignInPage));
  }
  if (context.IsSignedIn()) {
    const std::string user = context.UserName();
    const SignInAddresses addresses = SignInAddresses::FromSiteTable();
    // The user's school type becomes the most recent row; without one the user counts as free.
    SchoolTypeRecord school;
    school.username = user;
    school.isFree = true;
    // The stored row is saved again so that it becomes the most recent one, which CreateBrowser
    // reads at the next start.
    if (std::optional<SchoolTypeRecord> stored = SchoolTypeOfUser(user)) {
      school = *stored;
      services_.CourseDB().SaveSchoolType(school);
    }
    // The id is stored so that the user's downloads can still be named later without a sign-in
    // (see OfferDownloadedCourses).
    services_.CourseDB().SaveUserId(user, context.UserId());
    if (handler_ && handler_->AutoSignIn()) {
      handler_->LoadPage(AutoSignInTarget(school, handler_->GetSignInTicket(), addresses));
      // The flag is cleared after the page loads, so a later UM_SIGNED_IN takes the domain look-up
      // branch.
      handler_->SetAutoSignIn(false);
    } else {
      // If the look-up fails, the user is told and signed out, and the return skips starting the
      // services.
      if (!LookUpSchoolDomain()) {
        ShowPrompt(GetHWND(), "请求网校域名失败", "错误", MB_ICONINFORMATION);
        SignOutFromTheClient("the school domain request failed");
        return;
      }
      // The school type is read again after the look-up, so a row written in the meantime is the
      // one used.
      if (std::optional<SchoolTypeRecord> found = SchoolTypeOfUser(user)) school = *found;
      const std::string target =
          DomainLookUpTarget(school, handler_ ? handler_->GetSignInTicket() : std::string(), addresses);
      if (!target.empty() && handler_) handler_->LoadPage(target);
    }
    // ShowToolbar reads the state again; the login and account buttons are then set directly, with
    // the account showing its text.
    ShowToolbar(true);
    if (CControlUI* login = manager_.FindControl("loginbtn")) login->SetVisible(false);
    if (CControlUI* account = manager_.FindControl("logoutbtn")) {
      account->SetText(context.AccountText());
      account->SetVisible(true);
    }
  }
  // The services start even when an automatic sign-in was refused; the downloads page and any
  // pending command wait for a real sign-in.
  StartPlaybackServices();
  playback_->AfterSignIn();
  if (context.IsSignedIn()) downloadPage_->AfterSignIn();
  StartProgressUpload();
  if (context.IsSignedIn()) playback_->RunPendingCommand();
}

bool CMainWnd::PlayCourseFile(int id, int fileId, bool snapshot) {
  return playback_->PlayCourseFile(id, fileId, snapshot);
}

CLocalServerMgr* CMainWnd::MediaServer() const { return services_.MediaServer(); }

void CMainWnd::StartPlaybackServices() {
  // A non-null MediaServer() means the server is already running, so it is started at most once.
  if (!MediaServer() && services_.StartMediaServer(GetHWND())) {
    Log("Infor : Local server listening. [127.0.0.1:%d]", MediaServer()->GetPort());
  }
  StartDownloadEngine();
}

void CMainWnd::StartDownloadEngine() {
  CAppContext& context = services_.Context();
  IFetchEngine& engine = services_.FetchEngine();
  // The engine is given the current user and file servers on every call, including a start without
  // a sign-in from ShowDownloadsOf.
  engine.SetUser(context.UserName(), context.UserId());
  engine.SetFileServers(context.RedirectedFileServer1(), context.RedirectedFileServer2());
  engine.Start();
}

void CMainWnd::StartProgressUpload() { services_.StartProgressUpload(services_.Context().UserName()); }

void CMainWnd::ReportEndOfTrackedFile() {
  const PlayingFile playing = services_.Context().GetPlayingFile();
  // Closing, signing out and the close button report "end" for a tracked file, so the service sees
  // the playback end.
  if (IsTracked(playing)) services_.Context().ReportStatus(playing.courseId, playing.fileId, "end");
}

void CMainWnd::CloseWindowOfClass(const char* className) {
  if (WindowImplBase* window = WindowImplBase::FromHandle(FindWindow(className))) window->Close();
}

void CMainWnd::OnSignedOut(bool pushedOut) {
  playback_->OnSignedOut();
  downloadPage_->OnSignedOut();
  CloseWindowOfClass(kDownloadSelectionWndClass);
  CloseWindowOfClass(kSettingsWndClass);
  // Media clients are closed, with their tasks stopped, before the play window is asked to close.
  const WindowHandle play = FindWindow(kPlayWndClass);
  if (play != kNoWindow) {
    if (CLocalServerMgr* server = services_.MediaServer()) server->CloseAllClients(true);
    orin::PostMessage(play, WM_CLOSE);
  }
  ReportEndOfTrackedFile();
  Log("Infor : signed out. [user = %s] [pushed out = %d]", services_.Context().UserName().c_str(), pushedOut ? 1 : 0);
  if (pushedOut) ShowPrompt(kNoWindow, "账号已被踢出", "确定", MB_ICONWARNING);
  // The stored password goes now, while the context still names the user; the browser's cookies
  // and the next page wait for a sign-out page under way, whose request needs the cookies.
  ForgetStoredPassword();
  ShowToolbar(false);
  if (menu_) menu_->Close();
  // Selecting page 0 switches back to the browser page.
  SelectPage(0);
  if (!handler_) return;
  // The QPointer drops the callback if the window is gone before the sign-out page finishes.
  QPointer<CMainWnd> self(this);
  handler_->WhenSignOutDone([self] {
    if (!self) return;
    self->ForgetBrowserSignIn();
    self->LoadAndShowBrowser(GetSiteAddress(kSiteSignInPage));
  });
}

void CMainWnd::SignOutFromTheClient(const char* why) {
  Log("Infor : sign out, %s", why);
  // The browser's own sign-out runs only when a browser exists; OnSignedOut still tidies the
  // window either way.
  if (handler_ && handler_->Browser()) handler_->SignOutWithReturn();
  OnSignedOut(false);
  // The window's own sign-out ends the signed-in state as the service's does.
  if (handler_) handler_->SetSignInResult(false, "", 0);
}

void CMainWnd::ForgetSignIn() {
  ForgetBrowserSignIn();
  ForgetStoredPassword();
}

void CMainWnd::ForgetBrowserSignIn() {
  if (!handler_) return;
  DeleteAllCookies();
  handler_->ClearHistory();
  // With the history cleared, the back and forward buttons are refreshed to match it.
  UpdateHistoryButtons();
}

void CMainWnd::ForgetStoredPassword() {
  // Without a user there is no row to forget (an empty name would become the remembered account).
  const std::string user = services_.Context().UserName();
  if (!user.empty()) services_.CourseDB().SaveUser(user, 0, "");
}

// --- browser delegate -----------------------------------------------------------------------------

void CMainWnd::OnBrowserCreated(CBrowserView* browser) {
  if (auto* container = manager_.FindControlAs<CWinContainerUI>("webwnd")) container->SetWindow(browser);
  // Each URL change updates the highlighted site tab.
  if (browser) connect(browser->page(), &QWebEnginePage::urlChanged, this, [this] { UpdateSiteTabs(); });
  UpdateSiteTabs();
}

void CMainWnd::OnBrowserClosed(CBrowserView*) {
  Log("Infor : the browser has closed%s", (flags_ & kClosing) ? "" : ", closing the main window");
  // If the browser closes on its own, the window closes too; during a close the window is already
  // on its way.
  if (!(flags_ & kClosing)) Close(1);
  if (handler_) {
    handler_->DetachDelegate();
    handler_.release()->deleteLater();  // we may be inside one of its own calls
  }
}

bool CMainWnd::ShowPage(const HistoryEntry& entry) {
  // A web entry shows the browser page, the downloads entry shows the downloads page, and any
  // other entry returns false.
  if (entry.IsWeb()) {
    SelectPage(0);
    return true;
  }
  if (entry.IsInApp() && entry.value == HistoryEntry::kDownloadListPage) {
    downloadPage_->Show();
    SelectPage(1);
    return true;
  }
  return false;
}

void CMainWnd::OnHistoryChanged() { UpdateHistoryButtons(); }

void CMainWnd::OnPageLoadFailed(const std::string&) {
  // The school cannot be reached: whoever was about to sign in is not, and the toolbar says so.
  if (!services_.Context().IsSignedIn()) ShowToolbar(false);
  UpdateSiteTabs();
  // When the school cannot be reached, the browser's notice can offer the downloaded courses.
  OfferDownloadedCourses();
}

std::string CMainWnd::LearnerOfTheDownloads() const {
  const CAppContext& context = services_.Context();
  if (context.IsSignedIn()) return context.UserName();
  // The remembered account would have signed in by itself had the school answered; a learner who
  // signed out is not remembered, and their downloads stay behind the sign-in.
  const std::optional<UserRecord> remembered = RememberedAccount();
  // Only an account stored with remember-me counts; otherwise the name is empty and nothing is
  // offered.
  return remembered && remembered->rememberme ? remembered->username : std::string();
}

void CMainWnd::OfferDownloadedCourses() {
  const std::string user = LearnerOfTheDownloads();
  // Without the user's id their cache files cannot be named (it is kept from their first sign-in on).
  int userId = 0, total = 0;
  CourseFileItems courses;
  // No offer is made without a name, without a stored user id, or when the download list fails or
  // holds no courses.
  if (user.empty() || !services_.CourseDB().GetUserId(user, userId)) return;
  if (!services_.CourseDB().GetDownloadList(user, 1, total, courses) || total == 0) return;
  CBrowserView* browser = handler_ ? handler_->Browser() : nullptr;
  if (!browser) return;
  // The action runs later from the notice, so it checks that the window still exists.
  QPointer<CMainWnd> self(this);
  browser->Notice()->ShowSecondAction(
      QString::fromStdString(services_.Context().TextOr(kTextDownloadedCourses, "已下载的课程")), [self, user] {
        if (self) self->ShowDownloadsOf(user);
      });
}

void CMainWnd::ShowDownloadsOf(const std::string& user) {
  CAppContext& context = services_.Context();
  if (!context.IsSignedIn()) {
    // Without the school nobody signs in; the downloads page, the cache and the media server work
    // for the remembered learner all the same (a sign-in later replaces the name).
    int userId = 0;
    if (!services_.CourseDB().GetUserId(user, userId)) return;
    Log("Infor : the school cannot be reached; the downloads of %s are shown", user.c_str());
    context.SetUserName(user);
    context.SetUserId(userId);
    // Without a sign-in, the name and id are set first so that the server and engine start for
    // this learner.
    StartPlaybackServices();
  }
  ShowDownloadPage();
}

void CMainWnd::UpdateSiteTabs() {
  auto* pages = manager_.FindControlAs<CTabLayoutUI>("Page");
  // A missing tab layout counts as showing the browser; on the downloads page no site tab is
  // highlighted.
  const bool browserShown = !pages || pages->GetCurSel() == 0;
  const std::string tab =
      browserShown && handler_ ? SiteTabOfAddress(handler_->GetPageAddress(), SiteRoot()) : std::string();
  for (const char* name : {"homepage", "mycoursepage", "mytrackspage"}) {
    if (auto* option = manager_.FindControlAs<COptionUI>(name)) option->Selected(tab == name, false);
  }
}

void CMainWnd::UpdateHistoryButtons() {
  if (!handler_) return;
  // Back needs an entry before the current one; forward asks the handler.
  if (CControlUI* back = manager_.FindControl("backbtn")) back->SetEnabled(handler_->HistoryIndex() > 0);
  if (CControlUI* forward = manager_.FindControl("forwardbtn")) forward->SetEnabled(handler_->CanHistoryForward());
}

// --- notifications and clicks -------------------------------------------------------------------

void CMainWnd::Notify(TNotifyUI& msg) {
  // The downloads page sees every notice first and consumes the ones it handles.
  if (downloadPage_->Notify(msg)) return;
  if (msg.sType == "windowinit") {
    CreateBrowser();
  } else if (msg.sType == "poschanged") {
    if (msg.pSender && msg.pSender->GetName() == "webwnd") {
      // The browser's container is refitted whenever it moves or resizes.
      if (auto* container = qobject_cast<CWinContainerUI*>(msg.pSender)) container->Fit();
    }
  } else if (msg.sType == "selectchanged") {
    OnSiteTab(msg.pSender);
  } else if (msg.sType == "click") {
    OnClick(msg);
  }
}

void CMainWnd::OnSiteTab(CControlUI* sender) {
  auto* option = qobject_cast<COptionUI*>(sender);
  // Only selected options of the "pagetabop" group load a page; a name without a site address does
  // nothing.
  if (!option || option->GetGroup() != "pagetabop" || !option->IsSelected()) return;
  const std::string address = SiteTabAddress(option->GetName());
  if (!address.empty()) LoadAndShowBrowser(address);
}

void CMainWnd::SelectPage(int index) {
  if (auto* pages = manager_.FindControlAs<CTabLayoutUI>("Page")) pages->SelectItem(index);
  // The tabs are refreshed after every page switch, since they follow the browser's address only
  // while it is shown.
  UpdateSiteTabs();
}

void CMainWnd::LoadAndShowBrowser(const std::string& address) {
  if (handler_) handler_->LoadPage(address);
  SelectPage(0);
}

void CMainWnd::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::string name = Lower(msg.pSender->GetName());
  CAppContext& context = services_.Context();
  // The addresses are read from the site table once for each click.
  const SignInAddresses addresses = SignInAddresses::FromSiteTable();
  if (name == "closebtn") {
    // The tracked file's end is reported before the window starts to close.
    ReportEndOfTrackedFile();
    Close(1);
  } else if (name == "minbtn") {
    SendSysCommand(SC_MINIMIZE);
  } else if (name == "maxbtn") {
    SendSysCommand(SC_MAXIMIZE);
  } else if (name == "restorebtn") {
    SendSysCommand(SC_RESTORE);
  } else if (name == "homepagebtn") {
    LoadAndShowBrowser(addresses.webRoot);
  } else if (name == "centerbtn") {
    LoadAndShowBrowser(CourseCentreButtonTarget(context.IsSignedIn(), SchoolTypeOfUser(context.UserName()), addresses));
  } else if (name == "homepage" || name == "mycoursepage" || name == "mytrackspage") {
    // A tab already highlighted (its page, or the course centre) sends no "selectchanged": the
    // click opens its page all the same.
    auto* option = qobject_cast<COptionUI*>(msg.pSender);
    if (option && option->IsSelected()) OnSiteTab(option);
  } else if (name == "logoutbtn") {
    ShowAccountMenu();
  } else if (name == "loginbtn") {
    const std::string target = SignInButtonTarget(handler_ ? handler_->GetPageAddress() : "", addresses);
    // The sign-in button does nothing while the entry page is already shown.
    if (!target.empty()) LoadAndShowBrowser(target);
  } else if (name == "backbtn" || name == "forwardbtn") {
    if (!handler_) return;
    if (name == "backbtn") {
      handler_->HistoryBack();
    } else {
      handler_->HistoryForward();
    }
    UpdateHistoryButtons();
  } else if (name == "downloadbtn") {
    // A user who is not signed in gets the sign-in entry page instead of the downloads.
    if (!context.IsSignedIn()) {
      LoadAndShowBrowser(addresses.signInEntry);
      return;
    }
    ShowDownloadPage();
  }
}

void CMainWnd::ShowDownloadPage() {
  auto* pages = manager_.FindControlAs<CTabLayoutUI>("Page");
  // The history entry is added only when the page actually switches, so repeated clicks add no
  // duplicates.
  if (pages && pages->GetCurSel() != 1) {
    SelectPage(1);
    if (handler_) handler_->AddHistoryEntry(HistoryEntry::InAppPage(HistoryEntry::kDownloadListPage), true);
  }
  downloadPage_->Show();
}

void CMainWnd::ShowAccountMenu() {
  if (!services_.Context().IsSignedIn()) return;
  // The menu is created once and kept; if creation fails it is deleted and nothing is shown.
  if (!menu_) {
    auto* menu = new CMenuWndUI(GetHWND());
    if (!menu->Create(this, "", Kind::Popup)) {
      delete menu;
      return;
    }
    menu_ = menu;
  }
  QWidget* content = manager_.Root();
  // The position is measured from the root content widget when there is one, otherwise from the
  // window itself.
  const QPoint topLeft = content ? content->mapToGlobal(QPoint(0, 0)) : mapToGlobal(QPoint(0, 0));
  const int right = topLeft.x() + (content ? content->width() : width());
  menu_->setGeometry(right - kMenuFromRight, topLeft.y() + kMenuFromTop, CMenuWndUI::kWidth, CMenuWndUI::kHeight);
  menu_->ShowWindow(true);
}

void CMainWnd::HideAccountMenu() {
  // The menu is closed unless the pointer is over it, judged against the account button.
  if (menu_) menu_->CloseUnlessHovered(manager_.FindControl("logoutbtn"));
}

// --- messages ---------------------------------------------------------------------------------

intptr_t CMainWnd::HandleCustomMessage(Message& message, bool& handled) {
  // handled starts true and falls back to false only for a message that nobody here takes.
  handled = true;
  if (playback_->HandleMessage(message)) return 0;
  if (downloadPage_->HandleMessage(message)) return 0;
  switch (message.id) {
    case UM_MENU_COMMAND:  // the settings entry is the download page's
      // Every other menu command breaks out and is left unhandled here.
      if (message.wParam != kMenuSignOut) break;
      SignOutFromTheClient("from the account menu");
      return 0;
    case UM_SIGNED_IN: AfterSignIn(); return 0;
    case UM_MEDIA_CONNECTION: OnMediaConnection(message.wParam, static_cast<int>(message.lParam)); return 0;
    case UM_DOWNLOAD_ERROR: OnDownloadError(message); return 0;
    case UM_NEW_INSTANCE: CMainWndCommands(*this).OnNewInstance(message.lParam); return 0;
    default: break;
  }
  handled = false;
  return 0;
}

void CMainWnd::OnMediaConnection(intptr_t stopTask, int socket) {
  IFetchEngine& engine = services_.FetchEngine();
  // A stopTask of 1 stops the socket's task; any other value only releases the socket.
  if (stopTask == 1) {
    engine.StopSocketTask(socket, 0);
  } else {
    engine.ReleaseSocket(socket);
  }
}

// A write error of the engine (its status notices go to the playback routes).
void CMainWnd::OnDownloadError(Message& message) {
  CAppContext& context = services_.Context();
  // Texts come from the language table, with the built-in text as the fallback.
  const MessageText box = DownloadErrorMessage(
      static_cast<int>(message.wParam),
      [&context](int number, std::string_view builtIn) { return context.TextOr(number, builtIn); });
  ShowPrompt(GetHWND(), box.text, box.caption, MB_ICONERROR);
}

// --- closing ------------------------------------------------------------------------------------

bool CMainWnd::OnCloseRequest() {
  // The first request only asks the browser to close and refuses for now; once the browser is
  // closing or gone, the window closes for real.
  if (handler_ && handler_->Browser() && !handler_->IsClosing()) {
    Log("Infor : close requested, closing the browser first");
    handler_->RequestClose();
    return false;  // the browser closes first and closes us again
  }
  Log("Infor : closing the main window");
  flags_ |= kClosing;
  // The sign-in is forgotten unless the newest remembered account chose remember-me.
  if (ForgetsSignInAtClose(RememberedAccount())) ForgetSignIn();
  if (menu_) menu_->Close();
  return true;
}

void CMainWnd::OnSysCommand(int command, bool& handled) {
  if (command == SC_CLOSE) {
    // SC_CLOSE goes through Close, so the browser-first sequence in OnCloseRequest runs.
    Close(1);
    handled = true;
    return;
  }
  WindowImplBase::OnSysCommand(command, handled);
  // After any other system command, maximise and restore swap to match the window's state.
  UpdateCaptionButtons();
}

void CMainWnd::OnWindowStateChanged() { UpdateCaptionButtons(); }

void CMainWnd::UpdateCaptionButtons() {
  const bool maximised = isMaximized();
  if (CControlUI* max = manager_.FindControl("maxbtn")) max->SetVisible(!maximised);
  if (CControlUI* restore = manager_.FindControl("restorebtn")) restore->SetVisible(maximised);
}

void CMainWnd::OnFinalMessage() {
  if (handler_) {
    handler_->DetachDelegate();
    // The handler is deleted later rather than now, in case this runs inside one of its own calls.
    handler_.release()->deleteLater();
  }
  // Finished is emitted before the window is scheduled for deletion.
  emit Finished();
  deleteLater();
}

}  // namespace orin
