/*
 * Answers the "/_demo/" test routes. Each handler reads its switches from the raw query, changes
 * the shared SchoolState (accounts, request and progress logs, fault table, version server, data
 * centres, JSON and permission flags) and replies with JSON. Register binds every query-reading
 * handler through one adapter that builds a CRawQuery from the request target. Reset is bound on
 * its own since it reads nothing. Handlers apply their parameters one after another and stop at
 * the first bad one, so switches already applied in that call stay in force.
 */
#include "test_switches.h"

#include "demo_text.h"
#include "version_datagram.h"

namespace orin::demo {
namespace {

// Maps an account state to the same word "/_demo/user" accepts; any state not listed here reads as
// "normal".
const char* StateName(AccountState state) {
  switch (state) {
    case AccountState::PushedOut: return "out";
    case AccountState::Overdue: return "overdue";
    default: return "normal";
  }
}

}  // namespace

// Every reply, success or failure, is serialised with ToJson and sent with the UTF-8 JSON content
// type.
void CTestSwitches::Reply(httplib::Response& res, const Json::Value& value, int status) {
  res.status = status;
  res.set_content(ToJson(value), "application/json;charset=UTF-8");
}

// Failures always use status 400 with {"success": false, "message": …}; successes keep the default
// 200.
void CTestSwitches::Fail(httplib::Response& res, const std::string& message) {
  Json::Value reply(Json::objectValue);
  reply["success"] = false;
  reply["message"] = message;
  Reply(res, reply, 400);
}

void CTestSwitches::Register(const AddRoute& add) {
  using httplib::Request;
  using httplib::Response;
  // The inner lambda copies `this` and the member pointer, so it outlives this helper and
  // Register; the body shape is ignored by every "/_demo/" handler.
  auto route = [&](const std::string& path, void (CTestSwitches::*handler)(const CRawQuery&, Response&)) {
    add(path, [this, handler](const Request& req, Response& res, const BodyShape&) {
      (this->*handler)(CRawQuery(req.target), res);
    });
  };
  route("/_demo/users", &CTestSwitches::Users);
  route("/_demo/user", &CTestSwitches::User);
  route("/_demo/requests", &CTestSwitches::Requests);
  route("/_demo/progress", &CTestSwitches::Progress);
  route("/_demo/fault", &CTestSwitches::AddFault);
  route("/_demo/faults", &CTestSwitches::Faults);
  route("/_demo/version", &CTestSwitches::Version);
  route("/_demo/dc", &CTestSwitches::Centres);
  route("/_demo/json", &CTestSwitches::JsonStyle);
  route("/_demo/permission", &CTestSwitches::Permission);
  // Reset takes no query, so it does not go through the adapter.
  add("/_demo/reset", [this](const Request&, Response& res, const BodyShape&) { Reset(res); });
}

// "/_demo/users": every demo user with "username" and "password".
void CTestSwitches::Users(const CRawQuery&, httplib::Response& res) {
  Json::Value list(Json::arrayValue);
  for (const DemoUser& user : CAccounts::Users()) {
    Json::Value item(Json::objectValue);
    item["username"] = user.username;
    item["password"] = user.password;
    item["screenName"] = user.screen_name;
    item["id"] = user.id;
    item["freeMode"] = user.free_mode;
    item["orgName"] = user.org_name;
    item["orgId"] = user.org_id;
    // Read from the live accounts table, so it shows what "/_demo/user" last set, not a stored
    // default.
    item["state"] = StateName(state_.accounts.State(user.username));
    list.append(item);
  }
  Reply(res, list);
}

// "/_demo/user?username=…&state=normal|out|overdue": marks a user as pushed out or overdue.
void CTestSwitches::User(const CRawQuery& query, httplib::Response& res) {
  // An unknown username fails with 400 before "state" is looked at.
  const DemoUser* user = CAccounts::FindUser(query.TextReadings("username"));
  if (!user) return Fail(res, "no such user");
  std::string state = query.Text("state");
  if (state == "normal") {
    state_.accounts.SetState(user->username, AccountState::Normal);
  } else if (state == "out") {
    state_.accounts.SetState(user->username, AccountState::PushedOut);
  } else if (state == "overdue") {
    state_.accounts.SetState(user->username, AccountState::Overdue);
  } else {
    // Any other value fails, and because SetState runs only in the matched branches, the user's
    // state is left as it was.
    return Fail(res, "\"state\" must be normal, out or overdue");
  }
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  reply["username"] = user->username;
  reply["state"] = state;
  Reply(res, reply);
}

// "/_demo/requests[?since=N][&clear=1]": the request log (without "/_demo/" requests).
void CTestSwitches::Requests(const CRawQuery& query, httplib::Response& res) {
  // With clear=1 the log is emptied and only success is returned, without entries.
  if (query.Text("clear") == "1") {
    state_.requests.Clear();
    Json::Value reply(Json::objectValue);
    reply["success"] = true;
    return Reply(res, reply);
  }
  // When "since" yields no integer, 0 is passed to Since.
  Reply(res, state_.requests.Since(query.Integer("since").value_or(0)));
}

// "/_demo/progress[?clear=1]": the learning-progress requests received.
void CTestSwitches::Progress(const CRawQuery& query, httplib::Response& res) {
  // Same pattern as Requests: clear=1 empties and answers success, otherwise the whole list is
  // returned.
  if (query.Text("clear") == "1") {
    state_.progress.Clear();
    Json::Value reply(Json::objectValue);
    reply["success"] = true;
    return Reply(res, reply);
  }
  Reply(res, state_.progress.All());
}

// "/_demo/fault?mode=…": adds a fault rule (see README.md).
void CTestSwitches::AddFault(const CRawQuery& query, httplib::Response& res) {
  std::string error;
  // FromQuery returns nothing and fills `error` for a query it rejects; that text goes back as the
  // 400 message.
  auto fault = CFaultTable::FromQuery(query, &error);
  if (!fault) return Fail(res, error);
  long long id = 0;
  // Add refuses when the table is full; the id it assigns is returned as a 64-bit JSON integer.
  if (!state_.faults.Add(*fault, &id)) return Fail(res, "too many fault rules; clear them first");
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  reply["id"] = static_cast<Json::Int64>(id);
  Reply(res, reply);
}

// "/_demo/faults[?clear=1]": the rules in force.
void CTestSwitches::Faults(const CRawQuery& query, httplib::Response& res) {
  // Unlike Requests and Progress, clearing still lists the rules, which is then an empty list.
  if (query.Text("clear") == "1") state_.faults.Clear();
  Reply(res, state_.faults.List());
}

// "/_demo/version[?latest=a.b.c.d[&url=…]][&installerSize=N][&reply=normal|header|short]
// [&checksum=on|off|wrong][&installerExit=N][&idcList=host][&cutOnce=N][&clear=1]": what the
// version server announces and how, and the installer it serves (see README.md).
void CTestSwitches::Version(const CRawQuery& query, httplib::Response& res) {
  CVersionServer& server = state_.version_server;
  // The reset comes first, so "?clear=1&latest=…" starts from start values and then announces in
  // one call.
  if (query.Text("clear") == "1") server.Reset();
  if (query.Has("latest")) {
    std::array<uint16_t, 4> latest{};
    std::string text = query.Text("latest");
    if (!CVersionDatagram::ParseVersion(text, &latest)) return Fail(res, "\"latest\" must look like 3.1.0.0");
    std::string url = query.Text("url");
    if (url.empty()) url = state_.WebRoot() + "client/OrinPlayer/OrinPlayer_Setup_" + text + ".exe";
    server.Announce(latest, url);
  }
  if (query.Has("installerSize")) {
    auto size = query.Integer("installerSize");
    // 256LL << 20 is 268435456, the same bound the message names.
    if (!size || *size < 1 || *size > (256LL << 20)) return Fail(res, "\"installerSize\" must be 1 to 268435456");
    server.SetInstallerSize(static_cast<size_t>(*size));
  }
  if (query.Has("reply")) {
    std::string shape = query.Text("reply");
    if (shape == "normal")
      server.SetOfferShape(OfferShape::Normal);
    else if (shape == "header")
      server.SetOfferShape(OfferShape::HeaderOnly);
    else if (shape == "short")
      server.SetOfferShape(OfferShape::Short);
    else
      return Fail(res, "\"reply\" must be normal, header or short");
  }
  if (query.Has("checksum")) {
    std::string mode = query.Text("checksum");
    if (mode == "on")
      server.SetChecksumMode(ChecksumMode::On);
    else if (mode == "off")
      server.SetChecksumMode(ChecksumMode::Off);
    else if (mode == "wrong")
      server.SetChecksumMode(ChecksumMode::Wrong);
    else
      return Fail(res, "\"checksum\" must be on, off or wrong");
  }
  if (query.Has("installerExit")) {
    auto code = query.Integer("installerExit");
    // 0 to 255 is the range a shell "exit" status can carry.
    if (!code || *code < 0 || *code > 255) return Fail(res, "\"installerExit\" must be 0 to 255");
    server.SetInstallerExitCode(static_cast<int>(*code));
  }
  if (query.Has("idcList")) {
    std::string host = query.Text("idcList");
    // Spaces, tabs, line breaks and double quotes are refused; an empty value is accepted and
    // reads back as 127.0.0.1.
    if (host.find_first_of(" \t\r\n\"") != std::string::npos) return Fail(res, "\"idcList\" must be a host name");
    server.SetLookUpHost(host);
  }
  if (query.Has("cutOnce")) {
    // The next installer download sends this many body bytes and breaks off (a fault rule).
    auto bytes = query.Integer("cutOnce");
    // Zero is allowed: the next download then breaks off before any body byte.
    if (!bytes || *bytes < 0) return Fail(res, "\"cutOnce\" must be a byte count");
    Fault fault;
    fault.mode = FaultMode::Cut;
    fault.cut_bytes = *bytes;
    fault.match = "/client/OrinPlayer/";
    fault.server = "main";
    // A one-shot rule on the main server matching the installer folder; its id is not returned,
    // but it shows in "/_demo/faults".
    fault.remaining = 1;
    long long id = 0;
    if (!state_.faults.Add(fault, &id)) return Fail(res, "too many fault rules; clear them first");
  }
  // Replies with the version server's full settings, including the installer's recorded runs.
  Reply(res, server.Settings());
}

// Each centre's port, rate and up flag are separate atomic loads, so a change made meanwhile by
// another thread can show a mix of old and new values.
Json::Value CTestSwitches::CentreList() const {
  Json::Value list(Json::arrayValue);
  for (const auto& centre : state_.centres) {
    Json::Value item(Json::objectValue);
    item["idc"] = centre->code;
    item["idcFullname"] = centre->name;
    item["port"] = centre->port.load();
    item["rate"] = static_cast<Json::Int64>(centre->rate.load());
    item["up"] = centre->up.load();
    list.append(item);
  }
  return list;
}

// "/_demo/dc[?idc=…[&rate=N][&state=up|down]]": the data centres; a centre's byte rate, and
// stopping its server (connections are then refused) or starting it again.
void CTestSwitches::Centres(const CRawQuery& query, httplib::Response& res) {
  // Without "idc" nothing changes and the list is only read.
  if (query.Has("idc")) {
    DataCentre* centre = state_.Centre(query.Text("idc"));
    if (!centre) return Fail(res, "no such data centre");
    if (query.Has("rate")) {
      auto rate = query.Integer("rate");
      // A negative rate fails, but any rate set earlier in this call stays.
      if (!rate || *rate < 0) return Fail(res, "\"rate\" must be bytes per second (0: unlimited)");
      centre->rate = *rate;
    }
    if (query.Has("state")) {
      std::string state = query.Text("state");
      if (state != "up" && state != "down") return Fail(res, "\"state\" must be up or down");
      std::string error;
      // The switch callback comes from the constructor; if it fails, the rate set just above is
      // kept and the error goes back as 400.
      if (!centre_switch_(*centre, state == "up", &error)) return Fail(res, error);
    }
  }
  Reply(res, CentreList());
}

// "/_demo/json?unicodeEscapes=on|off": JSON replies with "\uXXXX" escapes instead of UTF-8.
void CTestSwitches::JsonStyle(const CRawQuery& query, httplib::Response& res) {
  std::string value = query.Text("unicodeEscapes");
  // Any other value, or none, leaves the flag as it is and only reports it.
  if (value == "on" || value == "off") state_.escape_unicode = value == "on";
  Json::Value reply(Json::objectValue);
  reply["unicodeEscapes"] = state_.escape_unicode.load();
  Reply(res, reply);
}

// "/_demo/permission?uuid=on|off": play-permission replies with or without their "uuid".
void CTestSwitches::Permission(const CRawQuery& query, httplib::Response& res) {
  std::string value = query.Text("uuid");
  // As with JsonStyle, only "on" or "off" change the flag; the reply always shows the current
  // value.
  if (value == "on" || value == "off") state_.permission_uuid = value == "on";
  Json::Value reply(Json::objectValue);
  reply["uuid"] = state_.permission_uuid.load();
  Reply(res, reply);
}

// "/_demo/reset": every switch back to its start value; logs and received reports emptied.
void CTestSwitches::Reset(httplib::Response& res) {
  // Start values: no fault rules, empty logs, normal accounts, a version server announcing
  // nothing, escapes off, uuid on.
  state_.faults.Clear();
  state_.requests.Clear();
  state_.progress.Clear();
  state_.accounts.ResetStates();
  state_.version_server.Reset();
  state_.escape_unicode = false;
  state_.permission_uuid = true;
  for (auto& centre : state_.centres) {
    centre->rate = centre->default_rate;
    std::string error;
    // Only stopped centres are restarted; on the first one that fails, the reply is 400 and later
    // centres keep their rate and state.
    if (!centre->up && !centre_switch_(*centre, true, &error)) return Fail(res, error);
  }
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  Reply(res, reply);
}

}  // namespace orin::demo
