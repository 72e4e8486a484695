// One client per user and data folder: the first start becomes the running client, a later one
// hands its command line over, a left-over holder without a window is replaced, and command
// lines that are no command are refused.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "app/app_context.h"
#include "app/command_record.h"
#include "platform/folders.h"
#include "platform/hand_off_file.h"
#include "platform/message_queue_window.h"
#include "platform/process.h"
#include "platform/unique_fd.h"
#include "platform/window_messages.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A valid play command. Its length sets the expected hand-off size and the length of the too-long
// case.
const std::string kPlay = "courseId=101&username=zhangsan&id=11&lastTime=0&lastPage=0&type=oc&action=playfile";

class SingleInstanceTest : public ::testing::Test {
 protected:
  // The caller's XDG_RUNTIME_DIR is saved so that TearDown can put it back.
  void SetUp() override {
    // The test's own runtime folder (mkdtemp makes it 0700), so no other client is met.
    if (const char* value = std::getenv("XDG_RUNTIME_DIR")) savedRuntime_ = value;
    runtime_ = folders_.root() + "run";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  // Restores or removes the variable so later tests see the environment they started with.
  void TearDown() override {
    if (savedRuntime_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    }
  }
  // The log lives in the data folder set up by TempFolders.
  std::string LogText() const { return test::ReadFile(folders_.data() + "Log/log.txt"); }
  bool Logged(const std::string& line) const { return LogText().find(line) != std::string::npos; }

  test::TempFolders folders_;
  std::string runtime_;
  std::string savedRuntime_;
};

// An empty command line fails to parse (Error = 1), yet the start still becomes the running
// client. It writes its pid into the lock file and listens on the socket. A second start then
// hands kPlay over: lParam carries its length with the NUL, and the text itself goes through the
// hand-off file in the data folder.
TEST_F(SingleInstanceTest, TheFirstStartRunsAndASecondHandsItsCommandToTheMainWindow) {
  CAppContext firstContext;
  CSingleInstance first;
  EXPECT_FALSE(first.CheckSingleInstance("", firstContext));
  EXPECT_TRUE(first.IsRunningInstance());
  EXPECT_TRUE(Logged("Infor : App Cmd is : \r\n"));
  EXPECT_TRUE(Logged("Error : IsAppMutex parse command line Failed. Error = 1"));
  // The lock and the socket lie in the runtime folder, named after the data folder too.
  EXPECT_EQ(CSingleInstance::LockPath().rfind(runtime_ + "/{A11B0C86-57B5-4e00-964E-FA86AEFBE85C}-", 0), 0u);
  EXPECT_EQ(CSingleInstance::SocketPath().rfind(runtime_ + "/__op3MainWnd__-", 0), 0u);
  EXPECT_EQ(test::ReadFile(CSingleInstance::LockPath()), std::to_string(getpid()) + "\n");
  EXPECT_TRUE(fs::is_socket(CSingleInstance::SocketPath()));

  // The window under the main window class exists and is being served before the second start, so
  // the handed-over message has a receiver.
  CMessageQueueWindow mainWindow(CSingleInstance::kMainWndClass);
  first.ServeMainWindow();

  CAppContext secondContext;
  CSingleInstance second;
  EXPECT_TRUE(second.CheckSingleInstance(kPlay, secondContext)) << "the second start stops";
  EXPECT_FALSE(second.IsRunningInstance());
  EXPECT_TRUE(secondContext.PendingCommand().present) << "it parsed its command line first";
  EXPECT_TRUE(Logged("Prompt : New App Instance is Running..."));

  // Waits up to 5 seconds for the message.
  std::optional<Message> handed = mainWindow.TakeMessage(milliseconds(5000));
  ASSERT_TRUE(handed.has_value());
  EXPECT_EQ(handed->id, UM_NEW_INSTANCE);
  EXPECT_EQ(handed->wParam, 0);
  EXPECT_EQ(handed->lParam, static_cast<intptr_t>(kPlay.size() + 1)) << "the characters and the NUL";
  std::string text;
  // The reader is given the size from lParam, so the file and the message must agree.
  ASSERT_TRUE(ReadHandOffFile(CSingleInstance::HandOffPath(), static_cast<size_t>(handed->lParam), &text).ok());
  EXPECT_EQ(text, kPlay);
  EXPECT_EQ(CSingleInstance::HandOffPath(), folders_.data() + "{AC92CBC5-1C70-40e0-9EBB-C6E519D84E6F}");

  // Once the main window has gone a later start finds none; the holder is this very process,
  // which is never terminated, so that start runs unguarded.
  first.StopServing();
  // After StopServing no window answers. The lock holder is this same process and is never
  // terminated, so the third start returns false without becoming the running client.
  CSingleInstance third;
  CAppContext thirdContext;
  EXPECT_FALSE(third.CheckSingleInstance(kPlay, thirdContext));
  EXPECT_TRUE(Logged("Error : Process did not quit normally!!!"));
  EXPECT_TRUE(Logged("Error : the instance lock's holder [pid = " + std::to_string(getpid()) + "] is not a"));
  EXPECT_FALSE(third.IsRunningInstance());
}

// The new TempFolders gives a different data folder and so a different socket path. A second
// CSingleInstance in the same process therefore also becomes a running client.
TEST_F(SingleInstanceTest, AnotherDataFolderIsAnotherClient) {
  CAppContext context;
  CSingleInstance first;
  ASSERT_FALSE(first.CheckSingleInstance("", context));
  const std::string firstSocket = CSingleInstance::SocketPath();

  test::TempFolders otherFolders;  // points ORINPLAYER_DATA_DIR elsewhere
  CSingleInstance other;
  EXPECT_FALSE(other.CheckSingleInstance("", context));
  EXPECT_TRUE(other.IsRunningInstance());
  EXPECT_NE(CSingleInstance::SocketPath(), firstSocket);
}

// For each refused command line the later start still stops (true), but it parses nothing and logs
// the reason. The too-long length is kPlay plus 3 for "&x=" plus kMaxCommandLineLength.
TEST_F(SingleInstanceTest, ACommandLineThatIsNoCommandIsNeitherParsedNorHandedOver) {
  CAppContext firstContext;
  CSingleInstance first;
  ASSERT_FALSE(first.CheckSingleInstance(kPlay, firstContext));
  CMessageQueueWindow mainWindow(CSingleInstance::kMainWndClass);
  first.ServeMainWindow();

  struct Case {
    const char* name;
    std::string text;
    std::string line;
  } cases[] = {
      {"line feed", "courseId=1\n&username=a&id=2&lastTime=3&lastPage=4&type=oc",
       "Error : App Cmd is refused (a control character at byte 10)"},
      {"too long", kPlay + "&x=" + std::string(kMaxCommandLineLength, 'a'),
       "Error : App Cmd is refused (longer than 2048 bytes: " +
           std::to_string(kPlay.size() + 3 + kMaxCommandLineLength) + ")"},
  };
  // A fresh context per case, so a PendingCommand cannot carry over from an earlier case.
  for (const Case& c : cases) {
    CAppContext context;
    CSingleInstance later;
    EXPECT_TRUE(later.CheckSingleInstance(c.text, context)) << c.name;
    EXPECT_FALSE(context.PendingCommand().present) << c.name;
    EXPECT_TRUE(Logged(c.line)) << c.name << "\n" << LogText();
  }
  // The 300 ms wait and the absent hand-off file show that no refused command reached the running
  // client.
  EXPECT_FALSE(mainWindow.TakeMessage(milliseconds(300)).has_value());
  EXPECT_FALSE(fs::exists(CSingleInstance::HandOffPath()));
}

// A running client that takes no connection now (its queue is full while it starts) is no
// left-over: the later start gives up after a while and leaves it alone.
TEST_F(SingleInstanceTest, ARunningClientThatTakesNoConnectionIsLeftAlone) {
  // The first client listens but is not served, so nothing takes its pending connections.
  CAppContext firstContext;
  CSingleInstance first;
  ASSERT_FALSE(first.CheckSingleInstance(kPlay, firstContext));  // listening, not serving yet
  std::vector<unique_fd> queued;
  // Non-blocking connects pile up until the listen queue is full and connect fails.
  for (int i = 0; i < 1000; ++i) {
    unique_fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, CSingleInstance::SocketPath().c_str());
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
    queued.push_back(std::move(fd));
  }
  // Fails the test if 1000 connects never filled the queue.
  ASSERT_LT(queued.size(), 1000u) << "the queue never filled";

