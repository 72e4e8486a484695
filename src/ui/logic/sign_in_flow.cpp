/*
 * Pure decision functions for the sign-in flow: each takes the remembered account or school type
 * and the site addresses read from the site table, and returns an address or a choice, leaving the
 * caller to load it. Addresses are joined as plain text: the query values are appended without
 * percent-encoding, apart from the code page conversion of the stored credentials.
 */
#include "ui/logic/sign_in_flow.h"

#include "common/conversions.h"
#include "net/site_address.h"

namespace orin {
namespace {

constexpr std::string_view kCourseRedirect = "account/myCourseRedirect/toCourse";

}  // namespace

// The table is read on each call, so the result reflects the site table at that moment.
SignInAddresses SignInAddresses::FromSiteTable() {
  SignInAddresses addresses;
  addresses.signInRequest = GetSiteAddress(kSiteSignIn);
  addresses.signInEntry = GetSiteAddress(kSiteSignInPage);
  addresses.webRoot = GetSiteAddress(kSiteRoot);
  addresses.courseCentre = GetSiteAddress(kSiteMyCourses);
  return addresses;
}

StartPage ChooseStartPage(const std::optional<UserRecord>& remembered,
                          const std::optional<SchoolTypeRecord>& lastSchoolType, const SignInAddresses& addresses) {
  StartPage page;
  // Remember-me comes first; the free-mode branch below still requires some remembered account,
  // even one without remember-me, together with a free last school type.
  if (remembered && remembered->rememberme) {
    page.address = StoredAccountSignInAddress(addresses.signInRequest, remembered->username, remembered->password);
    page.autoSignIn = true;
    return page;
  }
  if (remembered && lastSchoolType && lastSchoolType->isFree) {
    page.address = addresses.webRoot;
    page.toolbar = ToolbarChange::Shown;
    return page;
  }
  // With no remembered account, or with a school type that is missing or not free, the sign-in
  // entry page opens and the toolbar is hidden.
  page.address = addresses.signInEntry;
  page.toolbar = ToolbarChange::Hidden;
  return page;
}

std::string StoredAccountSignInAddress(const std::string& signInRequest, const std::string& user,
                                       const std::string& password) {
  // The result has the form
  // "<request>?j_username=<user>&j_password=<password>&_acegi_security_remember_me=on".
  return signInRequest + "?j_username=" + ToCodePage936(user) + "&" + "j_password=" + ToCodePage936(password) + "&" +
         "_acegi_security_remember_me=" + "on";
}

std::string SchoolCourseCentre(const std::string& schoolAddress, std::string_view ticket) {
  return JoinAddress(schoolAddress, kCourseRedirect) + "?QLUSS=" + std::string(ticket);
}

std::string AutoSignInTarget(const SchoolTypeRecord& schoolType, std::string_view ticket,
                             const SignInAddresses& addresses) {
  // The order matters: free mode wins even when the school has an address, and the ticket is used
  // only for a school with its own address.
  if (schoolType.isFree) return addresses.webRoot;
  if (!schoolType.url.empty()) return SchoolCourseCentre(schoolType.url, ticket);
  return addresses.courseCentre;
}

std::string DomainLookUpTarget(const SchoolTypeRecord& schoolType, std::string_view ticket,
                               const SignInAddresses& addresses) {
  // Free mode gives an empty target, which tells the caller to leave the current page in place.
  if (schoolType.isFree) return {};
  return AutoSignInTarget(schoolType, ticket, addresses);
}

std::string CourseCentreButtonTarget(bool signedIn, const std::optional<SchoolTypeRecord>& schoolType,
                                     const SignInAddresses& addresses) {
  if (signedIn && schoolType && !schoolType->isFree && !schoolType->url.empty()) {
    // Unlike SchoolCourseCentre, this address carries no ticket, since the browser is already
    // signed in.
    return JoinAddress(schoolType->url, kCourseRedirect);
  }
  return addresses.courseCentre;
}

std::string SignInButtonTarget(const std::string& currentAddress, const SignInAddresses& addresses) {
  // This is a substring test, so the entry address followed by a query still counts as the entry
  // page; the current address is appended to "fromurl" as it stands.
  if (currentAddress.find(addresses.signInEntry) != std::string::npos) return {};
  return addresses.signInEntry + "?fromurl=" + currentAddress;
}

bool ForgetsSignInAtClose(const std::optional<UserRecord>& remembered) {
  // A missing account, or one stored with rememberme 0, is forgotten; any non-zero rememberme
  // keeps it.
  return !remembered || remembered->rememberme == 0;
}

std::string JoinAddress(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string joined(base);
  joined += '/';
  joined += path;
  return joined;
}

}  // namespace orin
