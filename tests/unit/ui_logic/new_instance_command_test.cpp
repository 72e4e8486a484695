// What the main window does with a command line handed over by a later start.
#include "ui/logic/new_instance_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/command_record.h"
#include "app/single_instance.h"
#include "course/playback_windows.h"
#include "platform/folders.h"
#include "platform/hand_off_file.h"
#include "platform/message_queue_window.h"
#include "platform/window_messages.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

namespace fs = std::filesystem;

// Records what the command asked of the window, one line per call; the pending command as the
// window's routes find it.
class FakeWindow : public INewInstanceWindow {
 public:
  // The fake keeps a reference to the fixture's context and reads the pending command from it, the
  // same way the window's routes would.
  explicit FakeWindow(CAppContext& context) : context_(context) {}
  void ShowSignInPage() override { calls.push_back("sign-in page"); }
  void SignOutForCommand() override { calls.push_back("sign out"); }
  void CloseAllMediaClients() override { calls.push_back("close media clients"); }
  // Takes the pending command through the context and records it as "download" or "play", followed
  // by course id, file id and type. Any action other than kCommandDownload is recorded as "play",
  // so the word shows which action the stored record holds. If the context has no command, only a
  // marker line is recorded.
  void RunPendingCommand() override {
    CommandRecord command;
    if (!context_.TakeCommand(command)) {
      calls.push_back("no command for the routes");
      return;
    }
    calls.push_back(std::string(command.action == kCommandDownload ? "download " : "play ") +
                    std::to_string(command.courseId) + " " + std::to_string(command.id) + " " + command.type);
  }
  std::vector<std::string> calls;

 private:
  CAppContext& context_;
};

// Builds the query text a later start hands over. For example, ("zhangsan", 101, 11, "sc",
// "playfile") gives
// "courseId=101&username=zhangsan&id=11&lastTime=30&lastPage=2&type=sc&action=playfile". An empty
// action leaves out the whole "&action=" item, and lastTime and lastPage are always 30 and 2.
std::string Command(const std::string& user, int courseId, int id, const std::string& type, const std::string& action) {
  return "courseId=" + std::to_string(courseId) + "&username=" + user + "&id=" + std::to_string(id) +
         "&lastTime=30&lastPage=2&type=" + type + (action.empty() ? "" : "&action=" + action);
}

class NewInstanceCommandTest : public ::testing::Test {
 protected:
  void SignIn(const std::string& user) {
    context_.SetUserName(user);
    context_.SetServiceCookie("ZODEVA=1;");
  }
  // The later start's part: the hand-off file; returns the count it posts.
  intptr_t HandOver(const std::string& text) {
    // Writes the text to CSingleInstance::HandOffPath() and expects success. The returned
    // character count is what the test passes to OnNewInstance, playing the role of the posted
    // message argument.
    const HandOffResult written = WriteHandOffFile(CSingleInstance::HandOffPath(), text);
    EXPECT_TRUE(written.ok());
    return static_cast<intptr_t>(written.characters);
  }
  // Logged searches the whole log, which builds up over a test. Inside a loop, a case's expected
  // line also matches if an earlier case wrote it.
  std::string LogText() const { return test::ReadFile(folders_.data() + "Log/log.txt"); }
  bool Logged(const std::string& line) const { return LogText().find(line) != std::string::npos; }
  using Calls = std::vector<std::string>;

  // Members are initialized in declaration order, so context_ exists before window_ and command_
  // bind references to it.
  test::TempFolders folders_;
  CAppContext context_;
  FakeWindow window_{context_};
  CNewInstanceCommand command_{context_, window_};
};

// Needs a window of kFlashWndClass to receive the blank movie. It expects media clients to close
// before the play call, and the hand-off file to be gone afterwards. The pending command must keep
// the lastTime of 30 that Command() always writes.
TEST_F(NewInstanceCommandTest, APlayCommandOfTheSignedInUserStopsWhatPlaysAndPlaysTheFile) {
  SignIn("zhangsan");
  CMessageQueueWindow flash(kFlashWndClass);
  const std::string text = Command("zhangsan", 101, 11, "sc", "playfile");
  command_.OnNewInstance(HandOver(text));

  EXPECT_EQ(window_.calls, (Calls{"close media clients", "play 101 11 sc"}));
  std::optional<Message> blank = flash.TakeMessage();
  ASSERT_TRUE(blank.has_value());
  EXPECT_EQ(blank->id, UM_FLASH_SET_MOVIE);
  ASSERT_NE(PayloadAs<TextPayload>(*blank), nullptr);
  EXPECT_EQ(PayloadAs<TextPayload>(*blank)->text, ProgramFolder() + "Flash/black.swf");
  EXPECT_TRUE(Logged("Prompt : New App Instance Running..."));
  EXPECT_TRUE(Logged("Infor : New App Instance run. The Command Line is : " + text + "\r\n"));
  EXPECT_TRUE(Logged("Infor : New App Instance run. Playing file 11 of course 101 (sc)"));
  EXPECT_FALSE(fs::exists(CSingleInstance::HandOffPath())) << "the file is deleted after reading";
  EXPECT_EQ(context_.PendingCommand().lastTime, 30) << "the routes take the last position from the command";
}

