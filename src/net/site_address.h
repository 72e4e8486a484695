#pragma once
// The one table of the school's page addresses on the sign-in host and the web host, so that the
// browser recognises and opens pages with the same texts. Each address is "http://" + host + path,
// handed out as code page 936 bytes.
#include <string>

namespace orin {

// Indices of the table; any other index gives an empty address.
enum SiteAddressIndex : unsigned {
  kSiteSignInPage = 0,        // web host: sign-in page shown to a signed-out user
  kSiteSignIn = 1,            // sign-in host: sign-in request
  kSiteSignOut = 2,           // sign-in host: sign-out request
  kSiteCourseViewer = 3,      // web host: course viewing page
  kSiteCourseContent = 4,     // web host: course content page
  kSiteRoot = 7,              // web host alone
  kSiteMyCourses = 8,         // web host: redirect to the user's own courses
  kSiteDownloadRequest = 9,   // web host: download request page
  kSiteSignInCheck = 10,      // sign-in host: is the user still signed in
  kSiteShowDownloadWnd = 11,  // web host: opens the download selection window
};

// Any thread. The address of `index` built from the configured web host ("downhost") and sign-in
// host ("logonServer"), each with its configured port.
std::string GetSiteAddress(unsigned index);

// Any thread. The same from given hosts; a port of 80 or an invalid port is not written, and a
// port without a host is dropped (an empty host gives "http://" and the path).
std::string BuildSiteAddress(unsigned index, const std::string& webHost, int webPort, const std::string& signInHost,
                             int signInPort);

}  // namespace orin
