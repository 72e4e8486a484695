/*
 * The JSON service the demo school's client talks to: sign-in, sign-out and the sign-in check,
 * course detail, play permission, lesson XML, media links, learning-progress reports, the
 * data-centre list, the version server's address, the school domain, and the version text,
 * checksum and installer downloads. Register binds each path pattern to a handler, and
 * "/course.do" and "/player.do" then choose by the "action" query value. Handlers read and write
 * the shared SchoolState: accounts, play grants, the progress store, data centres, the version
 * server and the switches for unicode escaping, permission uuids and shutdown. Each JSON reply
 * goes through SendJson, and refusals go through Refuse as {"success":false,"message":…}. Uuids
 * that NewUuid issues are recorded as play grants so that later progress reports can be checked
 * against them.
 */
#include "service_api.h"

#include <ctime>

#include "accounts.h"
#include "demo_text.h"

namespace orin::demo {
namespace {

// Content type of every JSON reply sent by SendJson.
constexpr const char kJsonType[] = "application/json;charset=UTF-8";
// 14 × 24 × 3600 = 1,209,600 seconds, the Max-Age of both sign-in cookies when the learner asked
// to be remembered.
constexpr int kRememberSeconds = 14 * 24 * 3600;

// An empty value with Max-Age=0 makes the browser drop the cookie; the path "/" matches the one
// set at sign-in, so this replaces that cookie.
std::string SignedOutCookie(const char* name) { return std::string(name) + "=; Path=/; Max-Age=0"; }

// Course id that a lesson's requests name: the snapshot id for a snapshot course.
bool CourseMatches(const Course& course, long long course_id, const std::string& type) {
  // An empty type accepts either kind; "sc" requires a snapshot course and any other non-empty
  // type a non-snapshot one. Example: type "sc" on a non-snapshot course gives (true) != (false),
  // so it is refused even when the ids are equal.
  bool snapshot = course.kind == CourseKind::Snapshot;
  if (!type.empty() && (type == "sc") != snapshot) return false;
  return course.id == course_id;
}

}  // namespace

// The uuid counter starts at the current time in seconds × 1,000,000, so a start at t seconds
// issues t000000, t000001, and so on.
CServiceApi::CServiceApi(SchoolState& state) : state_(state), next_uuid_(std::time(nullptr) * 1000000LL) {}

void CServiceApi::Register(const AddRoute& add) {
  using httplib::Request;
  using httplib::Response;
  // Patterns are regular expressions, so each literal dot is escaped.
  add("/login\\.do", [this](const Request& req, Response& res, const BodyShape&) { SignIn(req, res); });
  add("/logout\\.do", [this](const Request& req, Response& res, const BodyShape&) { SignOut(req, res); });
  add("/check\\.do", [this](const Request& req, Response& res, const BodyShape&) { Check(req, res); });
  add("/course\\.do",
      [this](const Request& req, Response& res, const BodyShape& shape) { CourseAction(req, res, shape); });
  add("/player\\.do", [this](const Request& req, Response& res, const BodyShape&) {
    CRawQuery query(req.target);
    // "/player.do" answers only getLink; any other action gets a 404 refusal.
    if (query.Bytes("action") != "getLink") return Refuse(res, "unknown action", 404);
    DownloadLinks(query, res);
  });
  add("/studyProgressForClient\\.do",
      [this](const Request& req, Response& res, const BodyShape&) { LearnProgress(req, res); });
  add("/idcParams\\.do",
      [this](const Request& req, Response& res, const BodyShape&) { DataCentres(CRawQuery(req.target), res); });
  add("/liveCourse\\.do", [this](const Request& req, Response& res, const BodyShape&) {
    VersionServerAddress(CRawQuery(req.target), res);
  });
  add("/openApi/getDomainByUser",
      [this](const Request& req, Response& res, const BodyShape&) { SchoolDomain(CRawQuery(req.target), res); });
  add("/client/OrinPlayer/OrinPlayerVr\\.txt", [this](const Request&, Response& res, const BodyShape&) {
    // When the version server's settings name no "latest", the reply is the build's version with
    // ".0" appended; a newline ends the text either way.
    std::string latest = state_.version_server.Settings()["latest"].asString();
    res.set_content((latest.empty() ? std::string(ORIN_DEMO_VERSION) + ".0" : latest) + "\n", "text/plain");
  });
  add("/client/OrinPlayer/([A-Za-z0-9._-]+\\.exe)\\.sha256",
      [this](const Request& req, Response& res, const BodyShape&) {
        // matches[1] is the installer's file name without ".sha256". An empty checksum text counts
        // as none offered and gets a 404.
        std::string text = state_.version_server.ChecksumText(req.matches[1]);
        if (text.empty()) return Refuse(res, "no checksum offered", 404);
        res.set_content(text, "text/plain");
      });
  add("/client/OrinPlayer/([A-Za-z0-9._-]+\\.exe)",
      [this](const Request& req, Response& res, const BodyShape& shape) { Installer(req, res, shape); });
}

void CServiceApi::SendJson(httplib::Response& res, const Json::Value& value, int status) const {
  res.status = status;
  // escape_unicode is read on each reply, so flipping the switch affects the next reply.
  res.set_content(ToJson(value, state_.escape_unicode), kJsonType);
}

void CServiceApi::Refuse(httplib::Response& res, const std::string& message, int status) const {
  Json::Value reply(Json::objectValue);
  reply["success"] = false;
  reply["message"] = message;
  SendJson(res, reply, status);
}

// "/login.do?j_username=…&j_password=…&_acegi_security_remember_me=on|off". The reply is one flat
// object, as the client reads it from the first "{" to the first "}".
void CServiceApi::SignIn(const httplib::Request& req, httplib::Response& res) {
  // The accounts store reads the user name, password and remember flag from the raw query.
  CAccounts::SignInResult result = state_.accounts.SignIn(CRawQuery(req.target));
  Json::Value reply(Json::objectValue);
  if (!result.user) {
    // A refused sign-in still sets a session cookie, so the client reads the refusal.
    res.set_header("Set-Cookie", "JSESSIONID=" + RandomHex(16) + "; Path=/; HttpOnly");
    reply["success"] = false;
    reply["message"] = result.message;
    return SendJson(res, reply);
  }
  // Without "remember" both cookies have no Max-Age and last only for the browser session.
  std::string lifetime = result.session.remember ? "; Max-Age=" + std::to_string(kRememberSeconds) : "";
  // set_header adds a header line, so both cookies are sent: the HttpOnly session id and the
  // ticket, which is not HttpOnly.
  res.set_header("Set-Cookie", "JSESSIONID=" + result.session.id + "; Path=/; HttpOnly" + lifetime);
  res.set_header("Set-Cookie", "ZODEVA=" + result.session.ticket + "; Path=/" + lifetime);
  reply["success"] = true;
  reply["screenName"] = result.user->screen_name;
  reply["username"] = result.user->username;
  reply["id"] = result.user->id;
  SendJson(res, reply);
}

// "/logout.do": ends the session. With "ref" (a page to return to) it answers with a redirect
// there instead of the JSON reply. The JSON reply says "isOverdue": the sign-in it ended is no
// longer valid, which is how a client that reads the reply learns of a sign-out on the page.
void CServiceApi::SignOut(const httplib::Request& req, httplib::Response& res) {
  auto session = state_.accounts.SessionFromCookies(req.get_header_value("Cookie"));
  // With no session cookie the account counts as Normal, so "isOut" comes out false.
  AccountState account_state = AccountState::Normal;
  if (session) {
    // The state is read before the session ends, so the reply reports it as it stood at sign-out.
    account_state = state_.accounts.State(session->username);
    state_.accounts.EndSession(session->id);
  }
  // Both cookies are cleared whether or not a session was found.
  res.set_header("Set-Cookie", SignedOutCookie("JSESSIONID"));
  res.set_header("Set-Cookie", SignedOutCookie("ZODEVA"));
  CRawQuery query(req.target);
  if (query.Has("ref")) {
    std::string ref = query.Bytes("ref");
    // A ref is followed only if it is a path with a single leading "/" ("//host" would name
    // another host), or if it starts with WebRoot or OrgRoot. Example: "/kecheng" is followed,
    // while "//example/x" sends the browser to the sign-in entry page.
    bool own = (ref.size() > 1 && ref[0] == '/' && ref[1] != '/') || ref.rfind(state_.WebRoot(), 0) == 0 ||
               ref.rfind(state_.OrgRoot(), 0) == 0;
    res.set_redirect(own ? ref : "/orinplayer/toLogin");
    return;
  }
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  reply["isOut"] = account_state == AccountState::PushedOut;
  // Set on every sign-out, because the session it read is gone by now.
  reply["isOverdue"] = true;
  SendJson(res, reply);
}

// "/check.do?action=checkIfOut": "isOut" when the user was pushed out (signed in elsewhere),
// "isOverdue" when the session is no longer valid (or was marked so by a switch).
void CServiceApi::Check(const httplib::Request& req, httplib::Response& res) {
  CRawQuery query(req.target);
  if (query.Bytes("action") != "checkIfOut") return Refuse(res, "unknown action", 404);
  auto session = state_.accounts.SessionFromCookies(req.get_header_value("Cookie"));
  // A request without a valid session reads as Overdue, so a client with no cookie gets isOverdue
  // true.
  AccountState account_state = session ? state_.accounts.State(session->username) : AccountState::Overdue;
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  reply["isOut"] = account_state == AccountState::PushedOut;
  reply["isOverdue"] = account_state == AccountState::Overdue;
  SendJson(res, reply);
}

// Only the lesson XML reply uses the body shape; the other actions answer with JSON.
void CServiceApi::CourseAction(const httplib::Request& req, httplib::Response& res, const BodyShape& shape) {
  CRawQuery query(req.target);
  std::string action = query.Bytes("action");
  if (action == "getCourseDetail") return CourseDetail(query, res);
  if (action == "statistic") return PlayPermission(query, res);
  if (action == "getLessonXml") return LessonXml(query, res, shape);
  Refuse(res, "unknown action", 404);
}

void CServiceApi::CourseDetail(const CRawQuery& query, httplib::Response& res) {
  // A missing courseId or snapshotId reads as 0 and the catalogue chooses the course from the
  // pair.
  const Course* course =
      CCatalogue::CourseForDetail(query.Integer("courseId").value_or(0), query.Integer("snapshotId").value_or(0));
  if (!course) {
    Json::Value reply(Json::objectValue);
    reply["success"] = false;
    reply["status"] = "notFound";
    reply["message"] = "课程不存在 (no such course)";
    // A missing course still gets HTTP status 200; the refusal is in "success" and "status".
    return SendJson(res, reply);
  }
  SendJson(res, CCatalogue::DetailReply(*course));
}

// The checks run in order and the first failure is returned; an empty string means the course file
// may be played. Only lesson types 1 to 4 pass.
std::string CServiceApi::LessonRefusal(const LessonRef& lesson) {
  if (!lesson.item) return "课件不存在 (no such course file)";
  if (!lesson.item->has_auth) return "没有播放权限 (no permission for this course file)";
  if (lesson.item->convert_status != "done") return "课件尚未转换完成 (the course file is not converted yet)";
  if (lesson.item->lesson_type < 1 || lesson.item->lesson_type > 4) {
    return "不支持的课件类型 (this kind of course file cannot be played)";
  }
  return "";
}

// "/course.do?action=statistic&id=…&courseId=…&client=true&type=…&username=…&clientkey=…
// &upkmdfive=…": the play permission. upkmdfive must be Md5Hex(GBK user name + the password text
// as it appeared in the sign-in address + Md5Hex(clientkey)).
void CServiceApi::PlayPermission(const CRawQuery& query, httplib::Response& res) {
  const DemoUser* user = CAccounts::FindUser(query.TextReadings("username"));
  if (!user) return Refuse(res, "用户不存在 (no such user)");
  // The digest is checked before the lesson, so a bad digest is refused whatever file id is asked
  // for.
  if (!state_.accounts.DigestMatches(*user, query.Bytes("clientkey"), query.Bytes("upkmdfive"))) {
    return Refuse(res, "校验失败，请重新登录 (upkmdfive does not match a sign-in of this user)");
  }
  LessonRef lesson = CCatalogue::FindLesson(static_cast<int>(query.Integer("id").value_or(0)));
  std::string refusal = LessonRefusal(lesson);
  // The course check runs only when the lesson checks passed; a missing courseId reads as -1.
  if (refusal.empty() && !CourseMatches(*lesson.course, query.Integer("courseId").value_or(-1), query.Bytes("type"))) {
    refusal = "课件不属于该课程 (the course file does not belong to that course)";
  }
  if (!refusal.empty()) return Refuse(res, refusal);
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  // The permission_uuid switch decides whether a grant is issued and recorded at all.
  if (state_.permission_uuid) {
    reply["uuid"] = NewUuid(user->username, lesson.course->id, lesson.item->id);  // a string of digits
  }
  reply["showPlayLogo"] = lesson.course->play_logo;
  if (lesson.course->play_logo) {
    reply["playLogoPath"] = state_.WebRoot() + "media/logo.png";
    reply["playLogoLocation"] = 2;
  }
  SendJson(res, reply);
}

// The lock covers only the counter step; the grant is recorded after the lock is released.
std::string CServiceApi::NewUuid(const std::string& username, int course_id, int file_id) {
  std::string uuid;
  {
    std::lock_guard<std::mutex> guard(uuid_lock_);
    // Post-increment: each call gets the next value as decimal text.
    uuid = std::to_string(next_uuid_++);
  }
  state_.grants.Add(PlayGrant{uuid, username, course_id, file_id});
  return uuid;
}

// "/course.do?action=getLessonXml&courseId=…&id=…": the page cues of a three-screen lesson.
void CServiceApi::LessonXml(const CRawQuery& query, httplib::Response& res, const BodyShape& shape) {
  LessonRef lesson = CCatalogue::FindLesson(static_cast<int>(query.Integer("id").value_or(0)));
  // A course file with no second document (slave_document 0) has no lesson XML. The course is
  // matched with an empty type, so snapshot and ordinary ids are both accepted.
  if (!lesson.item || lesson.item->slave_document == 0 ||
      !CourseMatches(*lesson.course, query.Integer("courseId").value_or(-1), "")) {
    res.status = 404;
    res.set_content("no lesson XML for that course file\n", "text/plain");
    return;
  }
  auto body = CBody::FromFile(state_.media_folder + "xml/lesson-" + std::to_string(lesson.item->id) + ".xml", 0);
  if (!body) {
    res.status = 500;
    res.set_content("lesson XML missing: run demo/school/make_media.sh\n", "text/plain");
    return;
  }
  // The stopping flag lets a long reply end early at shutdown.
  CBody::Install(res, body, "text/xml;charset=utf-8", shape, state_.stopping);
}

// "/player.do?action=getLink&id=…&username=…&type=…&idc=…[&isThreeWin=true]": the media addresses
// on the named data centre (the default one when the code is empty or unknown).
void CServiceApi::DownloadLinks(const CRawQuery& query, httplib::Response& res) {
  if (!CAccounts::FindUser(query.TextReadings("username"))) return Refuse(res, "用户不存在 (no such user)");
  LessonRef lesson = CCatalogue::FindLesson(static_cast<int>(query.Integer("id").value_or(0)));
  std::string refusal = LessonRefusal(lesson);
  if (!refusal.empty()) return Refuse(res, refusal);
  // An empty or unknown "idc" finds no centre, so the one with the highest default_rate serves the
  // reply.
  const DataCentre* centre = state_.Centre(query.Text("idc"));
  if (!centre) centre = state_.DefaultCentre();
  std::string root = SchoolState::CentreRoot(*centre);
  const CourseItem& item = *lesson.item;
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  reply["idc"] = centre->code;
  // Files of lesson type 2 get no "path" even when they have a video.
  if (!item.video.empty() && item.lesson_type != 2) {
    // The service names the course in a query after the file; the client cuts it off.
    reply["path"] = root + CCatalogue::VideoPath(item) + "?courseId=" + std::to_string(lesson.course->id) +
                    "&fileId=" + std::to_string(item.id);
  }
  Json::Value pages(Json::arrayValue);
  // Pages of the main document come first, then those of the second document, each joined to the
  // chosen centre's root; "swfPath" is left out when there are none.
  for (const std::string& page : CCatalogue::DocumentPaths(item.document, item.pages)) pages.append(root + page);
  for (const std::string& page : CCatalogue::DocumentPaths(item.slave_document, item.slave_pages)) {
    pages.append(root + page);
  }
  if (!pages.empty()) reply["swfPath"] = pages;
  SendJson(res, reply);
}

// "/studyProgressForClient.do?username=…&result=[{"id":…,"type":"…","uuid":…,"studyTime":…,
// "isPdf":…}]": the query is raw JSON (the uuid a bare number). Every request is stored for
// inspection; a well-formed one from a known user is accepted.
void CServiceApi::LearnProgress(const httplib::Request& req, httplib::Response& res) {
  CRawQuery query(req.target);
  Json::Value entry(Json::objectValue);
  const DemoUser* user = CAccounts::FindUser(query.TextReadings("username"));
  entry["username"] = user ? user->username : EscapeNonAscii(query.Bytes("username"));
  entry["target"] = EscapeNonAscii(req.target);
  auto session = state_.accounts.SessionFromCookies(req.get_header_value("Cookie"));
  entry["sessionUser"] = session ? session->username : "";

  std::string message;
  Json::Value reports(Json::arrayValue);
  // "result" is taken as the raw rest of the query, because its JSON may contain "&". After
  // percent-decoding, text that is not UTF-8 is read as GBK, and a failed conversion leaves an
  // empty string that then fails to parse.
  std::string text = PercentDecode(query.RawRest("result").value_or(""), false);
  if (!IsValidUtf8(text)) text = GbkToUtf8(text).value_or("");
  auto parsed = ParseJson(text);
  // Checks run in order: unknown user, then a non-array or empty result, then each report.
  if (!user) {
    message = "用户不存在 (no such user)";
  } else if (!parsed || !parsed->isArray() || parsed->empty()) {
    message = "result 不是 JSON 数组 (result is not a JSON array)";
  } else {
    // The first malformed report stops the loop; reports before it stay in the stored entry.
    for (const Json::Value& item : *parsed) {
      bool well_formed = item.isObject() && item["id"].isInt() && item["type"].isString() && item["uuid"].isUInt64() &&
                         item["studyTime"].isInt() && item["isPdf"].isBool();
      if (!well_formed) {
        message = "报告格式错误 (each report needs id, type, uuid as a number, studyTime and isPdf)";
        break;
      }
      Json::Value report = item;
      // The numeric uuid is turned back into the decimal text that NewUuid issued, so "uuidIssued"
      // can look it up among the grants.
      std::string uuid = std::to_string(item["uuid"].asUInt64());
      report["uuid"] = uuid;
      report["uuidIssued"] = state_.grants.Issued(uuid);
      reports.append(report);
    }
  }
  entry["reports"] = reports;
  entry["accepted"] = message.empty();
  entry["message"] = message;
  // The entry is stored whether or not the report is accepted, and before the reply is sent.
  state_.progress.Add(entry);
  if (!message.empty()) return Refuse(res, message);
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  SendJson(res, reply);
}

// "/idcParams.do?action=getAllIdcParams": every data centre with code, display name and base address.
void CServiceApi::DataCentres(const CRawQuery& query, httplib::Response& res) {
  if (query.Bytes("action") != "getAllIdcParams") return Refuse(res, "unknown action", 404);
  Json::Value list(Json::arrayValue);
  for (const auto& centre : state_.centres) {
    Json::Value entry(Json::objectValue);
    entry["idc"] = centre->code;
    entry["idcFullname"] = centre->name;
    // Each base address is built from the centre's port at the time of the request.
    entry["idcURL"] = SchoolState::CentreRoot(*centre);
    list.append(entry);
  }
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  reply["result"]["list"] = list;
  SendJson(res, reply);
}

// "/liveCourse.do?action=getLiveServerIdc": the version server's address; "port" is decimal text.
void CServiceApi::VersionServerAddress(const CRawQuery& query, httplib::Response& res) {
  if (query.Bytes("action") != "getLiveServerIdc") return Refuse(res, "unknown action", 404);
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  // The port goes out as decimal text, not as a JSON number.
  reply["port"] = std::to_string(state_.version_server.Port());
  reply["idcList"] = state_.version_server.LookUpHost();
  SendJson(res, reply);
}

// "/openApi/getDomainByUser?userName=…". Free-mode users also get organisation members, which
// the client must pass over in free mode.
void CServiceApi::SchoolDomain(const CRawQuery& query, httplib::Response& res) {
  const DemoUser* user = CAccounts::FindUser(query.TextReadings("userName"));
  if (!user) return Refuse(res, "用户不存在 (no such user)");
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  reply["isFreeMode"] = user->free_mode;
  // Free-mode users get the web host's address and organisation id 1; other users get the same
  // server under the "localhost" name together with their own organisation.
  if (user->free_mode) {
    reply["domain"] = state_.WebRoot();
    reply["orgCompanyName"] = "免费学员 Free learners";
    reply["orgId"] = 1;
  } else {
    reply["domain"] = state_.OrgRoot();
    reply["orgCompanyName"] = user->org_name;
    reply["orgId"] = user->org_id;
  }
  SendJson(res, reply);
}

// "/client/OrinPlayer/<name>.exe": the installer the version server announces, with ranges.
void CServiceApi::Installer(const httplib::Request&, httplib::Response& res, const BodyShape& shape) {
  // Ranges are advertised here, and the body shape passed to Install decides which part of the
  // installer bytes is sent.
  res.set_header("Accept-Ranges", "bytes");
  CBody::Install(res, CBody::FromText(state_.version_server.InstallerBytes()), "application/octet-stream", shape,
                 state_.stopping);
}

}  // namespace orin::demo
