// Sign-in, sign-in check, sign-out and school-domain replies, with both cookie forms, GBK and
// UTF-8 request lines, and the account switches.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo_http.h"
#include "support/demo_school_process.h"

namespace orin::test {
namespace {

// Each test gets its own DemoSchoolProcess, because gtest builds a new fixture object for every
// test. Sign-ins and account switches set in one test therefore do not carry into the next.
class DemoAccounts : public ::testing::Test {
 protected:
  // An ASSERT in SetUp stops the test body from running, so no request is sent to a process that
  // failed to start. The process's error text is reported with the failure.
  void SetUp() override { ASSERT_TRUE(school_.Started()) << school_.Error(); }

  // An empty cookie string sends no Cookie header at all rather than an empty one. The "" case in
  // CheckAcceptsBothCookieFormsAndEitherCookie relies on this to mean "no cookie".
  HttpReply Get(const std::string& path, const std::string& cookie = "") {
    return HttpGet(school_.Url(path),
                   cookie.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Cookie: " + cookie});
  }
  // Sends the sign-in check with the given cookie and returns the parsed body. Callers read isOut
  // and isOverdue from it.
  Json::Value Check(const std::string& cookie) { return Get("/check.do?action=checkIfOut", cookie).JsonBody(); }

  DemoSchoolProcess school_{ORIN_DEMO_SCHOOL_EXE};
};

// The value of a Set-Cookie header up to its first ";" ("NAME=value").
std::string CookiePair(const std::string& set_cookie) { return set_cookie.substr(0, set_cookie.find(';')); }

TEST_F(DemoAccounts, SignInRepliesWithTheAccountAndSetsSessionAndTicketCookies) {
  // The same sign-in is run once with remember-me on and once with it off. The password "p@ss
  // word&1" is percent-encoded, so its "&" does not split the query.
  for (const char* remember : {"on", "off"}) {
    HttpReply reply = Get(std::string("/login.do?j_username=lisi&j_password=p%40ss%20word%261&") +
                          "_acegi_security_remember_me=" + remember);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type"), "application/json;charset=UTF-8");
    // One flat object: the client reads it from the first "{" to the first "}".
    EXPECT_EQ(std::count(reply.body.begin(), reply.body.end(), '{'), 1);
    EXPECT_EQ(reply.body.back(), '}');
    Json::Value json = reply.JsonBody();
    ASSERT_TRUE(json["success"].isBool() && json["success"].asBool()) << reply.body;
    EXPECT_EQ(json["screenName"].asString(), "李四");
    EXPECT_EQ(json["username"].asString(), "lisi");
    ASSERT_TRUE(json["id"].isInt());
    EXPECT_EQ(json["id"].asInt(), 1002);

    // The two cookies must arrive in this order: session first, ticket second. rfind(prefix, 0) ==
    // 0 is a starts-with test.
    auto cookies = reply.Headers("Set-Cookie");
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].rfind("JSESSIONID=", 0), 0u);
    EXPECT_EQ(cookies[1].rfind("ZODEVA=", 0), 0u);
    // Only a remember-me sign-in gives the ticket a Max-Age, which makes it a persistent cookie
    // rather than a session cookie.
    bool persistent = cookies[1].find("Max-Age=") != std::string::npos;
    EXPECT_EQ(persistent, std::string(remember) == "on");
    // Rebuilds the Cookie header the way a browser sends it: the name=value pairs joined by "; ".
    std::string cookie = CookiePair(cookies[0]) + "; " + CookiePair(cookies[1]);
    EXPECT_FALSE(Check(cookie)["isOverdue"].asBool());
  }
}

// Covers a wrong password, an unknown user, a missing password and no parameters at all. Every
// refusal still sets a session cookie but no ticket.
TEST_F(DemoAccounts, RefusedSignInsStillSetASessionCookie) {
  const char* cases[] = {
      "/login.do?j_username=lisi&j_password=wrong&_acegi_security_remember_me=off",
      "/login.do?j_username=nobody&j_password=123456&_acegi_security_remember_me=off",
      "/login.do?j_username=zhangsan&_acegi_security_remember_me=off",
      "/login.do",
  };
  for (const char* path : cases) {
    HttpReply reply = Get(path);
    Json::Value json = reply.JsonBody();
    EXPECT_TRUE(json["success"].isBool() && !json["success"].asBool()) << path;
    EXPECT_TRUE(json["message"].isString()) << path;
    auto cookies = reply.Headers("Set-Cookie");
    ASSERT_EQ(cookies.size(), 1u) << path;
    EXPECT_EQ(cookies[0].rfind("JSESSIONID=", 0), 0u);
    EXPECT_TRUE(Check(CookiePair(cookies[0]))["isOverdue"].asBool()) << "an anonymous session is not signed in";
  }
}

// The SignIn helper sends the name as UTF-8 percent-encoding. The raw exchange instead puts
// unescaped GBK bytes in the request line, which HttpGet would not send as they are. Either way
// the reply must carry the name back as UTF-8.
TEST_F(DemoAccounts, UserNamesArriveAsGbkBytesOrAsUtf8PercentEncoding) {
  std::string name = "学员甲";
  EXPECT_FALSE(SignIn(school_.HttpPort(), name, "xueyuan1").empty()) << "UTF-8, percent-encoded";
  RawReply raw = RawExchange(
      school_.HttpPort(), ClientRequest(school_.HttpPort(), "/login.do?j_username=" + Utf8ToGbk(name) +
                                                                "&j_password=xueyuan1&_acegi_security_remember_me=on"));
  // Searching the head for " 200 " checks the status line without parsing it.
  EXPECT_NE(raw.Head().find(" 200 "), std::string::npos) << raw.bytes;
  EXPECT_NE(raw.Body().find("\"success\":true"), std::string::npos) << raw.Body();
  EXPECT_NE(raw.Body().find("\"username\":\"" + name + "\""), std::string::npos) << raw.Body();
}

// The listing must hold exactly four users, each with a password. SignIn returns an empty string
// when a sign-in fails.
TEST_F(DemoAccounts, EveryListedDemoUserSignsIn) {
  Json::Value users = Get("/_demo/users").JsonBody();
  ASSERT_TRUE(users.isArray());
  ASSERT_EQ(users.size(), 4u);
  for (const Json::Value& user : users) {
    ASSERT_TRUE(user["username"].isString() && user["password"].isString());
    EXPECT_FALSE(SignIn(school_.HttpPort(), user["username"].asString(), user["password"].asString()).empty())
        << user["username"].asString();
  }
}

TEST_F(DemoAccounts, CheckAcceptsBothCookieFormsAndEitherCookie) {
  HttpReply reply = Get("/login.do?j_username=zhangsan&j_password=123456&_acegi_security_remember_me=on");
  auto cookies = reply.Headers("Set-Cookie");
  ASSERT_EQ(cookies.size(), 2u);
  // Each pair is a Cookie header and whether it belongs to a live sign-in. The raw form still
  // carries the Set-Cookie attributes. Either cookie alone is enough; made-up values or no cookie
  // count as overdue.
  const std::vector<std::pair<std::string, bool>> cases = {
      {CookiePair(cookies[0]) + "; " + CookiePair(cookies[1]), true},  // as a browser sends them
      {cookies[0] + ";" + cookies[1] + ";", true},                     // raw Set-Cookie values, each + ";"
      {CookiePair(cookies[1]), true},                                  // the ticket alone
      {CookiePair(cookies[0]) + ";", true},
      {"JSESSIONID=0000; ZODEVA=1111", false},
      {"", false},
  };
  // For every case the check itself succeeds and never reports isOut. Only isOverdue follows the
  // cookie's validity.
  for (const auto& [cookie, valid] : cases) {
    Json::Value json = Check(cookie);
    EXPECT_TRUE(json["success"].asBool());
    EXPECT_FALSE(json["isOut"].asBool()) << cookie;
    EXPECT_EQ(json["isOverdue"].asBool(), !valid) << cookie;
  }
}

// Each switch leaves the existing cookie valid but changes what the check reports: "out" sets
// isOut only, "overdue" sets isOverdue only.
TEST_F(DemoAccounts, SwitchMarksAUserPushedOutOrOverdueUntilTheNextSignIn) {
  std::string cookie = SignIn(school_.HttpPort(), "zhangsan", "123456");
  ASSERT_FALSE(cookie.empty());
  EXPECT_EQ(Get("/_demo/user?username=zhangsan&state=out").status, 200);
  Json::Value json = Check(cookie);
  EXPECT_TRUE(json["isOut"].asBool());
  EXPECT_FALSE(json["isOverdue"].asBool());
  // Index 0 is assumed to be zhangsan, the first entry of the demo user listing.
  EXPECT_EQ(Get("/_demo/users").JsonBody()[0]["state"].asString(), "out");

  // The reply is not checked here; the same endpoint's 200 status was already checked for
  // state=out.
  Get("/_demo/user?username=zhangsan&state=overdue");
  json = Check(cookie);
  EXPECT_FALSE(json["isOut"].asBool());
  EXPECT_TRUE(json["isOverdue"].asBool());

  std::string again = SignIn(school_.HttpPort(), "zhangsan", "123456");
  json = Check(again);
  EXPECT_FALSE(json["isOut"].asBool() || json["isOverdue"].asBool()) << "a new sign-in clears the switch";

  // Both an unknown state and an unknown user are refused with 400.
  EXPECT_EQ(Get("/_demo/user?username=zhangsan&state=gone").status, 400);
  EXPECT_EQ(Get("/_demo/user?username=nobody&state=out").status, 400);
}

TEST_F(DemoAccounts, SignOutEndsTheSessionAndReturnsToOwnPagesOnly) {
  std::string cookie = SignIn(school_.HttpPort(), "zhangsan", "123456");
  HttpReply reply = Get("/logout.do", cookie);
  Json::Value json = reply.JsonBody();
  EXPECT_TRUE(json["success"].asBool());
  // Sign-out reports success and not isOut.
  EXPECT_TRUE(json["isOut"].isBool() && !json["isOut"].asBool());
  // The sign-in it ended is no longer valid: a client reading the reply signs out as well.
  EXPECT_TRUE(json["isOverdue"].isBool() && json["isOverdue"].asBool());
  // Both cookies must be cleared, each by a Set-Cookie carrying Max-Age=0.
  auto cleared = reply.Headers("Set-Cookie");
  ASSERT_EQ(cleared.size(), 2u);
  for (const std::string& value : cleared) EXPECT_NE(value.find("Max-Age=0"), std::string::npos);
  EXPECT_TRUE(Check(cookie)["isOverdue"].asBool());

  // Each pair is a ref value and the expected Location. A relative path and the school's own
  // absolute address are kept. Any other host, including the scheme-less "//" form, falls back to
  // /orinplayer/toLogin.
  const std::vector<std::pair<std::string, std::string>> returns = {
      {"/kecheng", "/kecheng"},
      {UrlComponent(school_.Url("/index.do")), school_.Url("/index.do")},
      {UrlComponent("http://elsewhere.invalid/"), "/orinplayer/toLogin"},
      {UrlComponent("//elsewhere.invalid/"), "/orinplayer/toLogin"},
  };
  for (const auto& [ref, location] : returns) {
    // Each case signs in again, since the previous sign-out ended its session.
    HttpReply redirect = Get("/logout.do?ref=" + ref, SignIn(school_.HttpPort(), "zhangsan", "123456"));
    EXPECT_EQ(redirect.status, 302) << ref;
    EXPECT_EQ(redirect.Header("Location"), location) << ref;
  }
}

TEST_F(DemoAccounts, SchoolDomainForFreeAndOrganisationUsers) {
  Json::Value free_user = Get("/openApi/getDomainByUser?userName=zhangsan").JsonBody();
  EXPECT_TRUE(free_user["success"].asBool());
  EXPECT_TRUE(free_user["isFreeMode"].asBool());
  EXPECT_EQ(free_user["domain"].asString(), school_.Url("/"));
  // Present on purpose: a client must pass over them in free mode.
  EXPECT_TRUE(free_user["orgCompanyName"].isString());
  EXPECT_TRUE(free_user["orgId"].isInt());

  Json::Value org_user = Get("/openApi/getDomainByUser?userName=wangwu").JsonBody();
  EXPECT_TRUE(org_user["success"].asBool());
  EXPECT_FALSE(org_user["isFreeMode"].asBool());
  // The organisation domain is compared with an address built from "localhost" and the HTTP port,
  // not with school_.Url("/").
  EXPECT_EQ(org_user["domain"].asString(), "http://localhost:" + std::to_string(school_.HttpPort()) + "/");
  EXPECT_EQ(org_user["orgCompanyName"].asString(), "明德学校 Mingde Academy");
  EXPECT_EQ(org_user["orgId"].asInt(), 77);

  Json::Value unknown = Get("/openApi/getDomainByUser?userName=nobody").JsonBody();
  EXPECT_FALSE(unknown["success"].asBool());
  EXPECT_TRUE(unknown["message"].isString());

  // The user name goes out as unescaped GBK bytes, the same way the sign-in test sends it.
  RawReply gbk =
      RawExchange(school_.HttpPort(),
                  ClientRequest(school_.HttpPort(), "/openApi/getDomainByUser?userName=" + Utf8ToGbk("学员甲")));
  EXPECT_NE(gbk.Body().find("\"isFreeMode\":true"), std::string::npos) << gbk.bytes;
}

}  // namespace
}  // namespace orin::test
