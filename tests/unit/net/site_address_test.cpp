/*
 * Checks how BuildSiteAddress builds an http address from a table index, a web host and port, and
 * a sign-in host and port. It also checks how GetSiteAddress fills those hosts and ports from the
 * gateway section of the ini file. The expected strings show the rules: a port of 80, a negative
 * port or one above 65535 is left out, and an empty host leaves only the scheme and the path. An
 * index with no entry gives an empty string, and the address comes back in code page 936.
 */
#include "net/site_address.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app_context.h"
#include "common/conversions.h"
#include "common/log.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

// Indexes 1, 2 and 10 go to the sign-in host and keep its port 8443, while the rest use the web
// host and drop its port 80. Indexes 5, 6 and 12 and the largest unsigned value have no address.
TEST(SiteAddress, EveryIndexOfTheTableOnItsHost) {
  struct Case {
    unsigned index;
    const char* expected;
  } cases[] = {
      {0, "http://web.example/orinplayer/toLogin"},
      {1, "http://sign.example:8443/login.do"},
      {2, "http://sign.example:8443/logout.do"},
      {3, "http://web.example/viewer.do"},
      {4, "http://web.example/mineOptionalCourse.do?action=viewCourseContent"},
      {5, ""},
      {6, ""},
      {7, "http://web.example"},
      {8, "http://web.example/account/myCourseRedirect/toCourse"},
      {9, "http://web.example/course/download"},
      {10, "http://sign.example:8443/check.do?action=checkIfOut"},
      {11, "http://web.example/skin/showdownloadwnd"},
      {12, ""},
      {0xFFFFFFFFu, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildSiteAddress(c.index, "web.example", 80, "sign.example", 8443), c.expected) << c.index;
  }
}

TEST(SiteAddress, HostAndPortEdgeCases) {
  struct Case {
    const char* name;
    std::string webHost;
    int webPort;
    unsigned index;
    const char* expected;
  } cases[] = {
      {"root with a port", "web.example", 8360, kSiteRoot, "http://web.example:8360"},
      {"invalid port left out", "web.example", -1, kSiteRoot, "http://web.example"},
      {"port above 65535 left out", "web.example", 70000, kSiteCourseViewer, "http://web.example/viewer.do"},
      {"empty host gives the path alone", "", 80, kSiteCourseViewer, "http:///viewer.do"},
      {"empty host drops its port", "", 8360, kSiteCourseViewer, "http:///viewer.do"},
      {"empty host, root", "", 8360, kSiteRoot, "http://"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildSiteAddress(c.index, c.webHost, c.webPort, "sign.example", 80), c.expected) << c.name;
  }
}

TEST(SiteAddress, HostIsHandedOutInCodePage936) {
  const std::string host = "\xE5\xAD\xA6\xE6\xA0\xA1.example";  // "学校.example"
  const std::string address = BuildSiteAddress(kSiteSignIn, "web.example", 80, host, 80);
  // The whole address is returned converted to code page 936, so the expected value is the UTF-8
  // address run through ToCodePage936, and FromCodePage936 turns it back unchanged.
  EXPECT_EQ(address, ToCodePage936("http://" + host + "/login.do"));
  EXPECT_EQ(FromCodePage936(address), "http://" + host + "/login.do");
  EXPECT_NE(address, "http://" + host + "/login.do") << "the bytes on the wire are GBK, not UTF-8";
}

TEST(SiteAddress, GetSiteAddressReadsTheConfiguredHostsAndPorts) {
  test::TempFolders folders;
  // downport 8360 shows up in the web addresses below, while logonPort 80 disappears from the
  // sign-in address, as in BuildSiteAddress.
  folders.WriteIni("[gateway]\r\ndownhost=127.0.0.1\r\ndownport=8360\r\nlogonServer=sign.example\r\nlogonPort=80\r\n");
  // The ini file is written before ContextScope is opened, and the three reads below see its
  // values.
  test::ContextScope context;
  EXPECT_EQ(GetSiteAddress(kSiteSignInPage), "http://127.0.0.1:8360/orinplayer/toLogin");
  EXPECT_EQ(GetSiteAddress(kSiteSignInCheck), "http://sign.example/check.do?action=checkIfOut");
  EXPECT_EQ(GetSiteAddress(kSiteRoot), "http://127.0.0.1:8360");
}

}  // namespace
}  // namespace orin
