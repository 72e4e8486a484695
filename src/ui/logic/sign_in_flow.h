#pragma once
// The decisions of the main window's sign-in flow that need no window: the page the browser
// opens first, the course-centre address after a sign-in and for the toolbar's buttons, and
// whether closing forgets the sign-in. Addresses are code page 936 bytes, as the site table
// hands them out. Window-free, tested without a display.
#include <optional>
#include <string>
#include <string_view>

#include "common/records.h"

namespace orin {

// The site addresses the flow chooses from.
struct SignInAddresses {
  std::string signInRequest;  // "/login.do" on the sign-in host
  std::string signInEntry;    // "/orinplayer/toLogin" on the web host
  std::string webRoot;        // the web host alone
  std::string courseCentre;   // "/account/myCourseRedirect/toCourse" on the web host

  // Any thread. From the configured hosts (the site address table).
  static SignInAddresses FromSiteTable();
};

enum class ToolbarChange { Unchanged, Shown, Hidden };

struct StartPage {
  std::string address;
  bool autoSignIn = false;  // the address signs the remembered account in by itself
  ToolbarChange toolbar = ToolbarChange::Unchanged;
};

// Any thread. The first page of the browser: a remembered account with remember-me signs in
// through the sign-in request; otherwise a free-mode school type opens the web root with the
// toolbar, anything else the sign-in entry page without it.
StartPage ChooseStartPage(const std::optional<UserRecord>& remembered,
                          const std::optional<SchoolTypeRecord>& lastSchoolType, const SignInAddresses& addresses);

// Any thread. The sign-in request that signs `user` in with the stored password: both are sent
// as code page 936 bytes without percent-encoding.
std::string StoredAccountSignInAddress(const std::string& signInRequest, const std::string& user,
                                       const std::string& password);

// Any thread. The school's own course centre: the school address and the redirect path joined by
// one "/", with the captured sign-in ticket.
std::string SchoolCourseCentre(const std::string& schoolAddress, std::string_view ticket);

// Any thread. Where a signed-in browser goes after an automatic sign-in: the web root in free
// mode, else the school's course centre when the school has an address, else the web host's.
std::string AutoSignInTarget(const SchoolTypeRecord& schoolType, std::string_view ticket,
                             const SignInAddresses& addresses);

// Any thread. Where the browser goes after a successful school-domain look-up; empty in free
// mode (the page stays).
std::string DomainLookUpTarget(const SchoolTypeRecord& schoolType, std::string_view ticket,
                               const SignInAddresses& addresses);

// Any thread. The course-centre button: the school's course centre for a signed-in school user,
// else the web host's.
std::string CourseCentreButtonTarget(bool signedIn, const std::optional<SchoolTypeRecord>& schoolType,
                                     const SignInAddresses& addresses);

// Any thread. The sign-in button: the entry page with the current page as "fromurl"; empty
// (nothing to load) when the browser already shows the entry page.
std::string SignInButtonTarget(const std::string& currentAddress, const SignInAddresses& addresses);

// Any thread. Closing the window forgets the cookies and the stored password unless the newest
// remembered account chose remember-me.
bool ForgetsSignInAtClose(const std::optional<UserRecord>& remembered);

// Any thread. `base` and `path` joined by exactly one "/".
std::string JoinAddress(std::string_view base, std::string_view path);

}  // namespace orin
