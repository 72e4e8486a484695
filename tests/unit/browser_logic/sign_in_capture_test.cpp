// Reply parsing, the cookie mirror with the ticket, which replies count, and the sign-in result.
#include "browser/logic/sign_in_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/app_context.h"
#include "browser/logic/address_reading.h"
#include "browser/logic/reply_watch_rule.h"
#include "storage/course_db.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

using Type = ReplyReport::Type;

// The three account addresses share one host and port, and the web site uses another. Tests below
// rely on these ports to tell service origins apart.
constexpr const char* kSignIn = "http://login.host:81/login.do";
constexpr const char* kCheck = "http://login.host:81/check.do?action=checkIfOut";
constexpr const char* kSignOut = "http://login.host:81/logout.do";
constexpr const char* kWebRoot = "http://web.host:82";
// A page on the web origin, used below as the page that reports a reply.
constexpr const char* kWebPage = "http://web.host:82/orinplayer/toLogin";
constexpr const char* kWebOrigin = "http://web.host:82";

// The order is sign-in, check, sign-out, then the web root.
AccountAddresses Addresses() { return AccountAddresses{kSignIn, kCheck, kSignOut, kWebRoot}; }

// Cookies default to the sign-in host's domain with root path, so only a given domain makes a
// foreign cookie.
BrowserCookie Cookie(const std::string& name, const std::string& value, const std::string& domain = "login.host") {
  return BrowserCookie{name, value, domain, "/"};
}

// One row of the reply table: type, body, and every ReplyReport field expected after parsing.
struct ParseCase {
  const char* name;
  Type type;
  const char* body;
  bool parsed;
  bool success;
  const char* screenName;
  const char* username;
  int id;
  bool isOut;
  bool isOverdue;
};

// Every j_password value, even an empty one, becomes three asterisks up to the next '&' or the
// end. Addresses without the key and the empty string come back unchanged.
TEST(AddressReadingTest, PasswordsAreHiddenFromTheLogAndTheScreen) {
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"http://h/login.do?j_username=zs&j_password=123456&_acegi_security_remember_me=on",
       "http://h/login.do?j_username=zs&j_password=***&_acegi_security_remember_me=on"},
      {"http://h/login.do?j_username=zs&j_password=p%40ss", "http://h/login.do?j_username=zs&j_password=***"},
      {"http://h/login.do?j_password=&x=1", "http://h/login.do?j_password=***&x=1"},
      {"http://h/a?j_password=1&j_password=2", "http://h/a?j_password=***&j_password=***"},
      {"http://h/kecheng?id=1", "http://h/kecheng?id=1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutPassword(c.address), c.shown) << c.address;
}

// Parse reads from the first opening brace to the first closing brace, so wrapping text and a
// second object are ignored, and a trailing comma is accepted. A body without such an object, or
// one that fails to parse, gives parsed false. Members of the wrong JSON type count as absent, so
// the string "true" is no success. Success is read only for sign-in replies: a check reply saying
// true still reports false.
TEST(ReplyReportTest, ParsesTheAccountReplies) {
  const ParseCase cases[] = {
      {"sign-in success", Type::SignIn, R"({"success":true,"screenName":"张三","username":"zhangsan","id":1001})", true,
       true, "张三", "zhangsan", 1001, false, false},
      {"escaped characters", Type::SignIn, R"({"success":true,"screenName":"\u5f20\u4e09","id":7})", true, true, "张三",
       "", 7, false, false},
      {"trailing comma", Type::SignIn, R"({"success":false,"message":"wrong password",})", true, false, "", "", 0,
       false, false},
      {"text around the object", Type::SignIn, R"(callback({"success":true,"id":3});)", true, true, "", "", 3, false,
       false},
      {"members of another type", Type::SignIn, R"({"success":"true","id":"1001","username":5})", true, false, "", "",
       0, false, false},
      {"not JSON", Type::SignIn, "<html>error</html>", false, false, "", "", 0, false, false},
      {"broken JSON", Type::SignIn, R"({"success":tru})", false, false, "", "", 0, false, false},
      {"only an opening brace", Type::SignIn, R"({"success":true)", false, false, "", "", 0, false, false},
      {"empty", Type::Check, "", false, false, "", "", 0, false, false},
      {"pushed out", Type::Check, R"({"success":true,"isOut":true,"isOverdue":false})", true, false, "", "", 0, true,
       false},
      {"overdue", Type::SignOut, R"({"isOut":false,"isOverdue":true})", true, false, "", "", 0, false, true},
      {"still signed in", Type::Check, R"({"isOut":false,"isOverdue":false})", true, false, "", "", 0, false, false},
      {"the first closing brace ends it", Type::Check, R"({"isOut":true} {"isOut":false})", true, false, "", "", 0,
       true, false},
  };
  // Every field is compared, so each row also shows that fields the body lacks keep their zero
  // defaults.
  for (const ParseCase& c : cases) {
    ReplyReport report = ReplyReport::Parse(c.type, c.body);
    EXPECT_EQ(report.type, c.type) << c.name;
    EXPECT_EQ(report.parsed, c.parsed) << c.name;
    EXPECT_EQ(report.success, c.success) << c.name;
    EXPECT_EQ(report.screenName, c.screenName) << c.name;
    EXPECT_EQ(report.username, c.username) << c.name;
    EXPECT_EQ(report.id, c.id) << c.name;
    EXPECT_EQ(report.isOut, c.isOut) << c.name;
    EXPECT_EQ(report.isOverdue, c.isOverdue) << c.name;
  }
}

