/*
 * Builds the HTML pages of the demo school. Register binds the web host's routes and RegisterSite
 * binds those of the separate web site. Each handler reads the session from the Cookie header
 * through state_.accounts and builds a body from CCatalogue's courses, or from the recorded grants
 * and progress. It then passes the body to Layout, which adds the header, the style and the
 * scripts and returns the whole document, and Page sets that as the HTML reply. Play and download
 * links lead to ClientLinkPage, which only says the link opens in the client.
 */
#include "school_pages.h"

#include <algorithm>
#include <map>

#include "demo_text.h"

namespace orin::demo {
namespace {

constexpr const char kHtmlType[] = "text/html; charset=utf-8";

const char kStyle[] = R"CSS(
body { font-family: "Noto Sans CJK SC", "WenQuanYi Micro Hei", sans-serif; margin: 0; background: #f4f6f9; color: #222; }
header { background: #1f5fa8; color: #fff; padding: 12px 24px; display: flex; gap: 20px; align-items: center; }
header a { color: #fff; text-decoration: none; }
header .brand { font-weight: bold; font-size: 20px; margin-right: 24px; }
header .user { margin-left: auto; }
main { max-width: 960px; margin: 24px auto; background: #fff; padding: 24px 32px; border-radius: 6px; }
.course { border-top: 1px solid #dde3ea; padding: 12px 0; }
.course h2 { margin: 8px 0 4px; font-size: 20px; }
.teacher, .hint { color: #667; font-size: 14px; }
ul.items { list-style: none; padding-left: 18px; }
li.chapter > span { font-weight: bold; }
li.section > span { font-style: italic; }
li.lesson a.play { color: #1f5fa8; }
.kind { color: #889; font-size: 12px; margin-left: 6px; }
.actions a { margin-right: 14px; }
form label { display: block; margin: 12px 0; }
form input[type=text], form input[type=password], form input:not([type]) { width: 260px; padding: 6px; }
button { background: #1f5fa8; color: #fff; border: 0; padding: 8px 22px; border-radius: 4px; font-size: 15px; }
table.accounts td, table.accounts th { padding: 4px 12px; text-align: left; }
#message { color: #c0392b; min-height: 1.2em; }
#session-state { color: #27ae60; }
footer { text-align: center; color: #889; font-size: 12px; margin-bottom: 24px; }
)CSS";

// Builds the "/login.do" address from the form, with each value URI-encoded, and reads the JSON
// reply. On success it goes to the course centre; otherwise it shows the reply's message or a
// generic failure text.
const char kSignInScript[] = R"JS(
function signIn() {
  var user = document.getElementById('username').value;
  var password = document.getElementById('password').value;
  var remember = document.getElementById('remember').checked ? 'on' : 'off';
  var address = '/login.do?j_username=' + encodeURIComponent(user) +
                '&j_password=' + encodeURIComponent(password) +
                '&_acegi_security_remember_me=' + remember;
  var message = document.getElementById('message');
  message.textContent = '正在登录… Signing in…';
  fetch(address, {credentials: 'same-origin', cache: 'no-store'})
    .then(function (reply) { return reply.json(); })
    .then(function (reply) {
      if (reply.success) {
        location.href = '/account/myCourseRedirect/toCourse';
      } else {
        message.textContent = reply.message || '登录失败 Sign-in failed';
      }
    })
    .catch(function () { message.textContent = '网络错误 Network error'; });
}
document.getElementById('signin').addEventListener('submit', function (event) {
  event.preventDefault();
  signIn();
});
// "?username=…&password=…[&remember=on]&auto=1" fills the form and signs in (screenshots, tests).
(function () {
  var query = new URLSearchParams(location.search);
  if (query.has('username')) document.getElementById('username').value = query.get('username');
  if (query.has('password')) document.getElementById('password').value = query.get('password');
  if (query.get('remember') === 'on') document.getElementById('remember').checked = true;
  if (query.get('auto') === '1') signIn();
})();
)JS";

// Polls the sign-in check; the client reads the same replies.
const char kCourseCentreScript[] = R"JS(
function showState(text) {
  var state = document.getElementById('session-state');
  state.textContent = text;
  state.setAttribute('data-checks', String(parseInt(state.getAttribute('data-checks') || '0', 10) + 1));
}
function checkIfOut() {
  var request = new XMLHttpRequest();
  request.open('GET', '/check.do?action=checkIfOut');
  request.onload = function () {
    var reply;
    try { reply = JSON.parse(request.responseText); } catch (e) { return; }
    if (reply.isOut) {
      showState('您的账号已在别处登录 Your account was signed in elsewhere');
    } else if (reply.isOverdue) {
      showState('登录已过期 Your sign-in has expired');
    } else {
      showState('在线 Signed in');
      return;
    }
    setTimeout(function () { location.href = '/orinplayer/toLogin'; }, 3000);
  };
  request.send();
}
setInterval(checkIfOut, POLL_SECONDS * 1000);
)JS";

// On every page: the header's sign-out link.
// The reply is read before the page moves on, as a client that watches it reads it too.
const char kSignOutScript[] = R"JS(
function signOut() {
  fetch('/logout.do', {credentials: 'same-origin', cache: 'no-store'})
    .then(function (reply) { return reply.text(); })
    .catch(function () {})
    .then(function () { location.href = '/orinplayer/toLogin'; });
}
)JS";

// Writes the poll interval into the script, which calls "/check.do?action=checkIfOut" every
// poll_seconds seconds. A reply with isOut or isOverdue shows a message and moves to the sign-in
// page after 3 seconds. Any other parsed reply shows "Signed in", and each state shown raises
// data-checks by one.
std::string CourseCentreScript(long long poll_seconds) {
  std::string script = kCourseCentreScript;
  // The placeholder is replaced once; 12 is the length of "POLL_SECONDS".
  script.replace(script.find("POLL_SECONDS"), 12, std::to_string(poll_seconds));
  return script;
}

// Percent-encodes every byte except letters, digits and "-_.~", in upper-case hex. "a b" gives
// "a%20b", and each byte of a multi-byte UTF-8 character is encoded on its own.
std::string UrlComponent(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
        b == '.' || b == '~') {
      out += c;
    } else {
      out += '%';
      // The high nibble is written first, then the low one, so byte 0x2F gives "%2F".
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
  }
  return out;
}

// Only href is escaped here. text and css_class go in as given, so callers must pass text that is
// already HTML.
std::string Link(const std::string& href, const std::string& text, const std::string& css_class = "") {
  std::string out = "<a href=\"" + HtmlEscape(href) + "\"";
  if (!css_class.empty()) out += " class=\"" + css_class + "\"";
  return out + ">" + text + "</a>";
}

// Chooses the label from lesson_type. For types 2 and 4 it also looks at content_type or the
// three-window fields; any other type is labelled not supported.
const char* KindLabel(const CourseItem& item) {
  switch (item.lesson_type) {
    case 1:
    case 3: return "视频 Video";
    case 2: return item.content_type == "swf" ? "Flash 课件 Flash courseware" : "文档 Document";
    case 4:
      if (!item.has_threewin) return "三分屏（旧）Three-screen (legacy)";
      return item.threewin_type == "doubleVideo" ? "双视频 Double video" : "三分屏 Three-screen";
    default: return "不支持 Not supported";
  }
}

void Page(httplib::Response& res, const std::string& html) { res.set_content(html, kHtmlType); }

}  // namespace

void CSchoolPages::Register(const AddRoute& add) {
  using httplib::Request;
  using httplib::Response;
  // The pattern matches both "/" and "/index.do".
  add("/(index\\.do)?", [this](const Request& req, Response& res, const BodyShape&) { Home(req, res); });
  add("/kecheng", [this](const Request& req, Response& res, const BodyShape&) { Catalogue(req, res); });
  add("/orinplayer/toLogin", [this](const Request& req, Response& res, const BodyShape&) { SignInPage(req, res); });
  add("/account/myCourseRedirect/toCourse",
      [this](const Request& req, Response& res, const BodyShape&) { CourseCentre(req, res); });
  add("/viewer\\.do", [this](const Request& req, Response& res, const BodyShape&) {
    ClientLinkPage(req, res, "播放课件 Play a course file");
  });
  add("/mineOptionalCourse\\.do", [this](const Request& req, Response& res, const BodyShape&) {
    ClientLinkPage(req, res, "查看选修课内容 View an elective course");
  });
  add("/course/download", [this](const Request& req, Response& res, const BodyShape&) {
    ClientLinkPage(req, res, "下载课程 Download a course");
  });
}

void CSchoolPages::RegisterSite(const AddRoute& add) {
  using httplib::Request;
  using httplib::Response;
  // The site host has its own routes. "/login.do" here shows the learning record and is not the
  // sign-in call, and the three client links share one pattern.
  add("/", [this](const Request& req, Response& res, const BodyShape&) { SiteHome(req, res); });
  add("/kecheng", [this](const Request& req, Response& res, const BodyShape&) { SiteCourses(req, res); });
  add("/login\\.do", [this](const Request& req, Response& res, const BodyShape&) { LearningRecord(req, res); });
  add("/viewer\\.do|/mineOptionalCourse\\.do|/course/download",
      [this](const Request& req, Response& res, const BodyShape&) {
        ClientLinkPage(req, res, "在客户端中打开 Opens in the client", true);
      });
}

// A snapshot course 5 with file 12 gives
// "/viewer.do?courseId=0&snapshotInfoId=5&currentPlaying=12". An elective goes through
// "/mineOptionalCourse.do" and any other course through "/viewer.do". The snapshot check comes
// first, so an elective snapshot still gets the viewer link.
std::string CSchoolPages::PlayLink(const Course& course, const CourseItem& item) {
  std::string file = std::to_string(item.id);
  if (course.kind == CourseKind::Snapshot) {
    return "/viewer.do?courseId=0&snapshotInfoId=" + std::to_string(course.id) + "&currentPlaying=" + file;
  }
  if (course.elective) {
    return "/mineOptionalCourse.do?action=viewCourseContent&courseId=" + std::to_string(course.id) +
           "&currentPlaying=" + file;
  }
  return "/viewer.do?courseId=" + std::to_string(course.id) + "&currentPlaying=" + file;
}

// As in PlayLink, a snapshot is named by snapshotInfoId with courseId 0.
std::string CSchoolPages::DownloadLink(const Course& course) {
  if (course.kind == CourseKind::Snapshot) {
    return "/course/download?courseId=0&snapshotInfoId=" + std::to_string(course.id);
  }
  return "/course/download?courseId=" + std::to_string(course.id);
}

// The session comes from the Cookie header only; a ticket in the query is handled by CourseCentre.
std::optional<Session> CSchoolPages::CurrentSession(const httplib::Request& req) const {
  return state_.accounts.SessionFromCookies(req.get_header_value("Cookie"));
}

// When site is true, the header links back to the web host by its full address, the user span has
// no sign-out link and kSignOutScript is left out. Otherwise every link is relative to this host.
std::string CSchoolPages::Layout(const std::string& title, const std::optional<Session>& session,
                                 const std::string& body, const std::string& script, bool site) const {
  // The web site reaches the web host's pages by their full address; cookies are per host, not
  // per port, so both know the same sign-in.
  const std::string web = site ? state_.WebRoot().substr(0, state_.WebRoot().size() - 1) : "";
  std::string user;
  if (session) {
    const DemoUser* account = CAccounts::FindUser(session->username);
    user = "<span class=\"user\" id=\"account\">" + HtmlEscape(account ? account->screen_name : session->username);
    // The sign-out link calls signOut, which is defined only in kSignOutScript, so both appear
    // only when site is false.
    if (!site) user += " · <a href=\"#\" id=\"signout\" onclick=\"signOut(); return false;\">退出 Sign out</a>";
    user += "</span>";
  } else {
    // A signed-out visitor is offered the sign-in page, on the web host when this is a site page.
    user = "<span class=\"user\">" + Link(web + "/orinplayer/toLogin", "登录 Sign in") + "</span>";
  }
  const std::string brand = site ? "演示网校 · 网站 Demo School web site" : "演示网校 Demo School";
  std::string html = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
                     " · " + brand + "</title><style>" + kStyle + "</style></head><body>";
  html += "<header><span class=\"brand\">" + brand + "</span>";
  if (site) {
    html += Link("/", "首页 Home") + Link("/kecheng", "课程 Courses") + Link("/login.do", "学习记录 Learning record") +
            Link(web + "/account/myCourseRedirect/toCourse", "我的课程 My courses");
  } else {
    html += Link("/index.do", "首页 Home") + Link("/kecheng", "课程 Courses") +
            Link("/account/myCourseRedirect/toCourse", "我的课程 My courses");
  }
  html += user + "</header>";
  html += "<main>" + body + "</main><footer>OrinPlayer 演示网校 · the demo school of OrinPlayer</footer>";
  html += std::string("<script>") + (site ? "" : kSignOutScript) + script + "</script>";
  return html + "</body></html>\n";
}

// Emits the items whose parent_id equals parent, in catalogue order. A chapter or section recurses
// with its own id, so the nesting follows parent_id with 0 as the top level. Each level scans all
// the items again.
std::string CSchoolPages::ItemsHtml(const Course& course, int parent) {
  std::string html;
  for (const CourseItem& item : course.items) {
    if (item.parent_id != parent) continue;
    if (item.kind == ItemKind::Lesson) {
      html += "<li class=\"lesson\">" + Link(PlayLink(course, item), "▶ " + HtmlEscape(item.title), "play") +
              "<span class=\"kind\">" + KindLabel(item) + "</span></li>";
      continue;
    }
    html += std::string("<li class=\"") + (item.kind == ItemKind::Chapter ? "chapter" : "section") + "\"><span>" +
            HtmlEscape(item.title) + "</span><ul class=\"items\">" + ItemsHtml(course, item.id) + "</ul></li>";
  }
  return html;
}

// Both links carry the same query: the page address and the course title, each passed through
// UrlComponent.
std::string CSchoolPages::ShareLinks(const Course& course, const std::string& page) {
  std::string query = "url=" + UrlComponent(page) + "&title=" + UrlComponent(course.title);
  return Link("http://microblog.share.invalid/share/share.php?" + query, "分享到微博客 Share on the microblog",
              "share") +
         Link("http://messenger.share.invalid/widget/shareqq/index.html?" + query, "分享给好友 Share with a friend",
              "share");
}

// Writes one section per catalogue course, anchored as "course-<id>" so that share links can point
// at it. A class course lists its children. Any other course gets a download link, share links
// when asked for, and its item tree.
std::string CSchoolPages::CourseListHtml(bool with_share_links) const {
  std::string html;
  for (const Course& course : CCatalogue::Courses()) {
    std::string anchor = "course-" + std::to_string(course.id);
    html += "<section class=\"course\" id=\"" + anchor + "\"><h2>" + HtmlEscape(course.title) +
            "</h2><p class=\"teacher\">" + HtmlEscape(course.teacher) + "</p><p class=\"actions\">";
    if (course.kind == CourseKind::Class) {
      // A class course plays its first child course; each child is reached through "subId".
      html += Link("/viewer.do?courseId=" + std::to_string(course.id) + "&currentPlaying=0",
                   "▶ 开始学习 Start learning", "play");
      html += "</p><ul class=\"items\">";
      // Each child's link keeps the class course's id and names the child by subId. A snapshot
      // child also needs snapshotInfoId, and a child not found in the catalogue is left out.
      for (const Course::Child& child : course.children) {
        const Course* target = CCatalogue::FindCourse(child.kind, child.id);
        if (!target) continue;
        std::string href = "/viewer.do?courseId=" + std::to_string(course.id) + "&subId=" + std::to_string(child.id);
        if (child.kind == CourseKind::Snapshot) href += "&snapshotInfoId=" + std::to_string(child.id);
        html += "<li class=\"lesson\">" + Link(href + "&currentPlaying=0", "▶ " + HtmlEscape(target->title), "play") +
                "<span class=\"kind\">子课程 Child course</span></li>";
      }
      html += "</ul></section>";
      continue;
    }
    html += Link(DownloadLink(course), "⬇ 下载课程 Download the course", "download");
    // The share address is the catalogue page on the web host, such as WebRoot() +
    // "kecheng#course-7".
    if (with_share_links) html += ShareLinks(course, state_.WebRoot() + "kecheng#" + anchor);
    html += "</p><ul class=\"items\">" + ItemsHtml(course, 0) + "</ul></section>";
  }
  return html;
}

void CSchoolPages::Home(const httplib::Request& req, httplib::Response& res) const {
  auto session = CurrentSession(req);
  std::string body =
      "<h1>欢迎来到演示网校 Welcome to the demo school</h1>"
      "<p>这里的课程在 OrinPlayer 客户端中播放和下载。The courses here play and download in the OrinPlayer "
      "client.</p><p>" +
      Link("/kecheng", "浏览全部课程 Browse all courses") + " · " +
      Link(session ? "/account/myCourseRedirect/toCourse" : "/orinplayer/toLogin",
           session ? "进入我的课程 Go to my courses" : "登录 Sign in") +
      "</p>";
  // The sign-in check runs only for a signed-in visitor, and here it polls every 60 seconds.
  Page(res, Layout("首页 Home", session, body, session ? CourseCentreScript(60) : ""));
}

void CSchoolPages::Catalogue(const httplib::Request& req, httplib::Response& res) const {
  auto session = CurrentSession(req);
  std::string body = "<h1>课程中心 Course catalogue</h1>" + CourseListHtml(true);
  Page(res, Layout("课程 Courses", session, body, session ? CourseCentreScript(60) : ""));
}

void CSchoolPages::SignInPage(const httplib::Request& req, httplib::Response& res) const {
  std::string accounts = "<table class=\"accounts\"><tr><th>用户名 User name</th><th>密码 Password</th><th></th></tr>";
  // Every account is shown with its password. Free learners are labelled as such; other users are
  // labelled with their organisation's name.
  for (const DemoUser& user : CAccounts::Users()) {
    accounts += "<tr><td>" + HtmlEscape(user.username) + "</td><td><code>" + HtmlEscape(user.password) +
                "</code></td><td class=\"hint\">" +
                (user.free_mode ? std::string("免费学员 free learner") : HtmlEscape(user.org_name)) + "</td></tr>";
  }
  accounts += "</table>";
  std::string body =
      "<h1>登录 Sign in</h1>"
      "<form id=\"signin\" autocomplete=\"on\">"
      "<label>用户名 User name<br><input id=\"username\" name=\"username\" autocomplete=\"username\"></label>"
      "<label>密码 Password<br><input id=\"password\" name=\"password\" type=\"password\" "
      "autocomplete=\"current-password\"></label>"
      "<label><input id=\"remember\" type=\"checkbox\"> 下次自动登录 Remember me</label>"
      "<button type=\"submit\" id=\"submit\">登录 Sign in</button><p id=\"message\" role=\"alert\"></p></form>"
      "<h2>演示账号 Demo accounts</h2>" +
      accounts;
  Page(res, Layout("登录 Sign in", CurrentSession(req), body, kSignInScript));
}

// "/account/myCourseRedirect/toCourse": the user's course centre. "QLUSS=<ticket>" signs the
// browser in on this host (the organisation's own domain is another host name of this server);
// an organisation's user who arrives on the main host is sent to the organisation's domain.
void CSchoolPages::CourseCentre(const httplib::Request& req, httplib::Response& res) const {
  CRawQuery query(req.target);
  auto session = CurrentSession(req);
  // A ticket in the query replaces any cookie session. When SessionFromTicket gives no session,
  // the visitor counts as signed out even if a cookie would have worked.
  if (query.Has("QLUSS")) {
    session = state_.accounts.SessionFromTicket(query.Bytes("QLUSS"));
    if (session) {
      // Both cookies are set on this host, so later requests here carry the session without the
      // ticket.
      res.set_header("Set-Cookie", "JSESSIONID=" + session->id + "; Path=/; HttpOnly");
      res.set_header("Set-Cookie", "ZODEVA=" + session->ticket + "; Path=/");
    }
  }
  if (!session) {
    res.set_redirect("/orinplayer/toLogin");
    return;
  }
  const DemoUser* user = CAccounts::FindUser(session->username);
  // The organisation's domain is recognised only by the exact Host "localhost:<http_port>". Any
  // other Host, such as another name or one without a port, counts as the main host.
  bool on_org_domain = req.get_header_value("Host") == "localhost:" + std::to_string(state_.http_port);
  // A free learner or an unknown user stays on this host. An organisation's user is redirected
  // with the ticket in QLUSS, and on arrival is signed in by the branch above.
  if (user && !user->free_mode && !on_org_domain) {
    res.set_redirect(state_.OrgRoot() + "account/myCourseRedirect/toCourse?QLUSS=" + session->ticket);
    return;
  }
  // The default is 15 seconds. A value outside 1 to 3600, such as "poll=0", also falls back to 15,
  // and so does a value that is not a number.
  long long poll = query.Integer("poll").value_or(15);
  if (poll < 1 || poll > 3600) poll = 15;
  std::string school = user && !user->free_mode ? HtmlEscape(user->org_name) + " · " : "";
  std::string body =
      "<h1 id=\"course-centre\">" + school + "我的课程 My courses</h1><p class=\"hint\">" +
      HtmlEscape(user ? user->screen_name : session->username) +
      "，欢迎回来。Welcome back. <span id=\"session-state\" data-checks=\"0\">在线 Signed in</span></p>" +
      CourseListHtml(true);
  Page(res, Layout("我的课程 My courses", session, body, CourseCentreScript(poll)));
}

void CSchoolPages::SiteHome(const httplib::Request& req, httplib::Response& res) const {
  auto session = CurrentSession(req);
  std::string body =
      "<h1 id=\"site-home\">演示网校网站 The demo school's web site</h1>"
      "<p>在这里浏览课程、查看学习记录。Browse the courses and see your learning record here.</p><p>" +
      Link("/kecheng", "浏览全部课程 Browse all courses") + " · " +
      Link("/login.do", "我的学习记录 My learning record") + "</p>";
  Page(res, Layout("首页 Home", session, body, "", true));
}

void CSchoolPages::SiteCourses(const httplib::Request& req, httplib::Response& res) const {
  // The site's course list leaves out the share links.
  std::string body = "<h1 id=\"site-courses\">全部课程 All courses</h1>" + CourseListHtml(false);
  Page(res, Layout("课程 Courses", CurrentSession(req), body, "", true));
}

// "/login.do" on the web site: the signed-in learner's record, from what the demo received — the
// course files it granted a play for and the learning progress reported for them.
void CSchoolPages::LearningRecord(const httplib::Request& req, httplib::Response& res) const {
  auto session = CurrentSession(req);
  std::string body = "<h1 id=\"learning-record\">学习记录 Learning record</h1>";
  // A signed-out visitor gets a link to the sign-in page on the web host, by its full address.
  if (!session) {
    body += "<p id=\"record-signed-out\">登录后查看您的学习记录。Sign in to see your learning record.</p><p>" +
            Link(state_.WebRoot() + "orinplayer/toLogin", "登录 Sign in") + "</p>";
  } else {
    body += LearningRecordHtml(session->username);
  }
  Page(res, Layout("学习记录 Learning record", session, body, "", true));
}

// Merges two sources for each file id: the grants issued to the user and the user's accepted
// progress entries. A file can appear with reports but no grant, or with a grant but no reports.
std::string CSchoolPages::LearningRecordHtml(const std::string& username) const {
  struct FileRecord {
    int opened = 0;         // plays granted
    int reports = 0;        // progress reports received
    long long seconds = 0;  // video seconds reported
    int page = 0;           // furthest document page reported
  };
  // files is a std::map, so the rows come out in ascending file id.
  std::map<int, FileRecord> files;  // by file id
  for (const PlayGrant& grant : state_.grants.OfUser(username)) ++files[grant.file_id].opened;
  for (const Json::Value& entry : state_.progress.All()) {
    // Rejected entries and other users' entries are skipped. All() holds only what the store still
    // keeps in memory.
    if (!entry["accepted"].asBool() || entry["username"].asString() != username) continue;
    for (const Json::Value& report : entry["reports"]) {
      FileRecord& file = files[report["id"].asInt()];
      ++file.reports;
      // For a document, studyTime is a page number and the furthest page is kept; for video the
      // seconds add up. Reports of 30 and 45 give 75 s, while pages 3 then 7 give page 7.
      if (report["isPdf"].asBool()) {
        file.page = std::max(file.page, report["studyTime"].asInt());
      } else {
        file.seconds += report["studyTime"].asInt();
      }
    }
  }
  const DemoUser* user = CAccounts::FindUser(username);
  std::string html = "<p class=\"hint\">" + HtmlEscape(user ? user->screen_name : username) + "</p>";
  if (files.empty()) {
    return html +
           "<p id=\"record-empty\">还没有学习记录：在客户端中播放课件后，这里会显示课程和学习进度。"
           "No learning yet: once you play course files in the client, their courses and progress show "
           "here.</p>";
  }
  html +=
      "<table class=\"accounts\" id=\"record\"><tr><th>课程 Course</th><th>课件 Course file</th>"
      "<th>打开 Opened</th><th>学习进度 Progress</th></tr>";
  for (const auto& [file_id, file] : files) {
    // A file id missing from the catalogue shows "—" as its course and "#<id>" as its title.
    LessonRef lesson = CCatalogue::FindLesson(file_id);
    std::string course = lesson.course ? HtmlEscape(lesson.course->title) : "—";
    std::string title = lesson.item ? HtmlEscape(lesson.item->title) : "#" + std::to_string(file_id);
    std::string progress = "—";
    // A page above 0 takes precedence over seconds. "—" means the file has grants but no reports.
    if (file.page > 0) {
      progress = "第 " + std::to_string(file.page) + " 页 page " + std::to_string(file.page);
    } else if (file.reports > 0) {
      progress = std::to_string(file.seconds) + " 秒 s";
    }
    html += "<tr class=\"record-file\" data-file=\"" + std::to_string(file_id) + "\"><td>" + course + "</td><td>" +
            title + "</td><td>" + std::to_string(file.opened) + "</td><td>" + progress + "</td></tr>";
  }
  return html + "</table>";
}

void CSchoolPages::ClientLinkPage(const httplib::Request& req, httplib::Response& res, const std::string& what,
                                  bool site) const {
  // The request target is shown escaped, so the whole link the visitor followed, query included,
  // can be read on the page.
  std::string body = "<h1>" + HtmlEscape(what) +
                     "</h1><p>此链接在 OrinPlayer 客户端中打开。This link opens in the OrinPlayer client.</p>"
                     "<p class=\"hint\">" +
                     HtmlEscape(req.target) + "</p><p>" + Link("/kecheng", "返回课程 Back to the courses") + "</p>";
  Page(res, Layout(what, CurrentSession(req), body, "", site));
}

}  // namespace orin::demo
