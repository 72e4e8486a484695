#pragma once
// The demo users, their sessions and the account switches. Sessions are kept in the data folder
// ("sessions.json") so that a restarted demo still knows a remembered sign-in.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "raw_query.h"

namespace orin::demo {

struct DemoUser {
  std::string username;  // UTF-8
  std::string password;
  std::string screen_name;
  int id = 0;
  bool free_mode = true;
  std::string org_name;  // organisation users only
  int org_id = 0;
};

enum class AccountState { Normal, PushedOut, Overdue };

struct Session {
  std::string id;      // value of the "JSESSIONID" cookie
  std::string ticket;  // value of the "ZODEVA" cookie, also accepted as "QLUSS"
  std::string username;
  bool remember = false;
  std::string raw_password;  // the j_password text exactly as it appeared in the sign-in address
};

// Name/value pairs of a Cookie header. Takes "a=1; b=2" as well as raw Set-Cookie values each
// followed by ";" ("a=1; Path=/; HttpOnly;b=2; Path=/;"): cookie attributes are skipped.
std::vector<std::pair<std::string, std::string>> ParseCookieHeader(const std::string& header);

class CAccounts {
 public:
  explicit CAccounts(std::string data_folder);

  // Any thread.
  static const std::vector<DemoUser>& Users();
  // The user one of the readings names (CRawQuery::TextReadings), or nullptr.
  static const DemoUser* FindUser(const std::vector<std::string>& readings);
  static const DemoUser* FindUser(const std::string& username);

  struct SignInResult {
    const DemoUser* user = nullptr;  // nullptr: refused
    Session session;                 // valid when signed in
    std::string message;             // why it was refused
  };
  // Checks j_username / j_password, opens a session and clears the user's switch state.
  SignInResult SignIn(const CRawQuery& query);
  std::optional<Session> SessionFromCookies(const std::string& cookie_header) const;
  std::optional<Session> SessionFromTicket(const std::string& ticket) const;
  void EndSession(const std::string& session_id);

  AccountState State(const std::string& username) const;
  void SetState(const std::string& username, AccountState state);

  // True when `digest` is Md5Hex(GBK user name + password text + Md5Hex(clientkey)) for the
  // password text of one of the user's open sessions.
  bool DigestMatches(const DemoUser& user, const std::string& clientkey, const std::string& digest) const;

  // Every switch state back to normal (sessions stay).
  void ResetStates();

 private:
  void Load();
  void SaveLocked() const;

  std::string path_;
  mutable std::mutex lock_;        // guards sessions_ and states_
  std::vector<Session> sessions_;  // oldest first, bounded
  std::map<std::string, AccountState> states_;
};

}  // namespace orin::demo
