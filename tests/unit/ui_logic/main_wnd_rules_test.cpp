/*
 * Checks the main window's text rules: which site page each tab opens, which tab a shown address
 * highlights, and how download error messages and other texts are filled from a lookup table or
 * from built-in defaults.
 */
#include "ui/logic/main_wnd_rules.h"

#include <gtest/gtest.h>

#include <map>

#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

TEST(MainWndRules, SiteTabsOpenTheirPagesOnTheBuiltInSite) {
  // Tab names are matched exactly, so HomePage gives an empty address. The one-argument form uses
  // SiteRoot(), which without OrinPlayer.ini is the built-in site.
  EXPECT_EQ(SiteTabAddress("homepage", "http://site:81"), "http://site:81/");
  EXPECT_EQ(SiteTabAddress("mycoursepage", "http://site:81"), "http://site:81/kecheng");
  EXPECT_EQ(SiteTabAddress("mytrackspage", "http://site:81"), "http://site:81/login.do");
  EXPECT_EQ(SiteTabAddress("HomePage", "http://site:81"), "");
  test::TempFolders folders;   // no OrinPlayer.ini: the built-in site
  test::ContextScope context;  // which the context names
  EXPECT_EQ(SiteTabAddress("homepage"), SiteRoot() + "/");
  EXPECT_EQ(SiteRoot().rfind("http://", 0), 0u);
}

TEST(MainWndRules, SiteTabHighlightFollowsThePageShown) {
  const std::string site = "http://site:81";
  // A tab matches only the site's exact path on the same host and port, ignoring a query or
  // fragment. The course-redirect path matches on any host, but not with a longer path.
  const std::pair<const char*, const char*> cases[] = {
      {"http://site:81", "homepage"},
      {"http://site:81/", "homepage"},
      {"http://site:81/?from=menu", "homepage"},
      {"http://site:81/kecheng", "mycoursepage"},
      {"http://site:81/kecheng#course-101", "mycoursepage"},
      {"http://site:81/login.do", "mytrackspage"},
      {"http://web:8360/account/myCourseRedirect/toCourse", "mycoursepage"},
      {"http://school.example/account/myCourseRedirect/toCourse?QLUSS=t", "mycoursepage"},
      // Other pages, another port of the same host, the sign-in host's sign-in request: no tab.
      {"http://web:8360/login.do?j_username=a", ""},
      {"http://site:8100/kecheng", ""},
      {"http://site:81/kecheng/101", ""},
      {"http://site:810/", ""},
      {"http://web:8360/orinplayer/toLogin", ""},
      {"http://web:8360/account/myCourseRedirect/toCourse/extra", ""},
      {"", ""},
  };
  for (const auto& [address, tab] : cases) EXPECT_EQ(SiteTabOfAddress(address, site), tab) << address;
}

TEST(MainWndRules, DownloadErrorTextsFromTheTableOrBuiltIn) {
  std::map<int, std::string> table;
  TextLookup lookup = [&](int number, std::string_view builtIn) {
    auto found = table.find(number);
    return found != table.end() ? found->second : std::string(builtIn);
  };
  // Error 112 has its own built-in text; other codes get a generic write-failure text with the
  // code appended.
  MessageText full = DownloadErrorMessage(112, lookup);
  EXPECT_EQ(full.text, "磁盘空间不足！");
  EXPECT_EQ(full.caption, "下载错误");
  EXPECT_EQ(DownloadErrorMessage(5, lookup).text, "写文件失败！错误码 ：5");
  // A translated text fills its number; a stray "%s" stays text.
  table[118] = "Write failed (%s), code %d";
  table[105] = "Download error";
  // Code 29 takes its text from table entry 118 and its caption from entry 105; only %d is filled.
  MessageText translated = DownloadErrorMessage(29, lookup);
  EXPECT_EQ(translated.text, "Write failed (%s), code 29");
  EXPECT_EQ(translated.caption, "Download error");
}

TEST(MainWndRules, LineBreaksAndNumbers) {
  // Turns the two characters backslash and n into a newline. FillNumber fills only the first %d
  // and leaves text without one unchanged.
  EXPECT_EQ(WithLineBreaks("a\\nb\\n"), "a\nb\n");
  EXPECT_EQ(WithLineBreaks("none"), "none");
  EXPECT_EQ(FillNumber("no number", 3), "no number");
  EXPECT_EQ(FillNumber("%d and %d", -1), "-1 and %d");
}

}  // namespace
}  // namespace orin
