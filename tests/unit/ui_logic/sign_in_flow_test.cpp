/*
 * Tests the sign-in decisions. These cover the start page chosen from the remembered account and
 * school type, the stored-account sign-in address, and where the course centre and sign-in buttons
 * lead. They also cover whether closing forgets the sign-in, and how two address parts are joined.
 * Every rule is a pure function of its records and the SignInAddresses set built by Addresses().
 */
#include "ui/logic/sign_in_flow.h"

#include <gtest/gtest.h>

#include "common/conversions.h"

namespace orin {
namespace {

SignInAddresses Addresses() {
  SignInAddresses a;
  a.signInRequest = "http://sso.example:8080/login.do";
  a.signInEntry = "http://www.example/orinplayer/toLogin";
  a.webRoot = "http://www.example";
  a.courseCentre = "http://www.example/account/myCourseRedirect/toCourse";
  return a;
}

// The fields are user name, remember-me flag and stored password.
UserRecord Remembered(int rememberme) { return UserRecord{"zhangsan", rememberme, "123456"}; }

SchoolTypeRecord School(bool isFree, std::string url) {
  SchoolTypeRecord record;
  record.username = "zhangsan";
  record.isFree = isFree;
  record.url = std::move(url);
  return record;
}

// Only a remembered account with remember-me set signs in automatically, and it leaves the toolbar
// unchanged. Otherwise free mode shows the web root with the toolbar. A school, a missing school
// type or a missing account all give the sign-in entry without the toolbar.
TEST(SignInFlow, StartPageByTheRememberedAccount) {
  const SignInAddresses a = Addresses();
  {
    SCOPED_TRACE("remember-me signs in by the stored account, toolbar unchanged");
    StartPage page = ChooseStartPage(Remembered(1), School(false, "http://school.example/"), a);
    EXPECT_EQ(page.address,
              "http://sso.example:8080/login.do?j_username=zhangsan&j_password=123456&_acegi_security_remember_me=on");
    EXPECT_TRUE(page.autoSignIn);
    EXPECT_EQ(page.toolbar, ToolbarChange::Unchanged);
  }
  {
    SCOPED_TRACE("without remember-me, free mode: web root with the toolbar");
    StartPage page = ChooseStartPage(Remembered(0), School(true, ""), a);
    EXPECT_EQ(page.address, a.webRoot);
    EXPECT_FALSE(page.autoSignIn);
    EXPECT_EQ(page.toolbar, ToolbarChange::Shown);
  }
  {
    SCOPED_TRACE("without remember-me at a school: sign-in entry without the toolbar");
    StartPage page = ChooseStartPage(Remembered(0), School(false, "http://school.example/"), a);
    EXPECT_EQ(page.address, a.signInEntry);
    EXPECT_EQ(page.toolbar, ToolbarChange::Hidden);
  }
  {
    SCOPED_TRACE("without remember-me and no school type");
    StartPage page = ChooseStartPage(Remembered(0), std::nullopt, a);
    EXPECT_EQ(page.address, a.signInEntry);
    EXPECT_EQ(page.toolbar, ToolbarChange::Hidden);
  }
  {
    SCOPED_TRACE("no remembered account: sign-in entry even with a free school type");
    StartPage page = ChooseStartPage(std::nullopt, School(true, ""), a);
    EXPECT_EQ(page.address, a.signInEntry);
    EXPECT_FALSE(page.autoSignIn);
    EXPECT_EQ(page.toolbar, ToolbarChange::Hidden);
  }
}

// The user name is converted to code page 936 bytes. The password goes in as is, so its space and
// "&" stay unescaped.
TEST(SignInFlow, StoredAccountAddressCarriesCodePage936BytesUnencoded) {
  const std::string address = StoredAccountSignInAddress("http://h/login.do", "学员甲", "p@ss word&1");
  EXPECT_EQ(address, "http://h/login.do?j_username=" + ToCodePage936("学员甲") +
                         "&j_password=p@ss word&1&_acegi_security_remember_me=on");
}

TEST(SignInFlow, CourseCentreTargets) {
  const SignInAddresses a = Addresses();
  struct Case {
    const char* name;
    SchoolTypeRecord school;
    const char* afterAuto;
    const char* afterLookUp;
    const char* button;
  };
  // After an automatic sign-in, free mode goes to the web root, and the domain look-up gives
  // nothing. A school address is joined to the course centre path with one slash and "?QLUSS="
  // plus the token. A school without an address falls back to the web host, with no token.
  const Case cases[] = {
      {"free mode", School(true, "http://school.example/"), "http://www.example", "",
       "http://www.example/account/myCourseRedirect/toCourse"},
      {"school with a trailing slash", School(false, "http://school.example/"),
       "http://school.example/account/myCourseRedirect/toCourse?QLUSS=T1",
       "http://school.example/account/myCourseRedirect/toCourse?QLUSS=T1",
       "http://school.example/account/myCourseRedirect/toCourse"},
      {"school without a trailing slash", School(false, "http://school.example"),
       "http://school.example/account/myCourseRedirect/toCourse?QLUSS=T1",
       "http://school.example/account/myCourseRedirect/toCourse?QLUSS=T1",
       "http://school.example/account/myCourseRedirect/toCourse"},
      {"school without an address uses the web host", School(false, ""),
       "http://www.example/account/myCourseRedirect/toCourse", "http://www.example/account/myCourseRedirect/toCourse",
       "http://www.example/account/myCourseRedirect/toCourse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AutoSignInTarget(c.school, "T1", a), c.afterAuto);
    EXPECT_EQ(DomainLookUpTarget(c.school, "T1", a), c.afterLookUp);
    EXPECT_EQ(CourseCentreButtonTarget(true, c.school, a), c.button);
  }
  // Signed out, or without a school-type row, the button opens the web host's course centre.
  EXPECT_EQ(CourseCentreButtonTarget(false, School(false, "http://school.example/"), a), a.courseCentre);
  EXPECT_EQ(CourseCentreButtonTarget(true, std::nullopt, a), a.courseCentre);
}

// On any address starting with the sign-in entry the button does nothing. Elsewhere it opens the
// entry with the current address as "fromurl", unencoded.
TEST(SignInFlow, SignInButtonDoesNothingOnTheEntryPage) {
  const SignInAddresses a = Addresses();
  EXPECT_EQ(SignInButtonTarget("http://www.example/orinplayer/toLogin?fromurl=x", a), "");
  EXPECT_EQ(SignInButtonTarget("http://www.example/kecheng", a),
            "http://www.example/orinplayer/toLogin?fromurl=http://www.example/kecheng");
}

// Only a remembered account with remember-me set survives closing.
TEST(SignInFlow, ClosingForgetsUnlessRememberMe) {
  EXPECT_TRUE(ForgetsSignInAtClose(std::nullopt));
  EXPECT_TRUE(ForgetsSignInAtClose(Remembered(0)));
  EXPECT_FALSE(ForgetsSignInAtClose(Remembered(1)));
}

// Slashes are collapsed only at the joint; a slash inside the query stays.
TEST(SignInFlow, JoinAddressKeepsOneSlash) {
  EXPECT_EQ(JoinAddress("http://a/", "/b"), "http://a/b");
  EXPECT_EQ(JoinAddress("http://a", "b"), "http://a/b");
  EXPECT_EQ(JoinAddress("http://a//", "b?x=/"), "http://a/b?x=/");
}

}  // namespace
}  // namespace orin
