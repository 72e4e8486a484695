#include "browser/cef_client_handler.h"

#include <QDesktopServices>
#include <QNetworkCookie>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include "app/app_context.h"
#include "browser/browser_notice.h"
#include "browser/browser_page.h"
#include "browser/browser_view.h"
#include "browser/cef_client_app.h"
#include "browser/logic/address_reading.h"
#include "browser/logic/combined_history.h"
#include "browser/logic/command_request_rule.h"
#include "browser/logic/link_command.h"
#include "browser/logic/referrer_rule.h"
#include "browser/logic/reply_watch_rule.h"
#include "browser/logic/sign_in_capture.h"
#include "browser/reply_bridge.h"
#include "browser/request_interceptor.h"
#include "common/log.h"
#include "net/site_address.h"
#include "platform/tick.h"
#include "platform/window_messages.h"
#include "storage/course_db.h"

namespace orin {
namespace {

constexpr const char kMainWindowClass[] = "__op3MainWnd__";
// A successful sign-in reply waits this long for its ticket cookie before it is taken anyway.
constexpr int kTicketWaitMs = 5000;
// A page that does not answer a close request within this time is closed anyway.
constexpr int kCloseWaitMs = 3000;
// Chromium's "the load was replaced or stopped": not a failure to show or to log.
constexpr int kLoadAborted = -3;

// Interface texts of the browser's own notices (language table numbers, built-in Chinese).
constexpr int kTextSigningIn = 200;
constexpr int kTextUnreachableTitle = 201;
constexpr int kTextUnreachable = 202;
constexpr int kTextRetry = 203;

QString Text(int number, std::string_view builtIn) {
  return QString::fromStdString(GetContext().TextOr(number, builtIn));
}

QWebEngineCookieStore* CookieStore() {
  QWebEngineProfile* profile = CefClientApp::Profile();
  return profile ? profile->cookieStore() : nullptr;
}

BrowserCookie FromQt(const QNetworkCookie& cookie) {
  return BrowserCookie{cookie.name().toStdString(), cookie.value().toStdString(), cookie.domain().toStdString(),
                       cookie.path().toStdString()};
}

// The same text for an address however it was written (the page's script and the interceptor
// spell addresses through different code).
std::string Normalized(const QString& address) { return QUrl(address, QUrl::TolerantMode).toEncoded().toStdString(); }

}  // namespace

class CefClientHandler::Impl : public IHistoryNavigator {
 public:
  Impl(CefClientHandler& handler, CefDelegate* delegate, WindowHandle owner)
      : handler_(handler),
        delegate_(delegate),
        owner_(owner),
        capture_(AccountAddresses::Configured()),
        referrer_(capture_.Addresses().signIn, capture_.Addresses().webRoot),
        watch_(capture_),
        commands_([this](const LinkCommand& command, const std::string& address) { RunCommand(command, address); }),
        opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    if (CRequestInterceptor* interceptor = CefClientApp::Interceptor()) {
      interceptor->AddRule(&watch_);
      interceptor->AddRule(&referrer_);
      interceptor->AddRule(&commands_);
    }
    if (QWebEngineCookieStore* store = CookieStore()) {
      QObject::connect(store, &QWebEngineCookieStore::cookieAdded, &handler_,
                       [this](const QNetworkCookie& cookie) { OnCookieAdded(cookie); });
      QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, &handler_,
                       [this](const QNetworkCookie& cookie) { capture_.OnCookieRemoved(FromQt(cookie)); });
      store->loadAllCookies();
    }
    ticketWait_.setSingleShot(true);
    QObject::connect(&ticketWait_, &QTimer::timeout, &handler_, [this] { TakeHeldSignIn(); });
    closeWait_.setSingleShot(true);
    QObject::connect(&closeWait_, &QTimer::timeout, &handler_, [this] { OnBrowserClosing(); });
    signOutWait_.setSingleShot(true);
    QObject::connect(&signOutWait_, &QTimer::timeout, &handler_, [this] { EndSignOut("did not answer in time"); });
  }

  ~Impl() override {
    if (CRequestInterceptor* interceptor = CefClientApp::Interceptor()) {
      interceptor->RemoveRule(&watch_);
      interceptor->RemoveRule(&referrer_);
      interceptor->RemoveRule(&commands_);
    }
    if (!browser_) return;
    // The window deletes the widget with itself; a browser it never adopted goes with the handler.
    if (!browser_->parent()) {
      delete browser_.data();
      return;
    }
    // A widget that stays must not call into this handler any more.
    browser_->Page()->SetCommandFilter({});
    if (bridge_) bridge_->SetSink({});
  }

  // --- life span ---

  bool CreateBrowser(QWidget* parent, const std::string& startAddress) {
    if (browser_) return false;
    browser_ = new CBrowserView(parent);
    CBrowserPage* page = browser_->Page();
    page->SetCommandFilter([this](const QUrl& url) { return FilterNavigation(url); });
    bridge_ =
        new CReplyBridge(page, [this](const QString& address, const QString& body) { OnReplyReport(address, body); });
    QObject::connect(page, &QWebEnginePage::urlChanged, &handler_, [this] { OnPageHistoryMaybeChanged(); });
    QObject::connect(page, &QWebEnginePage::loadFinished, &handler_, [this](bool ok) {
      OnPageHistoryMaybeChanged();
      if (ok) ReadMainFrameReply();
    });
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, &handler_, [this] { OnBrowserClosing(); });
    QObject::connect(page, &QWebEnginePage::loadingChanged, &handler_,
                     [this](const QWebEngineLoadingInfo& info) { OnLoadingChanged(info); });
    browser_->LoadAddress(startAddress);
    // As the browser is created asynchronously elsewhere, the window hears of it on the next turn.
    QPointer<CBrowserView> created = browser_;
    QTimer::singleShot(0, &handler_, [this, created] {
      if (created && delegate_) delegate_->OnBrowserCreated(created.data());
    });
    return true;
  }

  CBrowserView* Browser() const { return browser_.data(); }

  void RequestClose() {
    if (!browser_ || handler_.closing_) return;
    browser_->Page()->triggerAction(QWebEnginePage::RequestClose);
    closeWait_.start(kCloseWaitMs);
  }

  // The page agreed to close (its unload handlers ran) or did not answer in time.
  void OnBrowserClosing() {
    closeWait_.stop();
    if (!browser_ || handler_.closing_) return;
    handler_.closing_ = true;  // DoClose
    QTimer::singleShot(0, &handler_, [this] {
      // OnBeforeClose: the reference goes, then the window hears of it (it may delete this handler).
      QPointer<CBrowserView> closed = browser_;
      browser_.clear();
      if (closed) closed->deleteLater();
      if (delegate_) delegate_->OnBrowserClosed(closed.data());
    });
  }

  void DetachDelegate() {
    delegate_ = nullptr;
    afterSignOut_.clear();  // the steps were the window's
  }

  // --- pages and history ---

  void LoadPage(const std::string& address) {
    if (browser_) browser_->LoadAddress(address);
  }

  std::string PageAddress() const { return browser_ ? browser_->CurrentAddress() : std::string(); }

  void AddHistoryEntry(const HistoryEntry& entry, bool notify) {
    history_.Add(entry);
    if (notify && delegate_) delegate_->OnHistoryChanged();
  }

  CCombinedHistory& History() { return history_; }

  // IHistoryNavigator.
  bool ShowPage(const HistoryEntry& entry) override { return delegate_ && delegate_->ShowPage(entry); }
  bool HasBrowser() const override { return !browser_.isNull(); }
  void BrowserBack() override {
    if (browser_) browser_->GoBack();
  }
  void BrowserForward() override {
    if (browser_) browser_->GoForward();
  }

  // --- sign-in ---

  CSignInCapture& Capture() { return capture_; }

  void SetSignInResult(bool success, const std::string& userName, int id) {
    capture_.ApplySignInResult(success, userName, id, GetContext(), &GetCourseDB());
  }

  // The sign-out page's request carries the service's cookies: nothing may load another page in its
  // place or delete the cookies until its reply is in (see WhenSignOutDone).
  void SignOutWithReturn() {
    std::string back = PageAddress();
    if (back.empty() || IsReplyPage(back)) back = GetSiteAddress(kSiteSignInPage);
    const std::string address = capture_.Addresses().signOut + "?ref=" + back;
    if (!browser_) return;
    Log("Infor : sign out, loading the sign-out page. [URL = %s]", address.c_str());
    signOutPending_ = true;
    signOutWait_.start(kSignOutWaitMs);
    LoadPage(address);
  }

  bool SignOutPending() const { return signOutPending_; }

  void WhenSignOutDone(std::function<void()> step) {
    if (!step) return;
    if (!signOutPending_) {
      step();
      return;
    }
    afterSignOut_.push_back(std::move(step));
  }

  void SetExternalOpener(ExternalOpener opener) { opener_ = std::move(opener); }

 private:
  // --- commands ---

  bool FilterNavigation(const QUrl& url) {
    const std::string address = url.toEncoded().toStdString();
    LinkCommand command = LinkCommand::FromAddress(address);
    if (command.kind == LinkCommand::Kind::None) return false;
    RunCommand(command, address);
    return true;
  }

  WindowHandle Owner() const { return owner_ != kNoWindow ? owner_ : FindWindow(kMainWindowClass); }

  void RunCommand(const LinkCommand& command, const std::string& address) {
    switch (command.kind) {
      case LinkCommand::Kind::SharePage: {
        Log("Infor : web command share. [URL = %s]", address.c_str());
        QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::TolerantMode);
        if (!opener_ || !opener_(url)) {
          // The system's opener reports no error number; 0 stands for "no handler ran".
          Log("Error : Go to Web page failed! Error = %d\n Url = %s", 0, address.c_str());
        }
        break;
      }
      case LinkCommand::Kind::Play:
        Log("Infor : web command play. id = %d, current file id = %d, snapshot = %d. [URL = %s]", command.play.id,
            command.play.currentFileId, command.play.snapshot ? 1 : 0, address.c_str());
        PostMessage(Owner(), UM_PLAY_FROM_WEB, 0, 0, std::make_unique<PlayRequest>(command.play));
        break;
      case LinkCommand::Kind::DownloadSelection:
        Log("Infor : web command download. course id = %d, snapshot id = %d. [URL = %s]", command.courseId,
            command.snapshotId, address.c_str());
        PostMessage(Owner(), UM_OPEN_DOWNLOAD_SELECTION, command.courseId, command.snapshotId);
        break;
      case LinkCommand::Kind::None: break;
    }
  }

  // --- history from committed navigations ---

  // A committed navigation changes the page's own history: a new entry (or a replaced one) is a
  // new web page of the combined history, a move to another entry after an accepted back/forward
  // navigation is not.
  void OnPageHistoryMaybeChanged() {
    if (!browser_) return;
    CBrowserPage* page = browser_->Page();
    QWebEngineHistory* pageHistory = page->history();
    const int count = pageHistory->count();
    const int index = pageHistory->currentItemIndex();
    const QUrl url = pageHistory->currentItem().url();
    if (count == 0 || (count == lastCount_ && index == lastIndex_ && url == lastUrl_)) return;
    const bool backForward = page->BackForwardPending() && count == lastCount_ && index != lastIndex_;
    page->ClearBackForwardPending();
    lastCount_ = count;
    lastIndex_ = index;
    lastUrl_ = url;
    if (backForward) return;
    const std::string address = url.toEncoded().toStdString();
    // An account reply shown in the main frame (the remembered account's sign-in) is no page to go
    // back to: going back would send it again and show its raw text.
    if (IsReplyPage(address)) return;
    if (index > 0 && IsReplyPage(pageHistory->itemAt(index - 1).url().toEncoded().toStdString())) {
      pageHistory->clear();  // keeps the current page only
      lastCount_ = pageHistory->count();
      lastIndex_ = pageHistory->currentItemIndex();
      history_.Clear();
    }
    AddHistoryEntry(HistoryEntry::WebPage(static_cast<int>(TickCountMs()), address), true);
  }

  bool IsReplyPage(const std::string& address) const {
    return capture_.IsAccountReply(Normalized(QString::fromStdString(address)));
  }

  // --- main-frame loads: the client's notices, failures, the sign-out page ---

  void OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (!browser_) return;
    const std::string address = info.url().toEncoded().toStdString();
    CBrowserNotice* notice = browser_->Notice();
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadStartedStatus:
        if (IsReplyPage(address) && capture_.TypeOf(address) == ReplyReport::Type::SignIn) {
          notice->ShowSigningIn(Text(kTextSigningIn, "正在登录…"));
        }
        return;
      case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (!IsReplyPage(address)) notice->HideNotice();
        break;
      case QWebEngineLoadingInfo::LoadFailedStatus:
        // A load replaced by the next one is no failure, and not the end of the sign-out page's.
        if (info.errorCode() == kLoadAborted) return;
        OnLoadFailed(info, address);
        break;
      case QWebEngineLoadingInfo::LoadStoppedStatus: return;
    }
    // The loading that the sign-out page began (one sequence: Chromium reports no new start while
    // a page is still loading) has ended, with the sign-out page or whatever replaced it: the
    // sign-out request has had its answer.
    if (signOutPending_) EndSignOut("answered");
  }

  void OnLoadFailed(const QWebEngineLoadingInfo& info, const std::string& address) {
    const std::string error = info.errorString().toStdString();
    const std::string shown = WithoutPassword(address);
    Log("Error : Load page failed. [errorcode = %d] [error = %s] [URL = %s]", info.errorCode(), error.c_str(),
        shown.c_str());
    const QUrl failed = info.url();
    QPointer<CBrowserView> view = browser_;
    browser_->Notice()->ShowLoadFailed(Text(kTextUnreachableTitle, "无法打开网校的页面"),
                                       Text(kTextUnreachable, "网校暂时无法访问，请检查网络连接后重试。"),
                                       QString::fromStdString(shown) + QStringLiteral("\n") + info.errorString(),
                                       Text(kTextRetry, "重试"), [view, failed] {
                                         if (view) view->Page()->load(failed);
                                       });
    if (delegate_) delegate_->OnPageLoadFailed(address);
  }

  // The sign-out page answered (or `why` else): the steps that had to wait for it run now.
  void EndSignOut(const char* why) {
    signOutWait_.stop();
    if (!signOutPending_) return;
    signOutPending_ = false;
    Log("Infor : sign out, the sign-out page %s", why);
    std::vector<std::function<void()>> steps;
    steps.swap(afterSignOut_);
    for (auto& step : steps) step();
  }

  // --- account replies ---

  void OnCookieAdded(const QNetworkCookie& cookie) {
    if (capture_.OnCookieAdded(FromQt(cookie)) && capture_.HasHeldReply()) TakeHeldSignIn();
  }

  // A main frame that loaded an account reply shows its body as text.
  void ReadMainFrameReply() {
    if (!browser_) return;
    const QString address = browser_->Page()->url().toString(QUrl::FullyEncoded);
    if (!capture_.IsAccountReply(Normalized(address))) return;
    QPointer<CBrowserView> view = browser_;
    browser_->Page()->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                    QWebEngineScript::ApplicationWorld, [this, view, address](const QVariant& text) {
                                      if (view && view == browser_) OnReplyReport(address, text.toString());
                                    });
  }

  void OnReplyReport(const QString& replyAddress, const QString& body) {
    if (!browser_) return;
    const std::string page = browser_->Page()->url().toEncoded().toStdString();
    std::optional<ReplyReport> report =
        capture_.AcceptReply(Normalized(replyAddress), page, body.toUtf8().toStdString());
    if (!report) return;
    if (report->type == ReplyReport::Type::SignIn) {
      OnSignInReply(*report);
    } else {
      OnAccountStateReply(*report);
    }
  }

  void OnSignInReply(const ReplyReport& report) {
    if (report.parsed) {
      GetContext().SetUserName(report.username);
      GetContext().SetAccountText(report.screenName);
    }
    if (report.parsed && report.success && !capture_.TicketFresh()) {
      // The cookie store tells of the ticket separately, maybe after the body.
      capture_.HoldSignInReply(report);
      ticketWait_.start(kTicketWaitMs);
      return;
    }
    FinishSignIn(report);
  }

  void TakeHeldSignIn() {
    ticketWait_.stop();
    if (std::optional<ReplyReport> held = capture_.TakeHeldReply()) FinishSignIn(*held);
  }

  void FinishSignIn(const ReplyReport& report) {
    const char* result = !report.parsed ? "unreadable" : report.success ? "success" : "refused";
    Log("Infor : sign-in response, user = %s, result = %s",
        (report.username.empty() ? capture_.CapturedUser() : report.username).c_str(), result);
    if (report.parsed) {
      SetSignInResult(report.success, report.username, report.id);
    } else {
      SetSignInResult(false, "", 0);
    }
    WindowHandle mainWindow = FindWindow(kMainWindowClass);
    if (mainWindow != kNoWindow) PostMessage(mainWindow, UM_SIGNED_IN);
  }

  // The sign-in check and sign-out replies. The window signs out first, while the context still
  // names the user (its sign-out forgets that user's stored password); the sign-in is emptied after.
  void OnAccountStateReply(const ReplyReport& report) {
    const bool check = report.type == ReplyReport::Type::Check;
    // A sign-out under way, or none left to make: a late reply (a page's check after the sign-out,
    // the sign-out page's own answer) must not sign out twice.
    if (signOutReported_ || signOutPending_ || !GetContext().IsSignedIn()) return;
    if (report.isOut) {
      Log(check ? "Infor : check out response, checkdo current user is off line"
                : "Infor : log off response, current user is off line");
      SignOutLater(true);
    } else if (report.isOverdue) {
      Log(check ? "Infor : check out response, checkdo cache is invalid" : "Infor : log off response,cache is invalid");
      SignOutWithReturn();
      SignOutLater(false);
    }
  }

  void SignOutLater(bool pushedOut) {
    if (signOutReported_) return;
    signOutReported_ = true;
    QTimer::singleShot(0, &handler_, [this, pushedOut] {
      if (delegate_) delegate_->OnSignedOut(pushedOut);
      SetSignInResult(false, "", 0);
      signOutReported_ = false;
    });
  }

  CefClientHandler& handler_;
  CefDelegate* delegate_;
  const WindowHandle owner_;
  QPointer<CBrowserView> browser_;
  QPointer<CReplyBridge> bridge_;  // child of the browser's page
  CCombinedHistory history_;

  CSignInCapture capture_;
  CReferrerRule referrer_;
  CReplyWatchRule watch_;
  CCommandRequestRule commands_;
  ExternalOpener opener_;

  int lastCount_ = 0;
  int lastIndex_ = -1;
  QUrl lastUrl_;
  QTimer ticketWait_;
  QTimer closeWait_;
  QTimer signOutWait_;
  bool signOutReported_ = false;  // OnSignedOut is on its way to the window
  bool signOutPending_ = false;   // the sign-out page has not answered yet
  std::vector<std::function<void()>> afterSignOut_;
};

