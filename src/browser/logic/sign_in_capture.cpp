/*
 * Follows the browser's account traffic. OnRequest records each sign-in, check or sign-out request
 * made by a main-frame navigation or a service page. AcceptReply reads only replies to recorded
 * requests, capturing user, password and remember flag from a sign-in address. A cookie list, kept
 * up to date by OnCookieAdded and OnCookieRemoved, supplies the ticket and the sign-in host's
 * cookie text. ApplySignInResult stores the account on success or wipes it on failure.
 */
#include "browser/logic/sign_in_capture.h"

#include <algorithm>

#include "app/app_context.h"
#include "browser/logic/address_reading.h"
#include "common/conversions.h"
#include "net/site_address.h"
#include "storage/course_db.h"

namespace orin {
namespace {

// An empty configured address matches nothing.
bool Contains(std::string_view text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string_view::npos;
}

// The value is not compared, so a cookie with a new value counts as the same cookie.
bool SameCookie(const BrowserCookie& a, const BrowserCookie& b) {
  return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

}  // namespace

AccountAddresses AccountAddresses::Configured() {
  return AccountAddresses{GetSiteAddress(kSiteSignIn), GetSiteAddress(kSiteSignInCheck), GetSiteAddress(kSiteSignOut),
                          GetSiteAddress(kSiteRoot)};
}

CSignInCapture::CSignInCapture(AccountAddresses addresses)
    : addresses_(std::move(addresses)),
      signInOrigin_(OriginOf(addresses_.signIn)),
      webOrigin_(OriginOf(addresses_.webRoot)),
      signInHost_(HostOf(addresses_.signIn)) {}

ReplyReport::Type CSignInCapture::TypeOf(std::string_view address) const {
  if (Contains(address, addresses_.signIn)) return ReplyReport::Type::SignIn;
  if (Contains(address, addresses_.check)) return ReplyReport::Type::Check;
  if (Contains(address, addresses_.signOut)) return ReplyReport::Type::SignOut;
  return ReplyReport::Type::None;
}

bool CSignInCapture::IsAccountReply(std::string_view address) const {
  return TypeOf(address) != ReplyReport::Type::None && OriginOf(address) == signInOrigin_;
}

bool CSignInCapture::IsServiceOrigin(std::string_view address) const {
  std::string origin = OriginOf(address);
  return !origin.empty() && (origin == signInOrigin_ || origin == webOrigin_);
}

void CSignInCapture::OnRequest(std::string_view address, std::string_view initiator, bool mainFrame) {
  ReplyReport::Type type = TypeOf(address);
  if (type == ReplyReport::Type::None) return;
  // Main-frame navigations are recorded whatever their initiator; other requests only when a
  // service page sent them.
  if (!mainFrame && !IsServiceOrigin(initiator)) return;
  // At kMaxWatchedRequests the oldest address is dropped, and any reply to it is ignored
  // afterwards.
  if (watched_.size() >= kMaxWatchedRequests) watched_.pop_front();
  watched_.emplace_back(address);
  // A new sign-in marks the ticket stale until a fresh ticket cookie arrives.
  if (type == ReplyReport::Type::SignIn) ticketFresh_ = false;
}

bool CSignInCapture::IsSignInHostCookie(const BrowserCookie& cookie) const {
  if (signInHost_.empty() || cookie.domain.empty()) return false;
  std::string domain = HostOf("http://" + cookie.domain);
  // A leading "." matches the host itself or any host ending in "." plus the domain.
  // ".example.org" matches "a.example.org" but not "badexample.org"; without the dot only an exact
  // match counts.
  if (cookie.domain.front() == '.') {
    domain = HostOf("http://" + cookie.domain.substr(1));
    return signInHost_ == domain ||
           (signInHost_.size() > domain.size() &&
            signInHost_.compare(signInHost_.size() - domain.size() - 1, std::string::npos, "." + domain) == 0);
  }
  return signInHost_ == domain;
}

bool CSignInCapture::OnCookieAdded(const BrowserCookie& cookie) {
  // Removing first keeps one entry per name, domain and path.
  OnCookieRemoved(cookie);
  cookies_.push_back(cookie);
  // The cookie is always kept in the list; only a non-empty ticket cookie of the sign-in host sets
  // the ticket and returns true.
  if (cookie.name != kTicketCookie || !IsSignInHostCookie(cookie) || cookie.value.empty()) return false;
  ticket_ = cookie.value;
  ticketFresh_ = true;
  return true;
}

void CSignInCapture::OnCookieRemoved(const BrowserCookie& cookie) {
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [&](const BrowserCookie& kept) { return SameCookie(kept, cookie); }),
                 cookies_.end());
}

void CSignInCapture::ClearCookies() { cookies_.clear(); }

std::string CSignInCapture::CookieText() const {
  std::string text;
  for (const BrowserCookie& cookie : cookies_) {
    if (IsSignInHostCookie(cookie)) text += cookie.name + "=" + cookie.value + ";";
  }
  return text;
}

std::optional<ReplyReport> CSignInCapture::AcceptReply(std::string_view replyAddress, std::string_view pageAddress,
                                                       std::string_view body) {
  ReplyReport::Type type = TypeOf(replyAddress);
  // Only the sign-in host answers for the account: a page elsewhere whose address merely contains
  // an account address (the web site's own "/login.do?…", a "ref=" parameter) is no reply.
  if (!IsAccountReply(replyAddress) || !IsServiceOrigin(pageAddress)) return std::nullopt;
  // Erasing the watched address makes each reply count once; a second reply to the same request is
  // refused.
  auto watched = std::find(watched_.begin(), watched_.end(), replyAddress);
  if (watched == watched_.end()) return std::nullopt;
  watched_.erase(watched);
  if (type == ReplyReport::Type::SignIn) CaptureAccount(replyAddress);
  return ReplyReport::Parse(type, body);
}

std::optional<ReplyReport> CSignInCapture::TakeHeldReply() {
  std::optional<ReplyReport> report = std::move(held_);
  held_.reset();
  return report;
}

void CSignInCapture::CaptureAccount(std::string_view signInAddress) {
  password_ = TextAfterKey(signInAddress, "j_password=");
  user_ = DecodeAddressText(TextAfterKey(signInAddress, "j_username="));
  // The flag is 1 only for the exact text "on". The password stays as written in the address,
  // while the user name is percent-decoded.
  rememberMe_ = TextAfterKey(signInAddress, "_acegi_security_remember_me=") == "on" ? 1 : 0;
}

void CSignInCapture::ApplySignInResult(bool success, const std::string& userName, int id, CAppContext& context,
                                       CCourseDB* db) {
  if (success) {
    // A sign-in address without "j_username=" names no account to remember.
    if (db && !user_.empty()) db->SaveUser(user_, rememberMe_, password_);
    context.SetServiceCookie(ToCodePage936(CookieText()));
    context.SetUserName(userName);
    context.SetPasswordText(password_);
    context.SetUserId(id);
    return;
  }
  // On failure the captured account and any held reply are dropped, and the context gets empty
  // texts and id 0.
  user_.clear();
  rememberMe_ = 0;
  password_.clear();
  held_.reset();
  context.SetServiceCookie("");
  context.SetUserName("");
  context.SetPasswordText("");
  context.SetUserId(0);
}

}  // namespace orin
