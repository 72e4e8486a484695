/*
 * Runs the demo school as a child process for a test and reports its ports. Construction makes a
 * temporary root, spawns the program with its standard output piped back and its standard error
 * written to root/stderr.txt, then blocks until the first output line arrives or kStartLimitMs
 * passes. ParseReadyLine takes the ports from that line, and a positive HTTP port is what counts
 * as started. Stop signals the child and then waits through WaitForExit, falling back to SIGKILL;
 * the destructor stops the child and removes the root. Two free helpers build a client INI and
 * find an unused loopback port.
 */
#include "support/demo_school_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Passed to posix_spawn, so the child inherits this process's environment.
extern char** environ;

namespace orin::test {
namespace {

using Clock = std::chrono::steady_clock;

// Follows the shell convention for signals: SIGTERM (15) gives 143; -1 when neither case applies.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Empty text is rejected, so "dc=" with no ports or an empty "site=" fails the parse.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

DemoSchoolProcess::DemoSchoolProcess(const std::string& program, const std::string& dataFolder,
                                     const std::vector<std::string>& extraArguments) {
  // Without a root there is no place for stderr.txt, so nothing starts and Started() stays false.
  if (!MakeRoot()) return;
  dataFolder_ = dataFolder.empty() ? root_ + "data/" : dataFolder;
  // Port 0 lets the demo choose free ports, which it reports in its ready line.
  std::vector<std::string> arguments = {"--http-port", "0",          "--site-port", "0",      "--udp-port",
                                        "0",           "--dc-ports", "0,0,0",       "--data", dataFolder_};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  Start(program, arguments);
}

DemoSchoolProcess::DemoSchoolProcess(ExactArguments, const std::string& program,
                                     const std::vector<std::string>& arguments) {
  // No --data is added here, so dataFolder_ stays empty.
  if (MakeRoot()) Start(program, arguments);
}

DemoSchoolProcess DemoSchoolProcess::WithArguments(const std::string& program,
                                                   const std::vector<std::string>& arguments) {
  // The tag picks the private constructor. The type has neither copy nor move constructor, so this
  // return relies on C++17 guaranteed copy elision.
  return DemoSchoolProcess(ExactArguments{}, program, arguments);
}

DemoSchoolProcess::~DemoSchoolProcess() {
  // Stop returns at once when nothing runs (pid_ ≤ 0).
  Stop(SIGTERM, kStopGraceMs);
  if (stdoutFd_ >= 0) close(stdoutFd_);
  if (!root_.empty()) {
    std::error_code ignored;
    // Errors are ignored so the destructor never throws.
    std::filesystem::remove_all(root_, ignored);
  }
}

bool DemoSchoolProcess::MakeRoot() {
  // mkdtemp replaces XXXXXX in place, which is why it needs the string's writable buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "orin-demo-school-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    error_ = "cannot make a temporary folder for the demo school";
    return false;
  }
  root_ = pattern + "/";
  return true;
}

void DemoSchoolProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
  int pipeEnds[2];
  // Both ends are close-on-exec; dup2 gives the child a standard output without that flag, so the
  // child keeps only that copy of the write end.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  const std::string errorFile = root_ + "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers point into argvText, which outlives the spawn call.
  for (std::string& text : argvText) argv.push_back(text.data());
  argv.push_back(nullptr);
  // posix_spawn returns an error number instead of setting errno; any nonzero value means failure.
  const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Once the parent's copy of the write end is closed, the child's exit shows up as end of file
  // and read returns 0, instead of waiting out the deadline.
  close(pipeEnds[1]);
  // Kept open while the program runs, so a late line on its standard output finds a reader.
  stdoutFd_ = pipeEnds[0];
  if (failed != 0) {
    pid_ = -1;
    error_ = "cannot start " + program;
    return;
  }
  ReadReadyLine();
}