// TypeOf matches a configured account address on its own host, even with extra query text after
// it. The check address also needs its action value, so another action gives None. IsServiceOrigin
// accepts the sign-in host and the web origin, ignoring case but not port, and rejects other
// ports, other hosts and the empty string.
TEST(SignInCaptureTest, TypesAndServiceOrigins) {
  CSignInCapture capture(Addresses());
  EXPECT_EQ(capture.TypeOf("http://login.host:81/login.do?j_username=a"), Type::SignIn);
  EXPECT_EQ(capture.TypeOf("http://login.host:81/check.do?action=checkIfOut&_=1"), Type::Check);
  EXPECT_EQ(capture.TypeOf("http://login.host:81/logout.do?ref=http://web.host:82/"), Type::SignOut);
  EXPECT_EQ(capture.TypeOf("http://web.host:82/login.do"), Type::None);  // another host
  EXPECT_EQ(capture.TypeOf("http://login.host:81/check.do?action=other"), Type::None);
  EXPECT_TRUE(capture.IsServiceOrigin("http://login.host:81/x"));
  EXPECT_TRUE(capture.IsServiceOrigin(kWebPage));
  EXPECT_TRUE(capture.IsServiceOrigin("HTTP://WEB.HOST:82"));
  EXPECT_FALSE(capture.IsServiceOrigin("http://web.host:83/"));
  EXPECT_FALSE(capture.IsServiceOrigin("http://foreign.invalid/"));
  EXPECT_FALSE(capture.IsServiceOrigin(""));
}

// OnCookieAdded returns true only when the sign-in host's ZODEVA cookie is stored, and cookies of
// unrelated domains are ignored. CookieText joins name=value; pairs in the order they were added.
TEST(SignInCaptureTest, CookieTextAndTicketFromTheSignInHost) {
  CSignInCapture capture(Addresses());
  EXPECT_FALSE(capture.OnCookieAdded(Cookie("JSESSIONID", "s1")));
  EXPECT_FALSE(capture.OnCookieAdded(Cookie("other", "x", "foreign.invalid")));
  EXPECT_TRUE(capture.OnCookieAdded(Cookie("ZODEVA", "t1")));
  EXPECT_FALSE(capture.OnCookieAdded(Cookie("ZODEVA", "t9", "foreign.invalid")));  // not the sign-in host's
  EXPECT_EQ(capture.CookieText(), "JSESSIONID=s1;ZODEVA=t1;");
  EXPECT_EQ(capture.Ticket(), "t1");
  EXPECT_TRUE(capture.TicketFresh());

  // A domain cookie of a parent domain belongs to the host too; one of a look-alike does not.
  capture.OnCookieAdded(Cookie("wide", "w", ".host"));
  // A domain counts only when the host ends with it at a dot boundary, which this look-alike
  // fails.
  capture.OnCookieAdded(Cookie("near", "n", ".ogin.host"));
  EXPECT_EQ(capture.CookieText(), "JSESSIONID=s1;ZODEVA=t1;wide=w;");

  // A changed value replaces the old one; a removed cookie leaves the text.
  capture.OnCookieAdded(Cookie("JSESSIONID", "s2"));
  // The JSESSIONID update above moved that pair to the end of the text, and this removal takes the
  // wide pair out.
  capture.OnCookieRemoved(Cookie("wide", "w", ".host"));
  EXPECT_EQ(capture.CookieText(), "ZODEVA=t1;JSESSIONID=s2;");
  capture.ClearCookies();
  EXPECT_EQ(capture.CookieText(), "");
  EXPECT_EQ(capture.Ticket(), "t1");  // the ticket stays until the next sign-in result
}

