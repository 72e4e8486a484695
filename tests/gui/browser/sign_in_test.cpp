// Sign-in, sign-in checks and cookies with the real QtWebEngine against the demo school.
#include <QWebEngineHistory>

#include "browser/browser_notice.h"
#include "browser_fixture.h"
#include "common/conversions.h"

namespace orin::test {
namespace {

constexpr const char kUserAgentSuffix[] = " orinplayerbrowser(quillonapp)";

class BrowserSignInTest : public BrowserHandlerTest {
 protected:
  // Signs `user` in through the demo's sign-in form, filled and sent by script in the page, and
  // waits for UM_SIGNED_IN.
  void SignInThroughForm(const std::string& user, const std::string& password, bool remember) {
    OpenBrowser(Site("/orinplayer/toLogin"));
    Run(QStringLiteral("document.getElementById('username').value = %1;"
                       "document.getElementById('password').value = %2;"
                       "document.getElementById('remember').checked = %3;"
                       "document.getElementById('submit').click();")
            .arg(Quoted(user), Quoted(password), remember ? QStringLiteral("true") : QStringLiteral("false")));
    std::optional<Message> message = NextMessage();
    ASSERT_TRUE(message.has_value()) << "no UM_SIGNED_IN";
    ASSERT_EQ(message->id, UM_SIGNED_IN);
  }

  // After a successful sign-in the demo's page goes on to the course centre by itself.
  void WaitForCourseCentre() {
    ASSERT_TRUE(WaitFor([&] {
      return handler_->GetPageAddress() == Site("/account/myCourseRedirect/toCourse") && !Page()->isLoading();
    }));
  }

  static QString Quoted(const std::string& text) {
    QString quoted = QString::fromStdString(text);
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
  }