// Without an action the command still plays. It logs the missing Flash window error because,
// unlike the first test, no kFlashWndClass window exists here. Items after "playfile" do not
// change the action. A file id of 0 is refused with no window calls.
TEST_F(NewInstanceCommandTest, PlayCommandEdgeCases) {
  struct Case {
    const char* name;
    std::string text;
    Calls calls;
    std::string line;
  } cases[] = {
      {"no action plays",
       Command("zhangsan", 5, 6, "oc", ""),
       {"close media clients", "play 5 6 oc"},
       "Error : Show login Wnd. Set Flash to default status, But No Flash Window!!!"},
      {"playfile followed by more items plays",
       Command("zhangsan", 5, 7, "oc", "playfile&from=web"),
       {"close media clients", "play 5 7 oc"},
       "Infor : New App Instance run. Playing file 7 of course 5 (oc)"},
      {"a file id below 1", Command("zhangsan", 5, 0, "oc", "playfile"), {}, "Error : OnNewAppInstanceRun error !"},
  };
  SignIn("zhangsan");
  for (const Case& c : cases) {
    window_.calls.clear();
    command_.OnNewInstance(HandOver(c.text));
    EXPECT_EQ(window_.calls, c.calls) << c.name;
    EXPECT_TRUE(Logged(c.line)) << c.name;
  }
}

// The second command's "stream" action is unknown, yet the fake records "download 102". This shows
// the command record kept the action of the first command.
TEST_F(NewInstanceCommandTest, ADownloadCommandGoesToTheRoutesAndAnUnknownActionKeepsThePreviousOne) {
  SignIn("zhangsan");
  command_.OnNewInstance(HandOver(Command("zhangsan", 501, 0, "sc", "download")));
  command_.OnNewInstance(HandOver(Command("zhangsan", 102, 0, "oc", "stream")));
  EXPECT_EQ(window_.calls, (Calls{"download 501 0 sc", "download 102 0 oc"}));
  EXPECT_TRUE(Logged("Infor : New App Instance run. Queuing the files of course 501 (sc)"));
}

// A command for another user only signs the current one out. The command stays pending under the
// new user name.
TEST_F(NewInstanceCommandTest, ACommandForAnotherUserSignsTheCurrentOneOutAndWaitsForItsUser) {
  SignIn("zhangsan");
  command_.OnNewInstance(HandOver(Command("lisi", 101, 11, "oc", "playfile")));
  EXPECT_EQ(window_.calls, Calls{"sign out"});
  EXPECT_TRUE(Logged("Infor : New App Instance run. The command is for user lisi; signing zhangsan out"));
  const CommandRecord pending = context_.PendingCommand();
  EXPECT_TRUE(pending.present) << "kept for the next sign-in";
  EXPECT_EQ(pending.userName, "lisi");
}

TEST_F(NewInstanceCommandTest, WithNobodySignedInTheSignInPageShowsAndTheCommandWaits) {
  command_.OnNewInstance(HandOver(Command("wangwu", 101, 11, "oc", "playfile")));
  EXPECT_EQ(window_.calls, Calls{"sign-in page"});
  EXPECT_TRUE(context_.PendingCommand().present);
  EXPECT_EQ(context_.PendingCommand().userName, "wangwu");
}

// Each case reaches OnNewInstance with a count that is refused, or with a file that cannot be read
// or parsed. Every one must leave the window untouched and log its own line. A count of 0 logs
// only the prompt line. The expected "2050 characters" assumes kMaxCommandLineLength is 2048.
TEST_F(NewInstanceCommandTest, WhatCannotBeReadIsLoggedAndDoesNothing) {
  SignIn("zhangsan");
  struct Case {
    const char* name;
    std::string bytes;  // the file's content; empty: no file
    intptr_t characters;
    std::string line;
  } cases[] = {
      {"nothing handed", "x", 0, "Prompt : New App Instance Running..."},
      {"no file", "", 5, "Error : New App Instance run. main window open file Failed. Error = 2"},
      {"a count no command has", "x", static_cast<intptr_t>(kMaxCommandLineLength) + 2,
       "Error : New App Instance run. The command line is refused (2050 characters)"},
      {"a negative count", "x", -3, "Error : New App Instance run. The command line is refused (-3 characters)"},
      {"control characters", std::string("i\0d\0\x1b\0=\0\0\0", 10), 5,
       "Error : New App Instance run. The command line is refused (a control character at byte 2)"},
      {"missing lastPage", "", 0, "Error : New App Instance run. Main window parse command line Failed. Error = 6"},
  };
  // Takes the case by non-const reference because the "missing lastPage" case replaces its count
  // with the one HandOver returns.
  for (Case& c : cases) {
    std::error_code ignored;
    // Clears any hand-off file left by the previous case. The error_code overload keeps a missing
    // file from throwing.
    fs::remove(CSingleInstance::HandOffPath(), ignored);
    // Only this case goes through HandOver, so its count matches the written text and the failure
    // comes from the parse. The other cases write raw bytes, except "no file", which writes
    // nothing.
    if (std::string(c.name) == "missing lastPage") {
      c.characters = HandOver("courseId=1&username=zhangsan&id=2&lastTime=3&type=oc");
    } else if (!c.bytes.empty()) {
      test::WriteFile(CSingleInstance::HandOffPath(), c.bytes);
    }
    command_.OnNewInstance(c.characters);
    EXPECT_TRUE(window_.calls.empty()) << c.name;
    EXPECT_TRUE(Logged(c.line)) << c.name << "\n" << LogText();
  }
  // After every failed read or parse, no command is left pending. The command line is never logged
  // either, so that log line depends on a successful parse.
  EXPECT_FALSE(context_.PendingCommand().present) << "a failed parse leaves no command";
  EXPECT_FALSE(Logged("Infor : New App Instance run. The Command Line is"));
}

}  // namespace
}  // namespace orin