// A request for the sign-in address marks the held value stale until a new ZODEVA cookie arrives.
// Requests for the other account addresses leave the flag as it is.
TEST(SignInCaptureTest, TicketIsFreshOnlyAfterTheNewestSignInRequest) {
  CSignInCapture capture(Addresses());
  capture.OnCookieAdded(Cookie("ZODEVA", "old"));
  ASSERT_TRUE(capture.TicketFresh());
  capture.OnRequest(std::string(kSignIn) + "?j_username=a", kWebOrigin, false);
  EXPECT_FALSE(capture.TicketFresh());
  capture.OnRequest(kCheck, kWebOrigin, false);  // other replies leave it alone
  EXPECT_FALSE(capture.TicketFresh());
  EXPECT_TRUE(capture.OnCookieAdded(Cookie("ZODEVA", "new")));
  EXPECT_TRUE(capture.TicketFresh());
  EXPECT_EQ(capture.Ticket(), "new");
}

// AcceptReply returns a report only for an address first passed to OnRequest. The requester must
// be a service origin or the main frame that loaded it, and the reporting page must itself be a
// service origin.
TEST(SignInCaptureTest, OnlyRepliesTheClientSawRequestedFromServicePagesCount) {
  const std::string address = std::string(kSignIn) + "?j_username=zhangsan&j_password=123456";
  const std::string body = R"({"success":true,"username":"zhangsan","id":1001})";
  struct Case {
    const char* name;
    const char* initiator;  // nullptr: not requested at all
    bool mainFrame;
    const char* page;
    bool counts;
  };
  const Case cases[] = {
      {"web page asked, web page reports", kWebOrigin, false, kWebPage, true},
      {"sign-in host asked and reports", "http://login.host:81", false, "http://login.host:81/x", true},
      {"main frame loaded it", "", true, "http://login.host:81/login.do", true},
      {"never requested", nullptr, false, kWebPage, false},
      {"a foreign page asked", "http://foreign.invalid", false, kWebPage, false},
      {"asked without a page", "", false, kWebPage, false},
      {"reported from a foreign page", kWebOrigin, false, "http://foreign.invalid/page", false},
      {"reported from another port", kWebOrigin, false, "http://web.host:83/page", false},
  };
  for (const Case& c : cases) {
    CSignInCapture capture(Addresses());
    // A null initiator skips OnRequest, so the reply arrives without a watched request.
    if (c.initiator) capture.OnRequest(address, c.initiator, c.mainFrame);
    std::optional<ReplyReport> report = capture.AcceptReply(address, c.page, body);
    EXPECT_EQ(report.has_value(), c.counts) << c.name;
    if (report) {
      EXPECT_TRUE(report->success) << c.name;
      EXPECT_EQ(report->id, 1001) << c.name;
    }
  }

  // A watched request is used up by its reply; another address is not matched by prefix.
  CSignInCapture capture(Addresses());
  capture.OnRequest(address, kWebOrigin, false);
  EXPECT_FALSE(capture.AcceptReply(address + "&x=1", kWebPage, body).has_value());
  EXPECT_TRUE(capture.AcceptReply(address, kWebPage, body).has_value());
  EXPECT_FALSE(capture.AcceptReply(address, kWebPage, body).has_value());
  // An address elsewhere that merely contains the sign-in address (the web site's own page with it
  // in its query) is no reply, even from the main frame that loaded it.
  const std::string elsewhere = "http://site.host:84/login.do?ref=" + address;
  // The main frame's load puts this address in the watch list, yet IsAccountReply rejects it, so
  // AcceptReply still returns nothing.
  capture.OnRequest(elsewhere, "", true);
  EXPECT_FALSE(capture.IsAccountReply(elsewhere));
  EXPECT_TRUE(capture.IsAccountReply(address));
  EXPECT_FALSE(capture.AcceptReply(elsewhere, kWebPage, body).has_value());
  // Addresses that are no account reply are not watched at all.
  capture.OnRequest("http://web.host:82/kecheng", kWebOrigin, false);
  // The one entry left is the address elsewhere: the accepted reply removed its own entry, and the
  // ordinary page was never added.
  EXPECT_EQ(capture.WatchedCount(), 1u) << "only the address elsewhere above";
}

