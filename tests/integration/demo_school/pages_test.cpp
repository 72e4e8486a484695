// The school's pages: what each serves, the course centre's links and polling, the sign-in with a
// ticket on the organisation's domain, and a real browser signing in and reaching the course centre.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <tuple>

#include "demo_http.h"
#include "support/demo_school_process.h"

namespace orin::test {
namespace {

class DemoPages : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(school_.Started()) << school_.Error(); }
  // The extra headers are copied so the cookie can be appended without touching the caller's
  // vector.
  HttpReply Page(const std::string& path, const std::string& cookie = "", const std::vector<std::string>& extra = {}) {
    std::vector<std::string> headers = extra;
    if (!cookie.empty()) headers.push_back("Cookie: " + cookie);
    return HttpGet(school_.Url(path), headers);
  }
  DemoSchoolProcess school_{ORIN_DEMO_SCHOOL_EXE};
};

TEST_F(DemoPages, EveryPageServesHtmlInChineseAndEnglish) {
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"/", "Welcome to the demo school"},
      {"/index.do", "欢迎来到演示网校"},
      {"/kecheng", "课程中心 Course catalogue"},
      {"/orinplayer/toLogin", "登录 Sign in"},
      {"/viewer.do?courseId=101&currentPlaying=11", "opens in the OrinPlayer client"},
      {"/mineOptionalCourse.do?action=viewCourseContent&courseId=102&currentPlaying=31", "在 OrinPlayer 客户端中打开"},
      {"/course/download?courseId=101", "下载课程 Download a course"},
  };
  for (const auto& [path, text] : pages) {
    HttpReply reply = Page(path);
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=utf-8") << path;
    EXPECT_NE(reply.body.find(text), std::string::npos) << path;
    // rfind with position 0 only matches at the very start, so the body must begin with the
    // doctype.
    EXPECT_EQ(reply.body.rfind("<!DOCTYPE html>", 0), 0u) << path;
  }
  EXPECT_EQ(Page("/no/such/page").status, 404);
}

TEST_F(DemoPages, SignInPageSignsInThroughTheLoginAddress) {
  std::string page = Page("/orinplayer/toLogin").body;
  // The page's script must build the same /login.do address that SignIn sends, with each field
  // percent-encoded.
  for (const char* text :
       {"'/login.do?j_username=' + encodeURIComponent(user)", "'&j_password=' + encodeURIComponent(password)",
        "'&_acegi_security_remember_me=' + remember", "fetch(address",
        "location.href = '/account/myCourseRedirect/toCourse'", "id=\"username\"", "id=\"password\"",
        "id=\"remember\""}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
  // The listed password "p@ss word&1" must appear with its '&' written as the HTML entity.
  EXPECT_NE(page.find("p@ss word&amp;1"), std::string::npos) << "the demo accounts are listed, escaped";
}

TEST_F(DemoPages, CourseCentreNeedsASessionAndCarriesEveryLinkForm) {
  HttpReply anonymous = Page("/account/myCourseRedirect/toCourse");
  // Without a session the course centre redirects to the sign-in page instead of answering.
  EXPECT_EQ(anonymous.status, 302);
  EXPECT_EQ(anonymous.Header("Location"), "/orinplayer/toLogin");

  std::string cookie = SignIn(school_.HttpPort(), "zhangsan", "123456");
  // poll=7 sets the check-out interval, which reappears below as 7 * 1000 milliseconds.
  HttpReply centre = Page("/account/myCourseRedirect/toCourse?poll=7", cookie);
  ASSERT_EQ(centre.status, 200);
  const std::string& html = centre.body;
  // Inside HTML attributes each '&' of a query string is written as &amp;.
  for (const char* link : {
           "href=\"/viewer.do?courseId=101&amp;currentPlaying=11\"",
           "href=\"/mineOptionalCourse.do?action=viewCourseContent&amp;courseId=102&amp;currentPlaying=31\"",
           "href=\"/viewer.do?courseId=0&amp;snapshotInfoId=501&amp;currentPlaying=51\"",
           "href=\"/viewer.do?courseId=301&amp;subId=102&amp;currentPlaying=0\"",
           "href=\"/viewer.do?courseId=301&amp;subId=501&amp;snapshotInfoId=501&amp;currentPlaying=0\"",
           "href=\"/course/download?courseId=101\"",
           "href=\"/course/download?courseId=0&amp;snapshotInfoId=501\"",
           "href=\"http://microblog.share.invalid/share/share.php?url=",
           "href=\"http://messenger.share.invalid/widget/shareqq/index.html?url=",
       }) {
    EXPECT_NE(html.find(link), std::string::npos) << link;
  }
  EXPECT_NE(html.find("request.open('GET', '/check.do?action=checkIfOut')"), std::string::npos);
  EXPECT_NE(html.find("new XMLHttpRequest()"), std::string::npos);
  EXPECT_NE(html.find("setInterval(checkIfOut, 7 * 1000)"), std::string::npos);
  EXPECT_NE(html.find("张三"), std::string::npos);
  EXPECT_NE(html.find("Python 入门——“零”基础 &quot;Hello, world&quot;"), std::string::npos) << "titles escaped";
}

TEST_F(DemoPages, OrganisationUsersReachTheirOwnDomainWithTheirTicket) {
  HttpReply signed_in = HttpGet(school_.Url("/login.do?j_username=wangwu&j_password=wangwu123"));
  // The second Set-Cookie is the ticket cookie; substr(7) skips "ZODEVA=". For example,
  // "ZODEVA=abc; Path=/" has its ';' at index 10, giving 10 - 7 = 3 characters, "abc".
  std::string ticket = signed_in.Headers("Set-Cookie").at(1);
  ticket = ticket.substr(7, ticket.find(';') - 7);
  std::string cookie = signed_in.Headers("Set-Cookie").at(0).substr(0, signed_in.Headers("Set-Cookie").at(0).find(';'));

  // The same server and port under the host name localhost, standing for the organisation's own
  // domain.
  std::string org_host = "localhost:" + std::to_string(school_.HttpPort());
  HttpReply redirect = Page("/account/myCourseRedirect/toCourse", cookie);
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.Header("Location"), "http://" + org_host + "/account/myCourseRedirect/toCourse?QLUSS=" + ticket);

  // On the organisation's host the ticket alone signs the browser in there.
  HttpReply centre = Page("/account/myCourseRedirect/toCourse?QLUSS=" + ticket, "", {"Host: " + org_host});
  EXPECT_EQ(centre.status, 200);
  EXPECT_NE(centre.body.find("明德学校 Mingde Academy · 我的课程"), std::string::npos);
  auto cookies = centre.Headers("Set-Cookie");
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(cookies[1], "ZODEVA=" + ticket + "; Path=/");

  // An unknown ticket does not sign anyone in, so the request is sent back with a redirect.
  EXPECT_EQ(Page("/account/myCourseRedirect/toCourse?QLUSS=forged", "", {"Host: " + org_host}).status, 302);
}

