#pragma once
// Processes: the system's process list, ending a process, starting a program and waiting for it.
// Any thread.
#include <sys/types.h>

#include <string>
#include <vector>

namespace orin {

struct ProcessEntry {
  pid_t pid = 0;
  uid_t uid = 0;     // the user the process runs as
  std::string name;  // file name of its executable, without folder
};

// Every process the system lists in /proc. The name comes from the executable link; where that
// cannot be read (another user's process, a kernel thread) from the kernel's short command name,
// which is cut at 15 bytes.
std::vector<ProcessEntry> ListProcesses();

// File name (without folder) of this process's executable.
std::string CurrentExecutableName();
// Full path of this process's executable.
std::string CurrentExecutablePath();
// This process's argument text: its arguments after the program name joined by blanks (what a
// program's command line holds after its program-name token).
std::string CurrentArgumentText();

// Ends the process at once (SIGKILL). False for a pid below 1, which names no single process.
bool TerminateProcess(pid_t pid);

struct SpawnOptions {
  std::string working_folder;       // empty: the caller's current folder
  bool reap_in_background = false;  // nobody will wait: the exit is collected so no zombie stays
};

// Starts `program` with `arguments` (argv[1] onwards; argv[0] is `program`). A program name
// without "/" is looked up in PATH. The child gets the caller's environment, a clean signal state
// (nothing blocked, every signal at its default) and only descriptors 0, 1 and 2.
// Returns 0 and sets *pid, or the errno of the failure (ENOENT for a missing program).
int SpawnProcess(const std::string& program, const std::vector<std::string>& arguments, pid_t* pid,
                 const SpawnOptions& options = {});

enum class WaitResult { Exited, TimedOut, Failed };

// Waits at most `timeout_ms` (negative: without limit) for the process to end. For a child of
// this process the exit is collected and *exit_code set: its exit status, or 128 + the signal
// that ended it. For any other process *exit_code is -1 (its status belongs to its parent).
WaitResult WaitForProcess(pid_t pid, int timeout_ms, int* exit_code = nullptr);

}  // namespace orin
