/*
 * Lists running processes from /proc, reports the current process's executable and arguments, and
 * starts, waits for and kills processes. SpawnProcess has SpawnSetup reset the signal mask and
 * handlers and close inherited descriptors before posix_spawnp, and can reap the child on a
 * detached thread. WaitForProcess first makes a non-blocking waitpid to tell its own children from
 * other processes. It then waits on a pid descriptor, or polls every 10 ms where none can be
 * opened, and collects a child afterwards to learn its exit code. A death by signal N reports 128
 * + N.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/unique_fd.h"
#include "platform/unique_handle.h"

// The spawned program inherits this process's environment as it stands.
extern char** environ;

namespace orin {
namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Target of the /proc/<pid>/exe link; a replaced or removed executable reads as "<path> (deleted)"
// (an updated client still running its old image), so that suffix is dropped.
std::string ExecutablePath(const std::string& proc_dir) {
  std::string buffer(4096, '\0');
  // readlink does not end the text with a NUL, so the string is cut to the n bytes returned; a
  // failed read gives an empty path, and ListProcesses then falls back to the comm name.
  ssize_t n = readlink((proc_dir + "/exe").c_str(), buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  buffer.resize(static_cast<size_t>(n));
  const std::string deleted = " (deleted)";
  // For example "/opt/app/client (deleted)" becomes "/opt/app/client".
  if (buffer.size() > deleted.size() && buffer.compare(buffer.size() - deleted.size(), deleted.size(), deleted) == 0) {
    buffer.resize(buffer.size() - deleted.size());
  }
  return buffer;
}

std::string ShortCommandName(const std::string& proc_dir) {
  unique_fd file(open((proc_dir + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return {};
  char buffer[64];
  // The kernel keeps comm short (15 characters plus a newline), so one read of 64 bytes gets all
  // of it.
  ssize_t n = read(file.get(), buffer, sizeof buffer);
  if (n <= 0) return {};
  std::string name(buffer, static_cast<size_t>(n));
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

bool ParsePid(const char* text, pid_t* pid) {
  // Only names starting with 1 to 9 count as pids: this skips ".", "..", "self" and the other
  // entries, and refuses a sign, blank or leading zero that strtol would accept.
  if (*text < '1' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  // errno catches text beyond long's range, and *end rejects trailing characters such as "12a".
  if (errno != 0 || *end != '\0' || value <= 0 || value > 0x3fffffff) return false;
  *pid = static_cast<pid_t>(value);
  return true;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // For example a child killed by SIGKILL (9) reports 137; any other status gives -1.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Collects a child's exit; false when `pid` is not a child of this process.
bool CollectChild(pid_t pid, int* exit_code) {
  int status = 0;
  pid_t got;
  do {
    // Retried when a signal interrupts the wait, which would otherwise look like a failure.
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  // A pid that is not a child, or was already collected, makes waitpid fail with ECHILD and lands
  // here.
  if (got != pid) return false;
  if (exit_code) *exit_code = ExitCodeOf(status);
  return true;
}

// Through the system call: this C library's <sys/pidfd.h> lacks C linkage for C++ callers.
int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Clamped at 0, since a negative value would make poll wait without limit once the deadline has
  // passed.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits for a process through its pid descriptor (readable once it has ended).
WaitResult WaitOnPidfd(int pidfd, int timeout_ms) {
  const bool unlimited = timeout_ms < 0;
  // With a negative timeout the deadline is computed but never used.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeout_ms);
  for (;;) {
    pollfd entry{pidfd, POLLIN, 0};
    int ready = poll(&entry, 1, unlimited ? -1 : RemainingMs(deadline));
    // A readable pid descriptor means the process has ended; EINTR loops and polls again with the
    // time still left.
    if (ready > 0) return WaitResult::Exited;
    if (ready == 0) return WaitResult::TimedOut;
    if (errno != EINTR) return WaitResult::Failed;
  }
}

// For systems without pid descriptors: look every 10 ms.
WaitResult WaitByPolling(pid_t pid, bool is_child, int timeout_ms, int* exit_code) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    // A child is checked with waitpid, which also yields its exit code; another process with
    // kill(pid, 0), where only ESRCH means it is gone, so EPERM for another user's process keeps
    // the loop waiting.
    if (is_child) {
      int status = 0;
      pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid) {
        if (exit_code) *exit_code = ExitCodeOf(status);
        return WaitResult::Exited;
      }
      if (got < 0 && errno != EINTR) return WaitResult::Failed;
    } else if (kill(pid, 0) != 0 && errno == ESRCH) {
      return WaitResult::Exited;
    }
    // A timeout of 0 still checks once before reporting TimedOut.
    if (timeout_ms >= 0 && RemainingMs(deadline) == 0) return WaitResult::TimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// posix_spawn's attributes and file actions, released however the spawn ends.
class SpawnSetup {
 public:
  SpawnSetup() {
    // Each init is recorded so the destructor destroys only what was set up.
    attr_ok_ = posix_spawnattr_init(&attr_) == 0;
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSetup() {
    if (attr_ok_) posix_spawnattr_destroy(&attr_);
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // A clean signal state: the caller may block or ignore signals (SIGPIPE for sockets, SIGTERM
  // for an orderly shutdown), and both would otherwise pass on to the new program.
  // Descriptors: everything is opened close-on-exec; closing from 3 upwards also covers any
  // descriptor a library opened without it.
  int Prepare(const SpawnOptions& options) {
    if (!attr_ok_ || !actions_ok_) return ENOMEM;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    int error = posix_spawnattr_setsigmask(&attr_, &none);
    if (!error) error = posix_spawnattr_setsigdefault(&attr_, &all);
    if (!error) error = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    if (!error && !options.working_folder.empty()) {
      error = posix_spawn_file_actions_addchdir_np(&actions_, options.working_folder.c_str());
    }
    return error;
  }

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_{};
  posix_spawn_file_actions_t actions_{};
  bool attr_ok_ = false;
  bool actions_ok_ = false;
};

}  // namespace

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> processes;
  UniqueHandle<DIR, closedir> proc(opendir("/proc"));  // glibc opens it close-on-exec
  if (!proc) return processes;
  while (dirent* entry = readdir(proc.get())) {
    ProcessEntry process;
    if (!ParsePid(entry->d_name, &process.pid)) continue;
    std::string dir = std::string("/proc/") + entry->d_name;
    struct stat info {};
    // The /proc/<pid> directory belongs to the process's user, so its owner gives the uid.
    if (stat(dir.c_str(), &info) != 0) continue;  // ended while we looked
    process.uid = info.st_uid;
    std::string exe = ExecutablePath(dir);
    // The executable's base name when the link can be read, otherwise the short command name.
    process.name = exe.empty() ? ShortCommandName(dir) : BaseName(exe);
    processes.push_back(std::move(process));
  }
  return processes;
}

std::string CurrentExecutableName() { return BaseName(ExecutablePath("/proc/self")); }

std::string CurrentExecutablePath() { return ExecutablePath("/proc/self"); }

std::string CurrentArgumentText() {
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string all;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // NUL-separated, each argument ending with its NUL, the program name first.
  std::string text;
  // start points at the NUL ending the program name, so it is skipped; each pass appends the next
  // argument. For "prog\0-a\0b\0" the passes give "-a", then "b", and the text is "-a b".
  size_t start = all.find('\0');
  for (bool first = true; start != std::string::npos && start + 1 < all.size(); first = false) {
    size_t end = all.find('\0', start + 1);
    if (end == std::string::npos) end = all.size();
    if (!first) text += ' ';
    text += all.substr(start + 1, end - start - 1);
    start = end;
  }
  return text;
}

bool TerminateProcess(pid_t pid) {
  if (pid < 1) return false;  // 0 and negative values address whole process groups
  // SIGKILL cannot be caught or ignored, so the process gets no chance to clean up.
  return kill(pid, SIGKILL) == 0;
}

int SpawnProcess(const std::string& program, const std::vector<std::string>& arguments, pid_t* pid,
                 const SpawnOptions& options) {
  if (program.empty() || !pid) return EINVAL;
  SpawnSetup setup;
  if (int error = setup.Prepare(options)) return error;

  std::vector<char*> argv;
  // Two extra slots: the program name as argv[0] and the terminating null.
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  // posix_spawnp searches PATH when the program has no slash and returns an error number instead
  // of setting errno.
  int error = posix_spawnp(&child, program.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
  if (error) return error;
  *pid = child;
  if (options.reap_in_background) {
    // The detached thread waits so the ended child does not linger as a zombie; its exit code is
    // dropped.
    std::thread([child] { CollectChild(child, nullptr); }).detach();
  }
  return 0;
}

WaitResult WaitForProcess(pid_t pid, int timeout_ms, int* exit_code) {
  if (pid < 1) return WaitResult::Failed;
  int status = 0;
  // Result pid means a child that has already ended, 0 a child still running, and -1 with ECHILD a
  // process that is not this one's child, which can be waited for but whose exit code is unknown
  // (-1).
  pid_t got = waitpid(pid, &status, WNOHANG);
  if (got == pid) {
    if (exit_code) *exit_code = ExitCodeOf(status);
    return WaitResult::Exited;
  }
  const bool is_child = got == 0;
  if (!is_child && errno != ECHILD) return WaitResult::Failed;
  if (!is_child && exit_code) *exit_code = -1;

  unique_fd pidfd(OpenPidfd(pid));  // close-on-exec by the kernel's rule
  if (!pidfd) {
    // ESRCH: the process no longer exists; for a non-child that means it ended.
    if (errno == ESRCH) return is_child ? WaitResult::Failed : WaitResult::Exited;
    return WaitByPolling(pid, is_child, timeout_ms, exit_code);
  }
  WaitResult result = WaitOnPidfd(pidfd.get(), timeout_ms);
  pidfd.reset();
  // A readable pid descriptor does not collect the child, so waitpid still has to, both to free it
  // and to read its exit code.
  if (result == WaitResult::Exited && is_child && !CollectChild(pid, exit_code)) return WaitResult::Failed;
  return result;
}

}  // namespace orin
