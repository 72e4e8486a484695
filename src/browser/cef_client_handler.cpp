#include "browser/cef_client_handler.h"

#include <QDesktopServices>
#include <QNetworkCookie>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include "app/app_context.h"
#include "browser/browser_page.h"
#include "browser/browser_view.h"
#include "browser/cef_client_app.h"
#include "browser/logic/combined_history.h"
#include "browser/logic/command_request_rule.h"
#include "browser/logic/link_command.h"
#include "browser/logic/referrer_rule.h"
#include "browser/logic/reply_watch_rule.h"
#include "browser/logic/sign_in_capture.h"
#include "browser/reply_bridge.h"
#include "browser/request_interceptor.h"
#include "common/log.h"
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

  void DetachDelegate() { delegate_ = nullptr; }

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

  void SignOutWithReturn() { LoadPage(capture_.Addresses().signOut + "?ref=" + PageAddress()); }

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
        QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::TolerantMode);
        if (!opener_ || !opener_(url)) {
          // The system's opener reports no error number; 0 stands for "no handler ran".
          Log("Error : Go to Web page failed! Error = %d\n Url = %s", 0, address.c_str());
        }
        break;
      }
      case LinkCommand::Kind::Play:
        PostMessage(Owner(), UM_PLAY_FROM_WEB, 0, 0, std::make_unique<PlayRequest>(command.play));
        break;
      case LinkCommand::Kind::DownloadSelection:
        PostMessage(Owner(), UM_OPEN_DOWNLOAD_SELECTION, command.courseId, command.snapshotId);
        break;
      case LinkCommand::Kind::None:
        break;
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
    AddHistoryEntry(HistoryEntry::WebPage(static_cast<int>(TickCountMs()), url.toEncoded().toStdString()), true);
  }

  // --- account replies ---

  void OnCookieAdded(const QNetworkCookie& cookie) {
    if (capture_.OnCookieAdded(FromQt(cookie)) && capture_.HasHeldReply()) TakeHeldSignIn();
  }

  // A main frame that loaded an account reply shows its body as text.
  void ReadMainFrameReply() {
    if (!browser_) return;
    const QString address = browser_->Page()->url().toString(QUrl::FullyEncoded);
    if (capture_.TypeOf(Normalized(address)) == ReplyReport::Type::None) return;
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
    if (signOutPending_) return;
    signOutPending_ = true;
    QTimer::singleShot(0, &handler_, [this, pushedOut] {
      if (delegate_) delegate_->OnSignedOut(pushedOut);
      SetSignInResult(false, "", 0);
      signOutPending_ = false;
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
  bool signOutPending_ = false;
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

void CefClientHandler::SetExternalOpener(ExternalOpener opener) { impl_->SetExternalOpener(std::move(opener)); }

void DeleteAllCookies() {
  if (QWebEngineCookieStore* store = CookieStore()) store->deleteAllCookies();
}

}  // namespace orin
