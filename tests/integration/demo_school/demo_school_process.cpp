/*
 * Runs the demo school program as a child for the length of one object. The constructors first
 * create a temporary root folder, then Launch spawns the program with stdout on a pipe and stderr
 * in a file under that root. ReadReadyLine then reads the first stdout line to learn the ports.
 * pid_ is the shared state: WaitForExit and Stop clear it once the child is reaped, and the
 * destructor signals only a child that is still recorded. The destructor then closes the pipe and
 * deletes the root folder. The move constructor hands all of this to the new object and leaves the
 * old one with nothing to stop or delete.
 */
#include "demo_school_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

#include "support/temp_folders.h"

extern char** environ;

namespace orin::test {
namespace {

std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orin-demo-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder. The
  // added '/' lets callers append file names directly.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern + "/";
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shell convention, so a child ended by SIGTERM (15) reports 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

CDemoSchoolProcess::CDemoSchoolProcess(const std::vector<std::string>& extra) : root_(MakeTempFolder()) {
  data_folder_ = root_ + "data/";
  // Port 0 asks for a free port on each listener. The real numbers are learned from the ready
  // line, not from these arguments.
  std::vector<std::string> arguments = {"--http-port", "0", "--udp-port", "0", "--dc-ports", "0,0,0",
                                        "--data", data_folder_};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  Launch(arguments);
  ReadReadyLine(15000);
}

// The bool only tells this overload apart from the public one. The root folder is still made
// because the stderr file lives there, but no --data is added and data_folder_ stays empty.
CDemoSchoolProcess::CDemoSchoolProcess(const std::vector<std::string>& arguments, bool)
    : root_(MakeTempFolder()) {
  Launch(arguments);
  ReadReadyLine(15000);
}

CDemoSchoolProcess CDemoSchoolProcess::WithArguments(const std::vector<std::string>& arguments) {
  return CDemoSchoolProcess(arguments, true);
}

CDemoSchoolProcess::CDemoSchoolProcess(CDemoSchoolProcess&& other) noexcept
    : pid_(other.pid_),
      stdout_fd_(other.stdout_fd_),
      root_(std::move(other.root_)),
      data_folder_(std::move(other.data_folder_)),
      ready_line_(std::move(other.ready_line_)),
      http_port_(other.http_port_),
      udp_port_(other.udp_port_),
      dc_ports_(std::move(other.dc_ports_)) {
  // Cleared so the moved-from object's destructor neither signals the child, closes the pipe nor
  // deletes the folder now owned by this one.
  other.pid_ = -1;
  other.stdout_fd_ = -1;
  other.root_.clear();
}

CDemoSchoolProcess::~CDemoSchoolProcess() {
  // Stop falls back to SIGKILL after 10 s, so destruction never leaves the child running or
  // unreaped.
  if (pid_ > 0) Stop(SIGTERM, 10000);
  if (stdout_fd_ >= 0) close(stdout_fd_);
  if (!root_.empty()) {
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing inside a destructor.
    std::filesystem::remove_all(root_, ignored);
  }
}

void CDemoSchoolProcess::Launch(const std::vector<std::string>& arguments) {
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child. The dup2 onto fd 1 creates a copy without
  // that flag, so the child still holds only its stdout end.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  std::string error_file = root_ + "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The open happens in the child, so stderr goes straight to root_/stderr.txt and ErrorText can
  // read it while the program runs.
  posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv_text = {ORIN_DEMO_SCHOOL_PROGRAM};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into argv_text's strings, so argv_text must outlive the posix_spawn call. The
  // program path doubles as argv[0].
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  int result = posix_spawn(&pid_, ORIN_DEMO_SCHOOL_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end; otherwise the read in ReadReadyLine would never see
  // end-of-file when the child exits early.
  close(out[1]);
  stdout_fd_ = out[0];
  if (result != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + std::string(ORIN_DEMO_SCHOOL_PROGRAM));
  }
}

void CDemoSchoolProcess::ReadReadyLine(int timeout_ms) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The remaining time is recomputed before each poll, so the whole wait stays within timeout_ms.
  // Every early return leaves ready_line_ empty, which is what ready() reports.
  while (text.find('\n') == std::string::npos) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) return;
    pollfd fd = {stdout_fd_, POLLIN, 0};
    if (poll(&fd, 1, left) <= 0) return;
    char buffer[256];
    ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
    if (n <= 0) return;  // the program ended without its line
    text.append(buffer, static_cast<size_t>(n));
  }
  std::smatch match;
  // Only the first line counts; any bytes after its newline are dropped.
  std::string line = text.substr(0, text.find('\n'));
  static const std::regex kReady(R"(demo school listening http=(\d+) udp=(\d+) dc=([\d,]+))");
  // regex_match must cover the whole line. For example, "demo school listening http=8080 udp=9000
  // dc=7001,7002,7003" gives http 8080, udp 9000 and dc_ports {7001, 7002, 7003}.
  if (!std::regex_match(line, match, kReady)) return;
  ready_line_ = line;
  http_port_ = std::stoi(match[1]);
  udp_port_ = std::stoi(match[2]);
  std::string ports = match[3];
  for (size_t start = 0; start < ports.size();) {
    size_t comma = ports.find(',', start);
    // For the last number comma is npos, and substr then takes the rest of the string.
    dc_ports_.push_back(std::stoi(ports.substr(start, comma - start)));
    start = comma == std::string::npos ? ports.size() : comma + 1;
  }
}

std::string CDemoSchoolProcess::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + path;
}

std::string CDemoSchoolProcess::CentreUrl(size_t index, const std::string& path) const {
  // at() throws std::out_of_range when index is not below the number of ports in the ready line.
  return "http://127.0.0.1:" + std::to_string(dc_ports_.at(index)) + path;
}

int CDemoSchoolProcess::WaitForExit(int timeout_ms) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG makes the check non-blocking; the loop retries every 10 ms until the deadline.
    // Clearing pid_ after reaping makes later calls return -1 at once.
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return ExitCodeOf(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

int CDemoSchoolProcess::Stop(int signal_number, int timeout_ms) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal_number);
  int code = WaitForExit(timeout_ms);
  // The pid_ > 0 test tells a time-out apart from a child that was reaped with a -1 exit code. The
  // blocking waitpid after SIGKILL reaps the child so no zombie remains.
  if (code == -1 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  return code;
}

std::string CDemoSchoolProcess::ErrorText() const { return ReadFile(root_ + "stderr.txt"); }

}  // namespace orin::test