// Runs the browser check script; its JSON line and exit code.
std::pair<int, Json::Value> BrowserCheck(const std::string& arguments) {
  std::string command = std::string("python3 ") + ORIN_DEMO_SCHOOL_SOURCE_DIR + "browser_check.py " + arguments;
  FILE* pipe = popen(command.c_str(), "re");
  std::string output;
  char buffer[4096];
  size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = pipe ? pclose(pipe) : -1;
  HttpReply parsed;
  parsed.body = output;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, parsed.JsonBody()};
}

TEST_F(DemoPages, ARealBrowserSignsInAndReachesTheCourseCentre) {
  // The browser check needs chromium at this path; without it the test is skipped rather than
  // failed.
  if (access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "chromium is missing (scripts/setup.sh installs it)";
  std::string site = school_.Url("");
  std::string shot = school_.DataFolder() + "centre.png";
  auto [code, state] = BrowserCheck("--site " + site + " --user zhangsan --password 123456 --screenshot " + shot);
  EXPECT_EQ(code, 0) << state.toStyledString();
  EXPECT_EQ(state["url"].asString(), school_.Url("/account/myCourseRedirect/toCourse"));
  EXPECT_EQ(state["heading"].asString(), "我的课程 My courses");
  EXPECT_NE(state["account"].asString().find("张三"), std::string::npos);
  // A real screenshot must start with the PNG signature bytes.
  EXPECT_EQ(ReadBinaryFile(shot).substr(0, 4), "\x89PNG");

  // A password the page must percent-encode, and the organisation user sent to its own domain.
  auto [lisi_code, lisi] = BrowserCheck("--site " + site + " --user lisi --password 'p@ss word&1'");
  EXPECT_EQ(lisi_code, 0) << lisi.toStyledString();
  auto [org_code, org] = BrowserCheck("--site " + site + " --user wangwu --password wangwu123");
  EXPECT_EQ(org_code, 0) << org.toStyledString();
  // rfind with position 0 tests that the final address starts with the organisation host's course
  // centre address.
  EXPECT_EQ(
      org["url"].asString().rfind(
          "http://localhost:" + std::to_string(school_.HttpPort()) + "/account/myCourseRedirect/toCourse?QLUSS=", 0),
      0u)
      << org["url"].asString();
  EXPECT_NE(org["heading"].asString().find("明德学校"), std::string::npos);

  // --timeout 4 gives up after four seconds; exit code 1 is the script's report that the browser
  // stayed on the sign-in page.
  auto [refused_code, refused] = BrowserCheck("--site " + site + " --user zhangsan --password wrong --timeout 4");
  EXPECT_EQ(refused_code, 1) << "a wrong password stays on the sign-in page";
  EXPECT_NE(refused["url"].asString().find("/orinplayer/toLogin"), std::string::npos);

  // The browser's sign-in reached the demo as the page sends it: percent-encoded UTF-8.
  bool seen = false;
  // /_demo/requests lists the targets the demo received. The expected target shows '@', ' ' and
  // '&' percent-encoded as %40, %20 and %26.
  for (const Json::Value& entry : HttpGet(school_.Url("/_demo/requests")).JsonBody()) {
    seen |= entry["target"].asString() ==
            "/login.do?j_username=lisi&j_password=p%40ss%20word%261&_acegi_security_remember_me=off";
  }
  EXPECT_TRUE(seen);
}

// The web site of the client's site tabs: its own origin, where "/login.do" is the learner's record
// page (never a sign-in), filled from the play permissions and learning progress the demo received.
TEST_F(DemoPages, WebSiteIsItsOwnOriginWithTheLearnersRecord) {
  // The web site listens on a port of its own, distinct from the web host's.
  ASSERT_GT(school_.SitePort(), 0);
  ASSERT_NE(school_.SitePort(), school_.HttpPort());
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"/", "id=\"site-home\""},
      {"/kecheng", "id=\"site-courses\""},
      {"/login.do", "id=\"record-signed-out\""},
  };
  for (const auto& [path, text] : pages) {
    HttpReply reply = HttpGet(school_.SiteUrl(path));
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=utf-8") << path;
    EXPECT_NE(reply.body.find(text), std::string::npos) << path << reply.body;
  }
  // A sign-in address on the web site signs nobody in and sets no cookie.
  HttpReply notSignIn = HttpGet(school_.SiteUrl("/login.do?j_username=zhangsan&j_password=123456"));
  EXPECT_EQ(notSignIn.status, 200);
  EXPECT_TRUE(notSignIn.Headers("Set-Cookie").empty());
  EXPECT_EQ(notSignIn.body.find("\"success\""), std::string::npos);
  EXPECT_EQ(HttpGet(school_.SiteUrl("/orinplayer/toLogin")).status, 404) << "the web host's pages stay there";

  // Signed in (the web host's cookie: cookies are per host, not per port): the record lists what
  // the demo received for this learner only.
  const std::string cookie = SignIn(school_.HttpPort(), "zhangsan", "123456");
  ASSERT_FALSE(cookie.empty());
  HttpReply empty = HttpGet(school_.SiteUrl("/login.do"), {"Cookie: " + cookie});
  EXPECT_NE(empty.body.find("id=\"record-empty\""), std::string::npos) << empty.body;
  // Each entry is a learner, a file id and the seconds reported for it.
  for (const auto& [user, file, seconds] :
       {std::tuple{"zhangsan", 11, 40}, std::tuple{"zhangsan", 11, 25}, std::tuple{"lisi", 31, 9}}) {
    // The percent-encoded form of a one-element JSON array whose id is the file and whose
    // studyTime is the seconds, sent as the client's progress report.
    const std::string result = "%5B%7B%22id%22%3A" + std::to_string(file) +
                               "%2C%22type%22%3A%22oc%22%2C%22uuid%22%3A42%2C%22studyTime%22%3A" +
                               std::to_string(seconds) + "%2C%22isPdf%22%3Afalse%7D%5D";
    ASSERT_TRUE(HttpGet(school_.Url("/studyProgressForClient.do?username=" + std::string(user) + "&result=" + result))
                    .JsonBody()["success"]
                    .asBool());
  }
  HttpReply record = HttpGet(school_.SiteUrl("/login.do"), {"Cookie: " + cookie});
  EXPECT_NE(record.body.find("data-file=\"11\""), std::string::npos) << record.body;
  // zhangsan reported file 11 twice, 40 and 25 seconds, so the record shows their sum of 65.
  // lisi's report on file 31 must not appear in zhangsan's record.
  EXPECT_NE(record.body.find("65 秒 s"), std::string::npos) << "both reports of file 11 add up";
  EXPECT_EQ(record.body.find("data-file=\"31\""), std::string::npos) << "another learner's report";
}

}  // namespace
}  // namespace orin::test
