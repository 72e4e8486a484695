/*
 * Tests DefaultButton, which picks the answer a message-box style gives by default, and the
 * replaceable prompt behind ShowPrompt. Without a user interface, ShowPrompt answers with the
 * default button. A test::ScriptedPrompt installs itself for its lifetime, answers from its list
 * in order across threads, then falls back to the default button. It records every call it
 * receives and puts the previous prompt back when it ends.
 */
#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/scripted_prompt.h"

namespace orin {
namespace {

// The low bits choose the button set and the MB_DEFBUTTON bits choose among its buttons. A default
// number beyond the set's size gives what the table lists, for example the first button for
// MB_DEFBUTTON3 on two buttons.
TEST(Prompt, DefaultButtonIsTheFocusedOne) {
  struct Case {
    uint32_t style;
    int expected;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},
      {MB_YESNO | MB_ICONWARNING, IDYES},                  // 0x34
      {MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO},   // 0x134
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON4, IDNO},  // 0x300 holds the 0x100 bit
      {MB_YESNOCANCEL, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON4, IDYES},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON4, IDABORT},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY},
      {MB_CANCELTRYCONTINUE, IDCANCEL},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {0x7, IDCANCEL},  // not a set of its own: 7 & 6 = 6 decides first
      {MB_OKCANCEL | MB_HELP | MB_DEFBUTTON2, IDOK},
      {MB_YESNO | MB_HELP, IDOK},  // the help flag outranks the button set
  };
  // The style is printed in hex on failure so it can be matched with the commented values.
  for (const Case& c : cases) EXPECT_EQ(DefaultButton(c.style), c.expected) << std::hex << "style 0x" << c.style;
}

TEST(Prompt, WithoutUiTheDefaultButtonAnswers) {
  // SetPrompt returns the prompt it replaces; null here means only the built-in prompt was
  // installed.
  ASSERT_EQ(SetPrompt(nullptr), nullptr) << "a previous test left a prompt installed";
  // MB_DEFBUTTON2 on Yes/No makes the answer IDNO. MB_ICONERROR alone leaves the OK set, so the
  // answer is IDOK.
  EXPECT_EQ(ShowPrompt(kNoWindow, "Delete?", "Caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(ShowPrompt(kNoWindow, "Missing", "Caption", MB_ICONERROR), IDOK);
}

TEST(Prompt, ScriptedPromptAnswersInOrderAndRestoresThePrevious) {
  {
    // The outer prompt answers IDCANCEL once.
    test::ScriptedPrompt outer{IDCANCEL};
    {
      test::ScriptedPrompt inner{IDYES, IDNO};
      // The inner prompt, made later, is now the current one.
      EXPECT_EQ(&GetPrompt(), &inner);
      EXPECT_EQ(ShowPrompt(WindowHandle{5}, "first", "cap", MB_YESNO), IDYES);
      // Asked from another thread, as core code may do.
      std::thread worker([] { EXPECT_EQ(ShowPrompt(kNoWindow, "second", "cap", MB_YESNO), IDNO); });
      worker.join();
      // Both scripted answers are used up, so MB_DEFBUTTON2 on OK/Cancel answers IDCANCEL.
      EXPECT_EQ(ShowPrompt(kNoWindow, "third", "cap", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL)
          << "after the script the default button answers";

      // The record holds all three calls, including the one the default button answered.
      std::vector<test::ScriptedPrompt::Call> calls = inner.calls();
      ASSERT_EQ(calls.size(), 3u);
      EXPECT_EQ(calls[0].owner, WindowHandle{5});
      EXPECT_EQ(calls[0].text, "first");
      EXPECT_EQ(calls[0].caption, "cap");
      EXPECT_EQ(calls[0].style, MB_YESNO);
      EXPECT_EQ(calls[1].text, "second");
      EXPECT_EQ(calls[2].style, MB_OKCANCEL | MB_DEFBUTTON2);
    }
    // Ending the inner prompt puts the outer one back, which still has its IDCANCEL to give.
    EXPECT_EQ(&GetPrompt(), &outer);
    EXPECT_EQ(ShowPrompt(kNoWindow, "t", "c", MB_OK), IDCANCEL);
  }
  // With the outer prompt gone, nothing replaced remains and SetPrompt again finds null.
  EXPECT_EQ(SetPrompt(nullptr), nullptr) << "the built-in prompt is back";
}

}  // namespace
}  // namespace orin