CefClientHandler::CefClientHandler(CefDelegate* delegate, WindowHandle owner, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(*this, delegate, owner)) {}

CefClientHandler::~CefClientHandler() = default;

bool CefClientHandler::CreateBrowser(QWidget* parent, const std::string& startAddress) {
  return impl_->CreateBrowser(parent, startAddress);
}

CBrowserView* CefClientHandler::Browser() const { return impl_->Browser(); }

void CefClientHandler::RequestClose() { impl_->RequestClose(); }

void CefClientHandler::DetachDelegate() { impl_->DetachDelegate(); }

void CefClientHandler::LoadPage(const std::string& address) { impl_->LoadPage(address); }

std::string CefClientHandler::GetPageAddress() const { return impl_->PageAddress(); }

void CefClientHandler::AddHistoryEntry(const HistoryEntry& entry, bool notify) {
  impl_->AddHistoryEntry(entry, notify);
}

void CefClientHandler::HistoryBack() { impl_->History().Back(*impl_); }

void CefClientHandler::HistoryForward() { impl_->History().Forward(*impl_); }

bool CefClientHandler::CanHistoryForward() const { return impl_->History().CanForward(); }

int CefClientHandler::HistoryIndex() const { return impl_->History().Index(); }

int CefClientHandler::HistoryCount() const { return impl_->History().Count(); }

void CefClientHandler::ClearHistory() { impl_->History().Clear(); }

std::string CefClientHandler::GetSignInTicket() const { return impl_->Capture().Ticket(); }

std::string CefClientHandler::CookieText() const { return impl_->Capture().CookieText(); }

void CefClientHandler::SetSignInResult(bool success, const std::string& userName, int id) {
  impl_->SetSignInResult(success, userName, id);
}

void CefClientHandler::SignOutWithReturn() { impl_->SignOutWithReturn(); }

bool CefClientHandler::SignOutPending() const { return impl_->SignOutPending(); }

void CefClientHandler::WhenSignOutDone(std::function<void()> step) { impl_->WhenSignOutDone(std::move(step)); }

void CefClientHandler::SetExternalOpener(ExternalOpener opener) { impl_->SetExternalOpener(std::move(opener)); }

void DeleteAllCookies() {
  if (QWebEngineCookieStore* store = CookieStore()) store->deleteAllCookies();
}

}  // namespace orin