  CAppContext context;
  CSingleInstance later;
  // The later start cannot connect, so it stops and logs the connect error. It must neither
  // terminate the holder nor write a hand-off file.
  EXPECT_TRUE(later.CheckSingleInstance(kPlay, context));
  EXPECT_TRUE(Logged("Error : the running client's window " + CSingleInstance::SocketPath() +
                     " cannot be reached. Error = 11; the command line is not handed over"))
      << LogText();
  EXPECT_FALSE(Logged("Error : Process did not quit normally!!!"));
  EXPECT_FALSE(fs::exists(CSingleInstance::HandOffPath()));
}

// A client that still holds the lock but has no main window (it hangs in its shutdown) and runs
// this program as this user: it gets its moment, is terminated, and the new start runs.
TEST_F(SingleInstanceTest, ALeftOverHolderWithoutAWindowIsReplaced) {
  // A forked child takes the lock, writes its own pid and then pauses forever, like a client
  // hanging in its shutdown.
  const std::string lockPath = CSingleInstance::LockPath();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t leftOver = fork();
  ASSERT_GE(leftOver, 0);
  if (leftOver == 0) {
    CInstanceLock held;
    if (held.TryAcquire(lockPath) == CInstanceLock::Result::Acquired && held.WriteOwnerPid()) {
      // One byte on the pipe tells the parent the lock is held. It is sent only after both the
      // lock and the pid succeeded.
      ssize_t ignored = write(ready[1], "x", 1);
      (void)ignored;
    }
    for (;;) pause();
  }
  char byte = 0;
  // Blocks until the child holds the lock, so the check below never runs against a free lock.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);

  CAppContext context;
  CSingleInstance instance;
  // The start terminates the child, takes the lock, writes its own pid and listens on the socket.
  EXPECT_FALSE(instance.CheckSingleInstance(kPlay, context)) << "start-up goes on";
  EXPECT_TRUE(instance.IsRunningInstance());
  int status = 0;
  // WNOHANG succeeding means the child had already ended by the time CheckSingleInstance returned,
  // and WIFSIGNALED shows it was ended by a signal.
  EXPECT_EQ(waitpid(leftOver, &status, WNOHANG), leftOver) << "the left-over was ended";
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(Logged("Prompt : New App Instance is Running..."));
  EXPECT_TRUE(Logged("Error : Process did not quit normally!!!"));
  EXPECT_TRUE(Logged("Infor : terminating the left-over client [pid = " + std::to_string(leftOver) + "]"));
  EXPECT_EQ(test::ReadFile(lockPath), std::to_string(getpid()) + "\n");
  EXPECT_TRUE(fs::is_socket(CSingleInstance::SocketPath()));
}

