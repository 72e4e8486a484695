#pragma once
// Reads the sign-in out of the browser's traffic: which account replies the client's own pages
// asked for, the reply bodies those pages report, the browser's cookies of the sign-in host
// (the service cookie and the "ZODEVA" sign-in ticket) and the account the sign-in address names.
//
// A reply counts only when the client saw its address requested by a page of the sign-in host
// or the web host (or by the main frame itself) and it is reported from such a page: any other
// page could report a forged sign-in.
//
// UI thread only (the interceptor, the cookie store's signals and the page bridge all run there).
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/logic/reply_report.h"

namespace orin {

class CAppContext;
class CCourseDB;

struct AccountAddresses {
  std::string signIn;   // "/login.do" on the sign-in host
  std::string check;    // "/check.do?action=checkIfOut" on the sign-in host
  std::string signOut;  // "/logout.do" on the sign-in host
  std::string webRoot;  // the web host alone

  // From the site address table and the configured hosts.
  static AccountAddresses Configured();
};

struct BrowserCookie {
  std::string name;
  std::string value;
  std::string domain;  // "host" for a host-only cookie, ".example.com" for a domain cookie
  std::string path;
};

class CSignInCapture {
 public:
  static constexpr const char* kTicketCookie = "ZODEVA";
  static constexpr size_t kMaxWatchedRequests = 64;

  explicit CSignInCapture(AccountAddresses addresses);

  const AccountAddresses& Addresses() const { return addresses_; }
  // Which account reply an address is; the sign-in test first, then the check, then the sign-out.
  ReplyReport::Type TypeOf(std::string_view address) const;
  // An account reply of the sign-in host: one of the types above, on the sign-in host's origin.
  bool IsAccountReply(std::string_view address) const;
  // The origin of `address` is the sign-in host's or the web host's.
  bool IsServiceOrigin(std::string_view address) const;

  // --- requests ---
  // A request the browser sends. `initiator` is the origin of the page that asked for it ("" for
  // none); `mainFrame` is a navigation of the main frame.
  void OnRequest(std::string_view address, std::string_view initiator, bool mainFrame);
  size_t WatchedCount() const { return watched_.size(); }

  // --- cookie store mirror ---
  // True when the sign-in ticket of the sign-in host arrived with this cookie.
  bool OnCookieAdded(const BrowserCookie& cookie);
  void OnCookieRemoved(const BrowserCookie& cookie);
  void ClearCookies();
  size_t CookieCount() const { return cookies_.size(); }
  // "name=value;" for every cookie of the sign-in host, in the order they arrived.
  std::string CookieText() const;
  const std::string& Ticket() const { return ticket_; }
  // A ticket arrived after the newest sign-in request.
  bool TicketFresh() const { return ticketFresh_; }

  // --- replies ---
  // A reply body reported by the page at `pageAddress`. The parsed reply when it counts (the
  // watched request is then used up; the reply address is on the sign-in host), nothing otherwise. A sign-in reply also
  // takes the account from its address.
  std::optional<ReplyReport> AcceptReply(std::string_view replyAddress, std::string_view pageAddress,
                                         std::string_view body);

  // A successful sign-in reply waits here until its ticket is in.
  void HoldSignInReply(const ReplyReport& report) { held_ = report; }
  bool HasHeldReply() const { return held_.has_value(); }
  std::optional<ReplyReport> TakeHeldReply();

  // --- the captured account ---
  const std::string& CapturedUser() const { return user_; }
  int RememberMe() const { return rememberMe_; }
  const std::string& CapturedPassword() const { return password_; }
  // From a sign-in address: "j_username=" (percent-decoded: the account's name), "j_password="
  // (exactly as written: the service checks digests of that text), "_acegi_security_remember_me="
  // (1 only for "on"). A missing key gives an empty value.
  void CaptureAccount(std::string_view signInAddress);

  // The sign-in result. Success: the captured account becomes the newest users row of `db`
  // (nullptr: none) and the context gets the cookie text (code page 936), `userName`, the
  // captured password and `id`. Failure: the captured account is forgotten and the context's
  // sign-in is emptied. The cookie text always mirrors the browser's cookies, so it is not emptied
  // here: the cookies go when the window forgets the sign-in.
  void ApplySignInResult(bool success, const std::string& userName, int id, CAppContext& context, CCourseDB* db);

 private:
  bool IsSignInHostCookie(const BrowserCookie& cookie) const;

  AccountAddresses addresses_;
  std::string signInOrigin_;
  std::string webOrigin_;
  std::string signInHost_;

  std::deque<std::string> watched_;  // requested reply addresses not reported yet, oldest first
  std::vector<BrowserCookie> cookies_;
  std::string ticket_;
  bool ticketFresh_ = false;
  std::optional<ReplyReport> held_;

  std::string user_;
  int rememberMe_ = 0;
  std::string password_;
};

}  // namespace orin