void DemoSchoolProcess::ReadReadyLine() {
  std::string text;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kStartLimitMs);
  while (text.find('\n') == std::string::npos) {
    // The time left is worked out again on each pass, so all waits together stay within
    // kStartLimitMs.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd wait = {stdoutFd_, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left)) <= 0) break;
    char buffer[256];
    const ssize_t n = read(stdoutFd_, buffer, sizeof buffer);
    if (n <= 0) break;  // the program ended without its line
    text.append(buffer, static_cast<size_t>(n));
  }
  // Bytes after the first newline are dropped; with no newline the whole text is parsed.
  const std::string line = text.substr(0, text.find('\n'));
  if (!ParseReadyLine(line, &httpPort_, &udpPort_, &centrePorts_, &sitePort_)) {
    // Resetting the HTTP port keeps Started() false even though the parse may have filled some
    // ports before it failed.
    httpPort_ = 0;
    error_ = "no ready line from the demo school, got \"" + line + "\"";
  }
}

bool DemoSchoolProcess::ParseReadyLine(const std::string& line, int* http, int* udp, std::vector<int>* centres,
                                       int* site) {
  int consumed = 0;
  // %n is not counted in the return value; consumed stays 0 unless "dc=" was reached. For "demo
  // school listening http=8080 udp=9090 dc=1,2,3 site=4", rest becomes "1,2,3 site=4".
  if (std::sscanf(line.c_str(), "demo school listening http=%d udp=%d dc=%n", http, udp, &consumed) != 2 ||
      consumed == 0) {
    return false;
  }
  std::string rest = line.substr(static_cast<size_t>(consumed));
  // The site part is split off first: siteAt 5 gives sitePort "4" and leaves rest as "1,2,3".
  const size_t siteAt = rest.find(" site=");
  if (site) *site = 0;
  if (siteAt != std::string::npos) {
    const std::string sitePort = rest.substr(siteAt + 6);
    if (!AllDigits(sitePort)) return false;
    if (site) *site = std::atoi(sitePort.c_str());
    rest.resize(siteAt);
  }
  centres->clear();
  std::stringstream list(rest);
  std::string port;
  // "1,2," gives 1 and 2 with no empty last token, but ",1" or "1,,2" gives an empty token and
  // fails; an empty rest yields no ports, so the final check fails.
  while (std::getline(list, port, ',')) {
    if (!AllDigits(port)) return false;
    centres->push_back(std::atoi(port.c_str()));
  }
  return *http > 0 && !centres->empty();
}

std::string DemoSchoolProcess::Error() const {
  if (Started()) return "";
  const std::string output = ErrorOutput();
  return output.empty() ? error_ : error_ + "; standard error:\n" + output;
}

std::string DemoSchoolProcess::ErrorOutput() const {
  if (root_.empty()) return "";
  std::ifstream in(root_ + "stderr.txt", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string DemoSchoolProcess::WebHost() const { return "127.0.0.1:" + std::to_string(httpPort_); }

std::string DemoSchoolProcess::Url(const std::string& path) const { return "http://" + WebHost() + path; }

std::string DemoSchoolProcess::SiteUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(sitePort_) + path;
}

std::string ClientIniFor(int httpPort, int sitePort, bool innerTest) {
  const std::string port = std::to_string(httpPort);
  return "[gateway]\nhost=127.0.0.1\nport=" + port + "\nlogonServer=127.0.0.1\nlogonPort=" + port +
         "\ndownhost=127.0.0.1\ndownport=" + port + "\n" + (innerTest ? "[QLControl]\nrunmode=QLInnerTest\n" : "") +
         "[site]\nhost=127.0.0.1\nport=" + std::to_string(sitePort) + "\n";
}

int UnusedLoopbackPort() {
  // Binding to port 0 makes the kernel pick a port, and getsockname reads which one; the socket is
  // then closed, so nothing listens on it.
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe);
  return port;
}

std::string DemoSchoolProcess::CentreUrl(size_t index, const std::string& path) const {
  // at() throws std::out_of_range for an index past the reported ports.
  return "http://127.0.0.1:" + std::to_string(centrePorts_.at(index)) + path;
}

int DemoSchoolProcess::WaitForExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    int status = 0;
    // WNOHANG keeps each check non-blocking; once the child is reaped, pid_ becomes -1, so later
    // calls return -1.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return ExitCodeOf(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

int DemoSchoolProcess::Stop(int signalNumber, int timeoutMs) {
  if (pid_ <= 0) return -1;
  kill(pid_, signalNumber);
  const int code = WaitForExit(timeoutMs);
  // When the child did not end in time, SIGKILL and a blocking waitpid reap it, but the result
  // stays -1.
  if (code == -1 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  return code;
}

}  // namespace orin::test
