// Sign-in, sign-in checks and cookies with the real QtWebEngine against the demo school.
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

  static std::string LogText() { return ReadFile(DataFolder() + "Log/log.txt"); }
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
}

TEST_F(BrowserSignInTest, RefusedSignInEmptiesTheContextAndStillTellsTheWindow) {
  GetContext().SetUserName("someone");
  GetContext().SetServiceCookie("old=1;");
  SignInThroughForm("zhangsan", "wrong", false);
  EXPECT_FALSE(GetContext().IsSignedIn());
  EXPECT_EQ(GetContext().UserName(), "");
  EXPECT_EQ(GetContext().ServiceCookie(), "");
  EXPECT_EQ(GetContext().UserId(), 0);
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
  OpenBrowser(Site("/login.do") + "?j_username=" + ToCodePage936("学员甲") +
              "&j_password=xueyuan1&_acegi_security_remember_me=on");
  std::optional<Message> message = NextMessage();
  ASSERT_TRUE(message.has_value()) << "no UM_SIGNED_IN";
  EXPECT_EQ(message->id, UM_SIGNED_IN);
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
