/*
 * Checks LayoutMessageBox, which turns a message-box style word into a button page name, the
 * button to focus, an icon sprite and whether the text is centred. It also checks
 * MessageBoxButtonCode, which maps a button name back to the system return value. The last test
 * ties the two to DefaultButton from platform/prompt.h, so the button focused on screen returns
 * the same code the unattended prompt answers.
 */
#include "ui/logic/message_box_layout.h"

#include <gtest/gtest.h>

#include "platform/prompt.h"

namespace orin {
namespace {

// One style, with the button page and focused button expected for it.
struct LayoutCase {
  const char* name;
  uint32_t style;
  const char* page;
  const char* focus;
};

TEST(MessageBoxLayout, ButtonPageAndFocusFollowTheFirstMatchingRule) {
  // Each button set has its own page, and the default-button bits choose among its buttons,
  // falling back to the first when the index passes the last button. MB_HELP overrides the set
  // with page BtnTab2, where the second default is Help.
  const LayoutCase cases[] = {
      {"plain OK", MB_OK, "BtnTab3", "OKBtn"},
      {"OK/Cancel", MB_OKCANCEL, "BtnTab4", "OKBtn"},
      {"OK/Cancel, second default", MB_OKCANCEL | MB_DEFBUTTON2, "BtnTab4", "CancelBtn"},
      {"OK/Cancel, third default keeps OK", MB_OKCANCEL | MB_DEFBUTTON3, "BtnTab4", "OKBtn"},
      {"Abort/Retry/Ignore", MB_ABORTRETRYIGNORE, "BtnTab0", "AbortBtn"},
      {"Abort/Retry/Ignore, second", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, "BtnTab0", "RetryBtn"},
      {"Abort/Retry/Ignore, third", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, "BtnTab0", "IgnoreBtn"},
      {"Abort/Retry/Ignore, fourth", MB_ABORTRETRYIGNORE | MB_DEFBUTTON4, "BtnTab0", "AbortBtn"},
      {"Yes/No/Cancel", MB_YESNOCANCEL, "BtnTab7", "YesBtn"},
      {"Yes/No/Cancel, second", MB_YESNOCANCEL | MB_DEFBUTTON2, "BtnTab7", "NoBtn"},
      {"Yes/No/Cancel, third", MB_YESNOCANCEL | MB_DEFBUTTON3, "BtnTab7", "CancelBtn"},
      {"Yes/No/Cancel, fourth", MB_YESNOCANCEL | MB_DEFBUTTON4, "BtnTab7", "YesBtn"},
      {"Yes/No, warning", MB_YESNO | MB_ICONWARNING, "BtnTab6", "YesBtn"},
      {"Yes/No, warning, second", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, "BtnTab6", "NoBtn"},
      {"Retry/Cancel", MB_RETRYCANCEL, "BtnTab5", "RetryBtn"},
      {"Retry/Cancel, second", MB_RETRYCANCEL | MB_DEFBUTTON2, "BtnTab5", "CancelBtn"},
      {"Retry/Cancel, third", MB_RETRYCANCEL | MB_DEFBUTTON3, "BtnTab5", "RetryBtn"},
      {"Cancel/Try/Continue", MB_CANCELTRYCONTINUE, "BtnTab1", "CancelBtn"},
      {"Cancel/Try/Continue, second", MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, "BtnTab1", "RetryBtn"},
      {"Cancel/Try/Continue, third", MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, "BtnTab1", "ContinueBtn"},
      {"help beats every button set", MB_YESNO | MB_HELP, "BtnTab2", "OKBtn"},
      {"help, second default", MB_OK | MB_HELP | MB_DEFBUTTON2, "BtnTab2", "HelpBtn"},
      {"help, third default", MB_OK | MB_HELP | MB_DEFBUTTON3, "BtnTab2", "OKBtn"},
      // Undefined sets fall to the first rule they match: 7 has the bits of 6.
      {"set 7 reads as 6", 0x7, "BtnTab1", "CancelBtn"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageBoxLayout layout = LayoutMessageBox(c.style);
    EXPECT_EQ(layout.buttonPage, c.page);
    EXPECT_EQ(layout.focusButton, c.focus);
  }
}

TEST(MessageBoxLayout, IconByTheFirstMatchingRuleAndCentredTextWithoutOne) {
  struct IconCase {
    const char* name;
    uint32_t style;
    const char* icon;
  };
  // When several icon bits are set, the first matching rule wins, with information before warning.
  const IconCase cases[] = {
      {"information", MB_ICONINFORMATION, "file='OrinPlayer.png' source='270,640,328,698'"},
      {"warning", MB_ICONWARNING, "file='OrinPlayer.png' source='390,640,448,698'"},
      {"question", MB_ICONQUESTION, "file='OrinPlayer.png' source='330,640,386,698'"},
      {"error", MB_ICONERROR, "file='OrinPlayer.png' source='210,640,268,698'"},
      {"information bit wins over the others", MB_ICONINFORMATION | MB_ICONWARNING,
       "file='OrinPlayer.png' source='270,640,328,698'"},
      {"none", MB_YESNO, ""},
  };
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageBoxLayout layout = LayoutMessageBox(c.style);
    EXPECT_EQ(layout.iconImage, c.icon);
    // Text is centred exactly when there is no icon.
    EXPECT_EQ(layout.textCentred, std::string(c.icon).empty());
  }
}

TEST(MessageBoxLayout, ButtonCodesAreTheSystemValuesAndCloseCountsAsOk) {
  EXPECT_EQ(MessageBoxButtonCode("OKBtn"), IDOK);
  // Closing the box counts as OK. Help has no code, and names are case-sensitive, so okbtn gives
  // 0.
  EXPECT_EQ(MessageBoxButtonCode("CloseBtn"), IDOK);
  EXPECT_EQ(MessageBoxButtonCode("CancelBtn"), IDCANCEL);
  EXPECT_EQ(MessageBoxButtonCode("AbortBtn"), IDABORT);
  EXPECT_EQ(MessageBoxButtonCode("RetryBtn"), IDRETRY);
  EXPECT_EQ(MessageBoxButtonCode("IgnoreBtn"), IDIGNORE);
  EXPECT_EQ(MessageBoxButtonCode("YesBtn"), IDYES);
  EXPECT_EQ(MessageBoxButtonCode("NoBtn"), IDNO);
  EXPECT_EQ(MessageBoxButtonCode("ContinueBtn"), IDCONTINUE);
  EXPECT_EQ(MessageBoxButtonCode("HelpBtn"), 0);
  EXPECT_EQ(MessageBoxButtonCode("okbtn"), 0);
}

// The unattended prompt answers with the focused button; the box and it must never disagree.
TEST(MessageBoxLayout, FocusedButtonAnswersWhatTheUnattendedPromptAnswers) {
  // All 16 button-set values, including undefined ones, times four defaults, with and without
  // help: 128 styles.
  for (uint32_t buttons = 0; buttons <= 0xF; ++buttons) {
    for (uint32_t def : {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3, MB_DEFBUTTON4}) {
      for (uint32_t help : {0u, MB_HELP}) {
        const uint32_t style = buttons | def | help;
        const std::string focus = LayoutMessageBox(style).focusButton;
        // A focused Help button gets 0 from MessageBoxButtonCode, so it is counted as IDOK here.
        const int code = focus == "HelpBtn" ? IDOK : MessageBoxButtonCode(focus);
        EXPECT_EQ(code, DefaultButton(style)) << "style " << std::hex << style;
      }
    }
  }
}

}  // namespace
}  // namespace orin