// OnRequest keeps at most kMaxWatchedRequests entries. After ten more requests than that, the
// earliest (number 0) no longer matches, while number 73 still does.
TEST(SignInCaptureTest, WatchedRequestsAreBounded) {
  CSignInCapture capture(Addresses());
  for (size_t i = 0; i < CSignInCapture::kMaxWatchedRequests + 10; ++i) {
    capture.OnRequest(std::string(kCheck) + "&n=" + std::to_string(i), kWebOrigin, false);
  }
  EXPECT_EQ(capture.WatchedCount(), CSignInCapture::kMaxWatchedRequests);
  // The empty object is enough, since only whether a reply counts is checked, not its content.
  EXPECT_FALSE(capture.AcceptReply(std::string(kCheck) + "&n=0", kWebPage, "{}").has_value());
  EXPECT_TRUE(capture.AcceptReply(std::string(kCheck) + "&n=73", kWebPage, "{}").has_value());
}

// CReplyWatchRule passes each request to the capture and never blocks or adds headers. Of the four
// requests, only the one from the web origin and the main frame's own load are watched.
TEST(SignInCaptureTest, ReplyWatchRuleReportsRequestsToTheCapture) {
  CSignInCapture capture(Addresses());
  CReplyWatchRule rule(capture);
  RequestDecision decision;
  rule.Apply({kCheck, kWebOrigin, false, false}, decision);
  rule.Apply({kCheck, "http://foreign.invalid", false, false}, decision);
  rule.Apply({kSignOut, "http://foreign.invalid", true, true}, decision);   // the main frame's own load
  rule.Apply({kSignOut, "http://foreign.invalid", true, false}, decision);  // a foreign frame's
  EXPECT_EQ(capture.WatchedCount(), 2u);
  EXPECT_FALSE(decision.block);
  EXPECT_TRUE(decision.headers.empty());
}

// CaptureAccount decodes the user name but keeps the password exactly as written. RememberMe is 1
// only for the value on, and without the j_ keys both texts stay empty.
TEST(SignInCaptureTest, AccountFromTheSignInAddress) {
  struct Case {
    const char* name;
    const char* query;
    const char* user;
    const char* password;
    int remember;
  };
  const Case cases[] = {
      {"plain", "?j_username=zhangsan&j_password=123456&_acegi_security_remember_me=on", "zhangsan", "123456", 1},
      {"remember other than on", "?j_username=a&j_password=b&_acegi_security_remember_me=yes", "a", "b", 0},
      {"remember off", "?j_username=a&j_password=b&_acegi_security_remember_me=off", "a", "b", 0},
      {"password kept as written", "?j_username=lisi&j_password=p%40ss%20word%261", "lisi", "p%40ss%20word%261", 0},
      {"name decoded from UTF-8", "?j_username=%E5%AD%A6%E5%91%98%E7%94%B2&j_password=x", "学员甲", "x", 0},
      {"keys missing", "?username=a&password=b", "", "", 0},
  };
  for (const Case& c : cases) {
    CSignInCapture capture(Addresses());
    capture.CaptureAccount(std::string(kSignIn) + c.query);
    EXPECT_EQ(capture.CapturedUser(), c.user) << c.name;
    EXPECT_EQ(capture.CapturedPassword(), c.password) << c.name;
    EXPECT_EQ(capture.RememberMe(), c.remember) << c.name;
  }
}