// The holder runs another program: it is left alone and this client runs unguarded.
TEST_F(SingleInstanceTest, AHolderThatIsAnotherProgramIsLeftAlone) {
  // A python3 process takes the flock and writes its own pid, as a client would.
  const std::string lockPath = CSingleInstance::LockPath();
  pid_t holder = 0;
  // A Python interpreter takes the lock and names itself in the file, as a client does.
  const std::string script =
      "import fcntl, os, sys, time\n"
      "f = open(sys.argv[1], 'a+')\n"
      "fcntl.flock(f, fcntl.LOCK_EX)\n"
      "f.truncate(0); f.write('%d\\n' % os.getpid()); f.flush()\n"
      "time.sleep(60)\n";
  ASSERT_EQ(SpawnProcess("python3", {"-c", script, lockPath}, &holder), 0);
  CInstanceLock probe;
  // Polls up to 200 times, 25 ms apart, until the lock is held by another process whose recorded
  // pid is the interpreter's.
  for (int i = 0;
       i < 200 && !(probe.TryAcquire(lockPath) == CInstanceLock::Result::HeldByOther && probe.OwnerPid() == holder);
       ++i) {
    // If the probe took the lock itself before python did, this frees it so the interpreter can
    // get it.
    probe.Release();
    usleep(25000);
  }
  ASSERT_EQ(probe.OwnerPid(), holder);

  CAppContext context;
  CSingleInstance instance;
  // The holder is not this program, so it is left running. The start returns false and runs
  // without being the running client.
  EXPECT_FALSE(instance.CheckSingleInstance(kPlay, context));
  EXPECT_FALSE(instance.IsRunningInstance());
  EXPECT_TRUE(Logged("Error : the instance lock's holder [pid = " + std::to_string(holder) + "] is not a " +
                     CurrentExecutableName() + " of this user; it is left alone"));
  // A 0 ms wait reporting TimedOut shows the interpreter is still alive; it is then terminated and
  // awaited for up to 5 seconds.
  EXPECT_EQ(WaitForProcess(holder, 0), WaitResult::TimedOut) << "still running";
  TerminateProcess(holder);
  WaitForProcess(holder, 5000);
}

