#include "accounts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "demo_files.h"
#include "demo_text.h"

namespace orin::demo {
namespace {

constexpr size_t kMaxSessions = 1000;

std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

bool IsCookieAttribute(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name == "path" || name == "domain" || name == "expires" || name == "max-age" || name == "httponly" ||
         name == "secure" || name == "samesite";
}

std::string ToHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// A member read from a file written by an earlier run: "" (or false) when it is missing or of
// another type, so a damaged file cannot stop the demo.
std::string TextMember(const Json::Value& item, const char* name) {
  const Json::Value& value = item[name];
  return value.isString() ? value.asString() : "";
}

// Reverse of ToHex; "%XX" decoding does the work, and a damaged text simply stays as it is.
std::string FromHex(std::string_view hex) {
  std::string escaped;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    escaped += '%';
    escaped += hex.substr(i, 2);
  }
  return PercentDecode(escaped, false);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseCookieHeader(const std::string& header) {
  std::vector<std::pair<std::string, std::string>> cookies;
  std::istringstream parts(header);
  std::string part;
  while (std::getline(parts, part, ';')) {
    std::string item = Trim(part);
    size_t equals = item.find('=');
    std::string name = Trim(item.substr(0, equals));
    if (name.empty() || IsCookieAttribute(name)) continue;
    std::string value = equals == std::string::npos ? "" : Trim(item.substr(equals + 1));
    cookies.emplace_back(name, value);
  }
  return cookies;
}

CAccounts::CAccounts(std::string data_folder) : path_(data_folder + "sessions.json") { Load(); }

const std::vector<DemoUser>& CAccounts::Users() {
  static const std::vector<DemoUser> users = {
      {"zhangsan", "123456", "张三", 1001, true, "", 0},
      // A password that a browser must percent-encode: the play-permission digest uses it as it
      // appeared in the sign-in address, not decoded.
      {"lisi", "p@ss word&1", "李四", 1002, true, "", 0},
      {"wangwu", "wangwu123", "王五", 1003, false, "明德学校 Mingde Academy", 77},
      // A user name outside ASCII: the client sends it as GBK bytes, a browser as UTF-8.
      {"学员甲", "xueyuan1", "学员甲 Learner A", 1004, true, "", 0},
  };
  return users;
}

const DemoUser* CAccounts::FindUser(const std::vector<std::string>& readings) {
  for (const std::string& name : readings) {
    if (const DemoUser* user = FindUser(name)) return user;
  }
  return nullptr;
}

const DemoUser* CAccounts::FindUser(const std::string& username) {
  for (const DemoUser& user : Users()) {
    if (user.username == username) return &user;
  }
  return nullptr;
}

CAccounts::SignInResult CAccounts::SignIn(const CRawQuery& query) {
  SignInResult result;
  const DemoUser* user = FindUser(query.TextReadings("j_username"));
  auto raw_password = query.Raw("j_password");
  if (!user || !raw_password) {
    result.message = "用户名或密码错误 (wrong user name or password)";
    return result;
  }
  // The password may come percent-encoded (browser) or as raw GBK bytes (the client's stored
  // sign-in address); any reading that equals the password signs in.
  std::string decoded = PercentDecode(*raw_password, true);
  auto gbk_reading = GbkToUtf8(decoded);
  if (decoded != user->password && (!gbk_reading || *gbk_reading != user->password)) {
    result.message = "用户名或密码错误 (wrong user name or password)";
    return result;
  }
  Session session;
  session.id = RandomHex(16);
  session.ticket = RandomHex(16);
  session.username = user->username;
  session.remember = query.Bytes("_acegi_security_remember_me") == "on";
  session.raw_password = *raw_password;
  {
    std::lock_guard<std::mutex> guard(lock_);
    sessions_.push_back(session);
    if (sessions_.size() > kMaxSessions) sessions_.erase(sessions_.begin());
    states_.erase(user->username);
    SaveLocked();
  }
  result.user = user;
  result.session = session;
  return result;
}

std::optional<Session> CAccounts::SessionFromCookies(const std::string& cookie_header) const {
  auto cookies = ParseCookieHeader(cookie_header);
  std::lock_guard<std::mutex> guard(lock_);
  // The newest cookie wins when a browser sends an old and a new one.
  for (auto it = cookies.rbegin(); it != cookies.rend(); ++it) {
    const auto& [name, value] = *it;
    if (name != "JSESSIONID" && name != "ZODEVA") continue;
    for (const Session& session : sessions_) {
      if ((name == "JSESSIONID" && session.id == value) || (name == "ZODEVA" && session.ticket == value)) {
        return session;
      }
    }
  }
  return std::nullopt;
}

std::optional<Session> CAccounts::SessionFromTicket(const std::string& ticket) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const Session& session : sessions_) {
    if (!ticket.empty() && session.ticket == ticket) return session;
  }
  return std::nullopt;
}

void CAccounts::EndSession(const std::string& session_id) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = std::remove_if(sessions_.begin(), sessions_.end(), [&](const Session& s) { return s.id == session_id; });
  if (it == sessions_.end()) return;
  sessions_.erase(it, sessions_.end());
  SaveLocked();
}

AccountState CAccounts::State(const std::string& username) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = states_.find(username);
  return it == states_.end() ? AccountState::Normal : it->second;
}

void CAccounts::SetState(const std::string& username, AccountState state) {
  std::lock_guard<std::mutex> guard(lock_);
  if (state == AccountState::Normal) {
    states_.erase(username);
  } else {
    states_[username] = state;
  }
}

bool CAccounts::DigestMatches(const DemoUser& user, const std::string& clientkey, const std::string& digest) const {
  auto gbk_name = Utf8ToGbk(user.username);
  if (!gbk_name || clientkey.empty() || digest.empty()) return false;
  std::string key_digest = Md5Hex(clientkey);
  std::lock_guard<std::mutex> guard(lock_);
  for (const Session& session : sessions_) {
    if (session.username == user.username && Md5Hex(*gbk_name + session.raw_password + key_digest) == digest) {
      return true;
    }
  }
  return false;
}

void CAccounts::ResetStates() {
  std::lock_guard<std::mutex> guard(lock_);
  states_.clear();
}

void CAccounts::Load() {
  auto text = ReadWholeFile(path_);
  if (!text) return;
  auto json = ParseJson(*text);
  if (!json || !json->isArray()) {
    std::fprintf(stderr, "demo school: ignoring unreadable %s\n", path_.c_str());
    return;
  }
  for (const Json::Value& item : *json) {
    if (!item.isObject()) continue;
    Session session;
    session.id = TextMember(item, "id");
    session.ticket = TextMember(item, "ticket");
    session.username = TextMember(item, "username");
    session.remember = item["remember"].isBool() && item["remember"].asBool();
    session.raw_password = FromHex(TextMember(item, "rawPasswordHex"));
    if (!session.id.empty() && FindUser(session.username)) sessions_.push_back(session);
  }
}

void CAccounts::SaveLocked() const {
  Json::Value list(Json::arrayValue);
  for (const Session& session : sessions_) {
    Json::Value item;
    item["id"] = session.id;
    item["ticket"] = session.ticket;
    item["username"] = session.username;
    item["remember"] = session.remember;
    item["rawPasswordHex"] = ToHex(session.raw_password);
    list.append(item);
  }
  if (!ReplaceFile(path_, ToJson(list))) std::fprintf(stderr, "demo school: cannot write %s\n", path_.c_str());
}

}  // namespace orin::demo
