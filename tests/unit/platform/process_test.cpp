/*
 * Tests the child-process helpers. SpawnProcess starts a program with arguments and options and
 * returns 0 or an errno value. WaitForProcess waits with a timeout and reports an exit code, with
 * death by a signal given as 128 plus the signal number. TerminateProcess ends a process and
 * ListProcesses lists running ones. The tests check that a child inherits no descriptors beyond 0
 * to 2 and no blocked or ignored signals from its parent, and that every started child is
 * collected.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "support/temp_folders.h"

namespace orin {
namespace {

constexpr int kGenerousMs = 10000;  // a bound for a wait that should end almost at once

// Starts a shell running `script`; $1 is `argument`.
pid_t StartShell(const std::string& script, const std::string& argument = "", const SpawnOptions& options = {}) {
  // The spawn leaves pid at 0 when it fails, which Cleanup treats as nothing started.
  pid_t pid = 0;
  // With -c, the word after the script becomes $0 and the next one becomes $1, so argument reaches
  // the script as $1 unsplit.
  EXPECT_EQ(SpawnProcess("/bin/sh", {"-c", script, "sh", argument}, &pid, options), 0);
  return pid;
}

// Ends and collects a child that a failed expectation might have left running.
void Cleanup(pid_t pid) {
  // A pid below 1 means no child was started, so there is nothing to end.
  if (pid < 1) return;
  TerminateProcess(pid);
  WaitForProcess(pid, kGenerousMs);
}

// The returned pointer points into list and is valid only while list lives.
const ProcessEntry* Find(const std::vector<ProcessEntry>& list, pid_t pid) {
  auto it = std::find_if(list.begin(), list.end(), [pid](const ProcessEntry& e) { return e.pid == pid; });
  return it == list.end() ? nullptr : &*it;
}

TEST(Process, ListedTerminatedAndCollected) {
  pid_t pid = 0;
  ASSERT_EQ(SpawnProcess("/bin/sleep", {"30"}, &pid), 0);
  ASSERT_GT(pid, 0);

  std::vector<ProcessEntry> list = ListProcesses();
  const ProcessEntry* sleeper = Find(list, pid);
  ASSERT_NE(sleeper, nullptr);
  EXPECT_EQ(sleeper->name, "sleep");
  EXPECT_EQ(sleeper->uid, geteuid());
  const ProcessEntry* self = Find(list, getpid());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->name, CurrentExecutableName());

  // The sleeper is still running after 50 ms, so the wait times out and leaves it uncollected.
  EXPECT_EQ(WaitForProcess(pid, 50), WaitResult::TimedOut);
  EXPECT_TRUE(TerminateProcess(pid));
  int code = 0;
  EXPECT_EQ(WaitForProcess(pid, kGenerousMs, &code), WaitResult::Exited);
  // TerminateProcess ends the child with SIGKILL, reported as 128 + SIGKILL.
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_EQ(Find(ListProcesses(), pid), nullptr);
  // Once collected, the pid no longer names a process that can be ended.
  EXPECT_FALSE(TerminateProcess(pid)) << "a collected process is gone";
}

TEST(Process, CurrentExecutableNameIsTheTestProgram) { EXPECT_EQ(CurrentExecutableName(), "unit_platform"); }

TEST(Process, ExitCodesAndArgumentsReachTheCaller) {
  struct Case {
    const char* script;
    const char* argument;
    int code;
  } cases[] = {
      {"exit 0", "", 0},
      {"exit 3", "", 3},
      {"test \"$1\" = 'two words; \"quoted\"'", "two words; \"quoted\"", 0},
      {"kill -TERM $$", "", 128 + SIGTERM},
  };
  // The third case shows that spaces, a semicolon and quotes reach $1 unchanged. The fourth makes
  // the shell signal itself, so it ends with 128 + SIGTERM.
  for (const Case& c : cases) {
    pid_t pid = StartShell(c.script, c.argument);
    int code = -99;
    EXPECT_EQ(WaitForProcess(pid, kGenerousMs, &code), WaitResult::Exited) << c.script;
    EXPECT_EQ(code, c.code) << c.script;
  }
}

TEST(Process, SpawnReportsAMissingProgramAndSearchesPath) {
  pid_t pid = -5;
  // A missing path gives ENOENT, and the pid argument is left unwritten.
  EXPECT_EQ(SpawnProcess("/no/such/program", {}, &pid), ENOENT);
  EXPECT_EQ(pid, -5) << "no pid on failure";
  // A name without a slash is searched for in PATH; one found nowhere also gives ENOENT.
  EXPECT_EQ(SpawnProcess("orin-no-such-program-in-path", {}, &pid), ENOENT);
  // An empty program name is rejected with EINVAL.
  EXPECT_EQ(SpawnProcess("", {}, &pid), EINVAL);

  // "true" is found through PATH.
  ASSERT_EQ(SpawnProcess("true", {}, &pid), 0);
  int code = -1;
  EXPECT_EQ(WaitForProcess(pid, kGenerousMs, &code), WaitResult::Exited);
  EXPECT_EQ(code, 0);
}

TEST(Process, ChildInheritsNoDescriptor) {
  test::TempFolders folders;
  std::string marker = folders.root() + "marker";
  test::WriteFile(marker, "x");
  // One descriptor is close-on-exec and one is not; the test expects neither of them in the child.
  int closing = open(marker.c_str(), O_RDONLY | O_CLOEXEC);
  int leaking = open(marker.c_str(), O_RDONLY);  // as a careless library might
  // Both must lie above the standard streams, so any of them showing up in the listing stands out.
  ASSERT_GE(closing, 3);
  ASSERT_GE(leaking, 3);

  std::string listing = folders.root() + "fds";
  // The listing runs in a subshell, so the redirection opens nothing in the shell being listed.
  pid_t pid = StartShell("shell=$$; (ls /proc/$shell/fd > \"$1\")", listing);
  EXPECT_EQ(WaitForProcess(pid, kGenerousMs), WaitResult::Exited);
  close(closing);
  close(leaking);
  // Only 0, 1 and 2 are listed, so even the descriptor opened without O_CLOEXEC did not reach the
  // child.
  EXPECT_EQ(test::ReadFile(listing), "0\n1\n2\n");
}

TEST(Process, ChildStartsWithACleanSignalState) {
  // A caller that blocks SIGTERM (to handle it in one place) and ignores SIGUSR1 must not pass
  // either on: the new program would be unkillable by the usual means.
  sigset_t term, previous_mask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // Blocks SIGTERM in this thread and saves the old mask so it can be restored.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &previous_mask), 0);
  struct sigaction ignore {
  }, previous_action{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGUSR1, &ignore, &previous_action), 0);

  pid_t first = 0, second = 0;
  // Both children start while SIGTERM is blocked and SIGUSR1 is ignored in the parent.
  EXPECT_EQ(SpawnProcess("/bin/sleep", {"30"}, &first), 0);
  EXPECT_EQ(SpawnProcess("/bin/sleep", {"30"}, &second), 0);

  // The parent's signal state is restored before the children are signalled.
  sigaction(SIGUSR1, &previous_action, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);

  int code = 0;
  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(WaitForProcess(first, kGenerousMs, &code), WaitResult::Exited);
  // The first child dies of SIGTERM, so it did not keep the parent's blocked mask.
  EXPECT_EQ(code, 128 + SIGTERM);
  ASSERT_EQ(kill(second, SIGUSR1), 0);
  EXPECT_EQ(WaitForProcess(second, kGenerousMs, &code), WaitResult::Exited);
  // SIGUSR1's default action ends the second child, so it did not keep the parent's ignored
  // disposition.
  EXPECT_EQ(code, 128 + SIGUSR1);
  // These only matter if a wait above failed; after a successful wait the children are already
  // collected.
  Cleanup(first);
  Cleanup(second);
}

TEST(Process, WorkingFolderIsApplied) {
  test::TempFolders folders;
  SpawnOptions options;
  options.working_folder = folders.data();
  pid_t pid = StartShell("pwd > \"$1\"", folders.root() + "pwd", options);
  EXPECT_EQ(WaitForProcess(pid, kGenerousMs), WaitResult::Exited);
  // pwd prints without a trailing slash, so the expected text drops the last character of data(),
  // which ends in a separator, and adds pwd's newline.
  EXPECT_EQ(test::ReadFile(folders.root() + "pwd"), folders.data().substr(0, folders.data().size() - 1) + "\n");

  pid_t never = 0;
  options.working_folder = folders.root() + "missing";
  // A working folder that does not exist makes the spawn fail with ENOENT instead of starting the
  // child.
  EXPECT_EQ(SpawnProcess("/bin/true", {}, &never, options), ENOENT);
}

TEST(Process, BackgroundReapingLeavesNoZombie) {
  SpawnOptions options;
  options.reap_in_background = true;
  pid_t pid = 0;
  // With background reaping the child is collected without any call to WaitForProcess.
  ASSERT_EQ(SpawnProcess("/bin/true", {}, &pid, options), 0);
  // A zombie still answers signal 0; a collected process does not.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
  // Polls every 5 ms until the pid stops answering signal 0 or the deadline passes.
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(kill(pid, 0), -1);
  // ESRCH shows the process no longer exists, rather than that the signal was merely not allowed.
  EXPECT_EQ(errno, ESRCH);
}

TEST(Process, WaitsForAProcessThatIsNotAChild) {
  test::TempFolders folders;
  std::string pid_file = folders.root() + "pid";
  // The shell starts a sleeper and ends; the sleeper belongs to another parent from then on.
  pid_t shell = StartShell("sleep 0.3 & echo $! > \"$1\"", pid_file);
  ASSERT_EQ(WaitForProcess(shell, kGenerousMs), WaitResult::Exited);
  pid_t orphan = std::stoi(test::ReadFile(pid_file));
  ASSERT_GT(orphan, 0);

  // A timeout of 0 returns at once, with TimedOut while the sleeper still lives.
  EXPECT_EQ(WaitForProcess(orphan, 0), WaitResult::TimedOut);
  int code = 0;
  EXPECT_EQ(WaitForProcess(orphan, kGenerousMs, &code), WaitResult::Exited);
  EXPECT_EQ(code, -1) << "another parent's child has no exit code for us";
  // Waiting on pid 0 fails.
  EXPECT_EQ(WaitForProcess(0, 10), WaitResult::Failed);
}

}  // namespace
}  // namespace orin