  // The value of `name` in a "name=value;" cookie text.
  static std::string CookieValue(const std::string& text, const std::string& name) {
    size_t at = text.find(name + "=");
    if (at == std::string::npos) return {};
    at += name.size() + 1;
    return text.substr(at, text.find(';', at) - at);
  }
};

TEST_F(BrowserSignInTest, SignInThroughTheFormFillsTheContextAndStoresTheAccount) {
  SignInThroughForm("lisi", "p@ss word&1", true);

  CAppContext& context = GetContext();
  EXPECT_TRUE(context.IsSignedIn());
  EXPECT_EQ(context.UserName(), "lisi");
  EXPECT_EQ(context.AccountText(), "李四");
  EXPECT_EQ(context.UserId(), 1002);
  // The password exactly as the sign-in address carried it.
  EXPECT_EQ(context.PasswordText(), "p%40ss%20word%261");

  const std::string ticket = handler_->GetSignInTicket();
  ASSERT_FALSE(ticket.empty());
  const std::string cookie = context.ServiceCookie();
  EXPECT_EQ(CookieValue(cookie, "ZODEVA"), ticket);
  EXPECT_FALSE(CookieValue(cookie, "JSESSIONID").empty()) << cookie;
  EXPECT_EQ(cookie.back(), ';');
  // The ticket is the service's own: it signs the school's course centre in.
  EXPECT_EQ(HttpGet(Demo().Url("/account/myCourseRedirect/toCourse?QLUSS=" + ticket)).status, 200);
  EXPECT_NE(HttpGet(Demo().Url("/account/myCourseRedirect/toCourse?QLUSS=not-a-ticket")).status, 200);

  std::string user, password;
  int remember = -1;
  ASSERT_TRUE(GetCourseDB().GetLastUser(user, remember, password));
  EXPECT_EQ(user, "lisi");
  EXPECT_EQ(remember, 1);
  EXPECT_EQ(password, "p%40ss%20word%261");

  // The sign-in request went out with the client's User-Agent and the site as its referrer.
  std::vector<Json::Value> signIns = RequestsTo("/login.do");
  ASSERT_EQ(signIns.size(), 1u);
  const std::string agent = signIns[0]["userAgent"].asString();
  EXPECT_EQ(agent.substr(agent.size() - (sizeof(kUserAgentSuffix) - 1)), kUserAgentSuffix);
  EXPECT_EQ(signIns[0]["referer"].asString(), Site("/"));
  EXPECT_NE(LogText().find("Infor : sign-in response, user = lisi, result = success"), std::string::npos);
}

TEST_F(BrowserSignInTest, RefusedSignInEmptiesTheContextAndStillTellsTheWindow) {
  GetContext().SetUserName("someone");
  GetContext().SetServiceCookie("old=1;");
  SignInThroughForm("zhangsan", "wrong", false);
  EXPECT_FALSE(GetContext().IsSignedIn());
  EXPECT_EQ(GetContext().UserName(), "");
  EXPECT_EQ(GetContext().ServiceCookie(), "");
  EXPECT_EQ(GetContext().UserId(), 0);
  EXPECT_NE(LogText().find("Infor : sign-in response, user = zhangsan, result = refused"), std::string::npos);
}

TEST_F(BrowserSignInTest, ForgedReportsAreIgnored) {
  SignInThroughForm("zhangsan", "123456", false);
  ASSERT_EQ(GetContext().UserName(), "zhangsan");
  const std::string signIn = Site("/login.do?j_username=lisi&j_password=x");
  const QString forged = QStringLiteral(
                             "new QWebChannel(qt.webChannelTransport, function (channel) {"
                             "  channel.objects.orinReplies.report('%1',"
                             "    '{\"success\":true,\"username\":\"lisi\",\"screenName\":\"forged\",\"id\":666}',"
                             "    function () { window.__done = true; });"
                             "});")
                             .arg(QString::fromStdString(signIn));

  // From a foreign page, after that page even sent the request itself.
  QSignalSpy finished(Page(), &QWebEnginePage::loadFinished);
  Page()->setHtml(QStringLiteral("<html><body>foreign</body></html>"), QUrl(QStringLiteral("http://foreign.invalid/")));
  ASSERT_TRUE(WaitFor([&] { return !finished.isEmpty(); }));
  RunUntilDone(QStringLiteral("fetch('%1', {mode: 'no-cors'}).catch(function () {}).then(function () {")
                   .arg(QString::fromStdString(signIn)) +
               forged + QStringLiteral("});"));
  // From the service's own page, for an address it never requested.
  Load(Site("/kecheng"));
  RunUntilDone(forged);

  EXPECT_EQ(GetContext().UserName(), "zhangsan");
  EXPECT_EQ(GetContext().UserId(), 1001);
  EXPECT_NE(GetContext().AccountText(), "forged");
  EXPECT_EQ(window_->PendingCount(), 0u);
  std::string user, password;
  int remember = -1;
  ASSERT_TRUE(GetCourseDB().GetLastUser(user, remember, password));
  EXPECT_EQ(user, "zhangsan");
}

TEST_F(BrowserSignInTest, PushedOutCheckSignsOutWhileTheContextStillNamesTheUser) {
  SignInThroughForm("zhangsan", "123456", true);
  ASSERT_TRUE(GetContext().IsSignedIn());
  ASSERT_EQ(HttpGet(Demo().Url("/_demo/user?username=zhangsan&state=out")).status, 200);
  // The course centre asks the sign-in check every second with XMLHttpRequest.
  Load(Site("/account/myCourseRedirect/toCourse?poll=1"));
  ASSERT_TRUE(WaitFor([&] { return !delegate_.signedOut.empty(); }));
  EXPECT_TRUE(delegate_.signedOut[0]);
  EXPECT_EQ(delegate_.userAtSignOut[0], "zhangsan");
  EXPECT_FALSE(GetContext().IsSignedIn());
  EXPECT_EQ(GetContext().PasswordText(), "");
  EXPECT_NE(LogText().find("Infor : check out response, checkdo current user is off line"), std::string::npos);
}

TEST_F(BrowserSignInTest, RememberedAccountSignsInThroughTheSignInAddress) {
  // As the window starts for a remembered account with remember-me: the name in code page 936
  // and the stored password, both written into the address as they are.
  handler_->SetAutoSignIn(true);
  ASSERT_TRUE(handler_->CreateBrowser(nullptr, Site("/login.do") + "?j_username=" + ToCodePage936("学员甲") +
                                                   "&j_password=xueyuan1&_acegi_security_remember_me=on"));
  // The reply's raw text is never what the learner sees: whenever the page is the reply (or on
  // its way to it), the client's neutral "signing in…" covers it.
  int replyPages = 0;
  int uncovered = 0;
  auto watch = [&] {
    const std::string address = handler_->GetPageAddress();
    if (address.find("/login.do") == std::string::npos) return;
    ++replyPages;
    if (handler_->Browser()->Notice()->CurrentKind() != CBrowserNotice::Kind::SigningIn) ++uncovered;
  };
  QObject::connect(Page(), &QWebEnginePage::urlChanged, Page(), watch);
  QObject::connect(Page(), &QWebEnginePage::loadFinished, Page(), watch);
  std::optional<Message> message = NextMessage();
  ASSERT_TRUE(message.has_value()) << "no UM_SIGNED_IN";
  EXPECT_EQ(message->id, UM_SIGNED_IN);
  EXPECT_GT(replyPages, 0);
  EXPECT_EQ(uncovered, 0);
  EXPECT_EQ(handler_->Browser()->Notice()->TitleText(), QStringLiteral("正在登录…"));
  // The window then loads the course centre: the cover goes, and the reply stays out of both
  // histories, so Back cannot show it again.
  Load(Site("/account/myCourseRedirect/toCourse"));
  EXPECT_EQ(handler_->Browser()->Notice()->CurrentKind(), CBrowserNotice::Kind::None);
  EXPECT_EQ(uncovered, 0);
  EXPECT_EQ(Page()->history()->count(), 1);
  for (const QWebEngineHistoryItem& item : Page()->history()->items()) {
    EXPECT_FALSE(item.url().path().endsWith(QStringLiteral("/login.do"))) << item.url().toString().toStdString();
  }
  EXPECT_EQ(handler_->HistoryCount(), 1);
  EXPECT_EQ(handler_->HistoryIndex(), 0);
  EXPECT_TRUE(GetContext().IsSignedIn());
  EXPECT_EQ(GetContext().UserName(), "学员甲");
  EXPECT_EQ(GetContext().AccountText(), "学员甲 Learner A");
  EXPECT_EQ(GetContext().UserId(), 1004);
  EXPECT_FALSE(handler_->GetSignInTicket().empty());
  std::string user, password;
  int remember = -1;
  ASSERT_TRUE(GetCourseDB().GetLastUser(user, remember, password));
  EXPECT_EQ(user, "学员甲");
  EXPECT_EQ(remember, 1);
  EXPECT_EQ(password, "xueyuan1");
}

TEST_F(BrowserSignInTest, OverdueCheckSignsOutThroughTheSignOutPage) {
  SignInThroughForm("zhangsan", "123456", false);
  WaitForCourseCentre();
  ASSERT_EQ(HttpGet(Demo().Url("/_demo/user?username=zhangsan&state=overdue")).status, 200);
  Load(Site("/account/myCourseRedirect/toCourse?poll=1"));
  ASSERT_TRUE(WaitFor([&] { return !delegate_.signedOut.empty(); }));
  EXPECT_FALSE(delegate_.signedOut[0]);
  EXPECT_EQ(delegate_.userAtSignOut[0], "zhangsan");
  EXPECT_FALSE(GetContext().IsSignedIn());
  EXPECT_NE(LogText().find("Infor : check out response, checkdo cache is invalid"), std::string::npos);
  // The sign-out page was asked for with the page to return to.
  EXPECT_TRUE(WaitFor([&] { return !RequestsTo("/logout.do?ref=http").empty(); }));
  EXPECT_TRUE(WaitFor([&] { return !handler_->SignOutPending(); }));
  EXPECT_NE(LogText().find("Infor : sign out, loading the sign-out page. [URL = " + Site("/logout.do?ref=")),
            std::string::npos);
  EXPECT_NE(LogText().find("Infor : sign out, the sign-out page answered"), std::string::npos);
}

// The page's own sign-out link ends the session on the school; its reply ("isOverdue": the sign-in
// is no longer valid) makes the client sign out as well, through its own sign-out page.
TEST_F(BrowserSignInTest, SignOutOnTheSchoolsPageIsNoticed) {
  SignInThroughForm("zhangsan", "123456", true);
  WaitForCourseCentre();
  const std::string cookie = GetContext().ServiceCookie();
  ASSERT_FALSE(cookie.empty());
  Run(QStringLiteral("document.getElementById('signout').click()"));
  ASSERT_TRUE(WaitFor([&] { return !delegate_.signedOut.empty(); }));
  EXPECT_FALSE(delegate_.signedOut[0]) << "not pushed out";
  EXPECT_EQ(delegate_.userAtSignOut[0], "zhangsan");
  EXPECT_FALSE(GetContext().IsSignedIn());
  EXPECT_NE(LogText().find("Infor : log off response,cache is invalid"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return !RequestsTo("/logout.do?ref=").empty() && !handler_->SignOutPending(); }));
  // Exactly one sign-out of the page and one of the client: the late replies start no other.
  EXPECT_EQ(RequestsTo("/logout.do").size(), 2u);
  EXPECT_EQ(LogText().find("the sign-out page did not answer in time"), std::string::npos);
  EXPECT_EQ(delegate_.signedOut.size(), 1u);
  // The session is gone on the school.
  HttpReply check = HttpGet(Demo().Url("/check.do?action=checkIfOut"), {"Cookie: " + cookie});
  EXPECT_NE(check.body.find("\"isOverdue\":true"), std::string::npos) << check.body;
}

// The site tabs' web site has a "/login.do" of its own (the learner's record): loaded in the main
// frame it is a page, never a sign-in reply.
TEST_F(BrowserSignInTest, WebSitePagesAreNeverTakenForSignInReplies) {
  SignInThroughForm("zhangsan", "123456", false);
  WaitForCourseCentre();
  ASSERT_EQ(window_->PendingCount(), 0u);
  for (const std::string& path :
       {std::string("/login.do"), "/login.do?j_username=lisi&j_password=p&ref=" + Site("/login.do")}) {
    Load(WebSite(path));
    EXPECT_EQ(handler_->GetPageAddress().rfind(WebSite("/login.do"), 0), 0u);
    EXPECT_TRUE(Run(QStringLiteral("!!document.getElementById('learning-record')")).toBool()) << path;
    EXPECT_EQ(handler_->Browser()->Notice()->CurrentKind(), CBrowserNotice::Kind::None) << path;
  }
  Settle();
  QCoreApplication::processEvents();
  EXPECT_EQ(window_->PendingCount(), 0u) << "no UM_SIGNED_IN";
  EXPECT_TRUE(GetContext().IsSignedIn());
  EXPECT_EQ(GetContext().UserName(), "zhangsan");
  EXPECT_EQ(GetContext().UserId(), 1001);
  EXPECT_TRUE(delegate_.signedOut.empty());
}

TEST_F(BrowserSignInTest, DeleteAllCookiesEmptiesTheStore) {
  SignInThroughForm("zhangsan", "123456", true);
  WaitForCourseCentre();
  ASSERT_FALSE(handler_->CookieText().empty());
  DeleteAllCookies();
  ASSERT_TRUE(WaitFor([&] { return handler_->CookieText().empty(); }));
  // The store itself holds nothing any more: the school no longer knows the browser and sends
  // its course centre to the sign-in page.
  Load(Site("/account/myCourseRedirect/toCourse"));
  EXPECT_EQ(handler_->GetPageAddress(), Site("/orinplayer/toLogin"));
  std::vector<Json::Value> visits = RequestsTo("/account/myCourseRedirect/toCourse");
  ASSERT_FALSE(visits.empty());
  EXPECT_EQ(visits.back()["cookie"].asString(), "");
}

}  // namespace
}  // namespace orin::test