// Each test gets a temporary folder, an app context scope and an open course database. TearDown
// closes the database before ending the context scope, the reverse of SetUp.
class SignInResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.emplace();
    db_ = std::make_unique<CCourseDB>(folders_.data() + "DB/orinplayer_v21.db");
    ASSERT_TRUE(db_->IsOpen());
  }
  void TearDown() override {
    db_.reset();
    context_.reset();
  }

  test::TempFolders folders_;
  std::optional<test::ContextScope> context_;
  std::unique_ptr<CCourseDB> db_;
};

// After the watched sign-in reply, a true result copies the captured name, the still-escaped
// password, the given id and the cookie text into the context. It also stores the name, remember
// flag and password as the last user in the database.
TEST_F(SignInResultTest, SuccessStoresTheAccountAndFillsTheContext) {
  CSignInCapture capture(Addresses());
  const std::string address =
      std::string(kSignIn) + "?j_username=lisi&j_password=p%40ss&_acegi_security_remember_me=on";
  capture.OnRequest(address, kWebOrigin, false);
  capture.OnCookieAdded(Cookie("JSESSIONID", "s1"));
  capture.OnCookieAdded(Cookie("ZODEVA", "t1"));
  ASSERT_TRUE(capture.AcceptReply(address, kWebPage, R"({"success":true,"username":"lisi","id":1002})"));

  CAppContext& context = GetContext();
  capture.ApplySignInResult(true, "lisi", 1002, context, db_.get());
  SignedInUser user = context.GetSignedInUser();
  EXPECT_EQ(user.userName, "lisi");
  EXPECT_EQ(user.passwordText, "p%40ss");
  EXPECT_EQ(user.userId, 1002);
  EXPECT_EQ(user.serviceCookie, "JSESSIONID=s1;ZODEVA=t1;");
  EXPECT_TRUE(context.IsSignedIn());

  std::string name, password;
  int remember = -1;
  ASSERT_TRUE(db_->GetLastUser(name, remember, password));
  EXPECT_EQ(name, "lisi");
  EXPECT_EQ(remember, 1);
  EXPECT_EQ(password, "p%40ss");

  // A failed result forgets the account and empties the context's sign-in; the row stays.
  capture.ApplySignInResult(false, "", 0, context, db_.get());
  user = context.GetSignedInUser();
  EXPECT_EQ(user.userName, "");
  EXPECT_EQ(user.passwordText, "");
  EXPECT_EQ(user.userId, 0);
  EXPECT_EQ(user.serviceCookie, "");
  EXPECT_FALSE(context.IsSignedIn());
  EXPECT_EQ(capture.CapturedUser(), "");
  EXPECT_EQ(capture.CapturedPassword(), "");
  EXPECT_EQ(capture.RememberMe(), 0);
  ASSERT_TRUE(db_->GetLastUser(name, remember, password));
  EXPECT_EQ(name, "lisi");
}

// The capture keeps the cookie value as UTF-8 but converts it to code page 936 for the context,
// while the database still gets the decoded UTF-8 name.
TEST_F(SignInResultTest, NonAsciiCookieTextGoesToTheContextInCodePage936) {
  CSignInCapture capture(Addresses());
  capture.CaptureAccount(std::string(kSignIn) + "?j_username=%E5%AD%A6%E5%91%98%E7%94%B2&j_password=x");
  capture.OnCookieAdded(Cookie("name", "学"));
  capture.ApplySignInResult(true, "学员甲", 1004, GetContext(), db_.get());
  EXPECT_EQ(GetContext().ServiceCookie(), "name=\xD1\xA7;");
  std::string name, password;
  int remember = -1;
  ASSERT_TRUE(db_->GetLastUser(name, remember, password));
  EXPECT_EQ(name, "学员甲");
}

// With no user name in the captured address, the context still takes the name passed to
// ApplySignInResult, but no database row is written, so GetLastUser fails.
TEST_F(SignInResultTest, AddressWithoutUserNameStoresNoRow) {
  CSignInCapture capture(Addresses());
  capture.CaptureAccount(kSignIn);
  capture.ApplySignInResult(true, "zhangsan", 1001, GetContext(), db_.get());
  EXPECT_EQ(GetContext().UserName(), "zhangsan");
  std::string name, password;
  int remember = -1;
  EXPECT_FALSE(db_->GetLastUser(name, remember, password));
}

}  // namespace
}  // namespace orin