// With no XDG_RUNTIME_DIR, the fallback is the orinplayer-<uid> folder under TMPDIR. A plain file
// sits at that path, so no private folder can be had, and the start goes on unguarded with its
// command still parsed.
TEST_F(SingleInstanceTest, WithoutAPrivateRuntimeFolderTheClientRunsUnguarded) {
  unsetenv("XDG_RUNTIME_DIR");
  const char* savedTmp = std::getenv("TMPDIR");
  const std::string restore = savedTmp ? savedTmp : "";
  setenv("TMPDIR", folders_.root().c_str(), 1);
  test::WriteFile(folders_.root() + "orinplayer-" + std::to_string(getuid()), "a file where the folder would be");
  CAppContext context;
  CSingleInstance instance;
  EXPECT_FALSE(instance.CheckSingleInstance(kPlay, context));
  EXPECT_FALSE(instance.IsRunningInstance());
  EXPECT_TRUE(context.PendingCommand().present);
  EXPECT_TRUE(Logged("Error : no private runtime folder (XDG_RUNTIME_DIR or " + folders_.root() + "orinplayer-"));
  // Puts TMPDIR back as it was, or removes it.
  if (savedTmp) {
    setenv("TMPDIR", restore.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// --- the command line of a start --------------------------------------------------------------

TEST(CommandLineFromArguments, AnOrinplayerLinkGivesItsDecodedCommand) {
  // The "orinplayer:" prefix is matched without regard to case and only at the start. A leading
  // "//" and a trailing "/" are dropped, percent escapes are decoded, and escapes that are not
  // valid stay as text.
  struct Case {
    const char* arguments;
    const char* command;
  } cases[] = {
      {"courseId=1&username=a", "courseId=1&username=a"},
      {"orinplayer:courseId=1&username=%E6%9D%8E&id=2", "courseId=1&username=李&id=2"},
      {"OrinPlayer:courseId=1", "courseId=1"},
      {"orinplayer://courseId=1&type=oc/", "courseId=1&type=oc"},
      {"orinplayer:a%2", "a%2"},
      {"orinplayer:a%zz%41", "a%zzA"},
      {"orinplayer:", ""},
      {"xorinplayer:courseId=1", "xorinplayer:courseId=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandLineFromArguments(c.arguments), c.command) << c.arguments;
}

// Exactly kMaxCommandLineLength bytes is accepted and one more is refused. C0 controls, DEL and
// the two-byte C1 NEL are refused, each reported at the byte where it starts, while UTF-8 text
// such as 李 or U+00A0 is accepted.
TEST(CommandLineRefusal, ControlCharactersAndExcessLengthAreRefused) {
  EXPECT_EQ(CommandLineRefusal(kPlay), "");
  EXPECT_EQ(CommandLineRefusal("username=李&type=oc"), "");
  EXPECT_EQ(CommandLineRefusal(std::string(kMaxCommandLineLength, 'a')), "");
  EXPECT_EQ(CommandLineRefusal(std::string(kMaxCommandLineLength + 1, 'a')), "longer than 2048 bytes: 2049");
  EXPECT_EQ(CommandLineRefusal("a\tb"), "a control character at byte 1");
  EXPECT_EQ(CommandLineRefusal("ab\x7f"), "a control character at byte 2");
  EXPECT_EQ(CommandLineRefusal("a\xC2\x85"), "a control character at byte 1") << "C1: NEL";
  EXPECT_EQ(CommandLineRefusal("a\xC2\xA0"), "") << "a no-break space is text";
}

}  // namespace
}  // namespace orin
