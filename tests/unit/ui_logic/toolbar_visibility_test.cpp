/*
 * Checks the toolbar's button visibility against three flags: whether the toolbar is shown,
 * whether a user is signed in, and free mode. A hidden toolbar hides every button. Sign-in and
 * sign-out buttons follow the signed-in flag. The home page button shows when signed out or in
 * free mode.
 */
#include "ui/logic/toolbar_visibility.h"

#include <gtest/gtest.h>

namespace orin {
namespace {

TEST(ToolbarVisibility, TableOfShownSignedInAndFreeMode) {
  struct Case {
    const char* name;
    bool shown, signedIn, freeMode;
    bool login, logout, others, homepage;
  };
  const Case cases[] = {
      {"hidden toolbar hides everything, home page too", false, false, true, false, false, false, false},
      {"hidden while signed in", false, true, true, false, false, false, false},
      {"signed out: sign-in button and home page", true, false, false, true, false, true, true},
      {"signed in, free offering: account and home page", true, true, true, false, true, true, true},
      {"signed in at a school: no home page", true, true, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolbarVisibility v = ToolbarVisibilityFor(c.shown, c.signedIn, c.freeMode);
    EXPECT_EQ(v.loginBtn, c.login);
    EXPECT_EQ(v.logoutBtn, c.logout);
    EXPECT_EQ(v.backBtn, c.others);
    EXPECT_EQ(v.forwardBtn, c.others);
    EXPECT_EQ(v.centerBtn, c.others);
    EXPECT_EQ(v.downloadBtn, c.others);
    EXPECT_EQ(v.homepageBtn, c.homepage);
  }
}

}  // namespace
}  // namespace orin
