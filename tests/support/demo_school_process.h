#pragma once
// The demo school as a child process for integration tests: started on free loopback ports with
// its own data folder, stopped (SIGTERM, then SIGKILL after a grace period) on destruction.
//
// The test program names the executable: its extra.cmake adds
//   add_dependencies(${target} orin-demo-school)
//   target_compile_definitions(${target} PRIVATE ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>")
// and the test passes ORIN_DEMO_SCHOOL_EXE to the constructor.
#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orin::test {

// Header-only, so any test program can use it without a change to the support library's sources.
class DemoSchoolProcess {
 public:
  struct Reply {
    long status = 0;  // 0 when the request failed
    std::string body;
  };

  static constexpr int kStartLimitMs = 20000;
  static constexpr int kStopGraceMs = 5000;

  // Starts `program` with --http-port 0 --udp-port 0 --dc-ports 0,0,0 --data `dataFolder` and
  // waits for its "demo school listening …" line. Check Started() and Error().
  // `extraArguments` follow those (for example "--media", a folder).
  DemoSchoolProcess(const std::string& program, const std::string& dataFolder,
                    const std::vector<std::string>& extraArguments = {}) {
    Start(program, dataFolder, extraArguments);
  }
  ~DemoSchoolProcess() { Stop(); }
  DemoSchoolProcess(const DemoSchoolProcess&) = delete;
  DemoSchoolProcess& operator=(const DemoSchoolProcess&) = delete;

  bool Started() const { return httpPort_ > 0; }
  const std::string& Error() const { return error_; }
  int HttpPort() const { return httpPort_; }
  int UdpPort() const { return udpPort_; }
  const std::vector<int>& CentrePorts() const { return centrePorts_; }
  // "127.0.0.1:<http port>"
  std::string WebHost() const { return "127.0.0.1:" + std::to_string(httpPort_); }

  // A GET of "http://127.0.0.1:<http port>" + target through libcurl (independent of the
  // client's own HTTP code), for the "/_demo/…" switches and inspection.
  Reply Get(const std::string& target) const {
    Reply reply;
    CURL* curl = curl_easy_init();
    if (!curl) return reply;
    const std::string url = "http://" + WebHost() + target;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(curl);
    return reply;
  }

  // Parses "demo school listening http=N udp=M dc=P1,P2,…"; false when the line is not one.
  static bool ParseReadyLine(const std::string& line, int* http, int* udp, std::vector<int>* centres) {
    int consumed = 0;
    if (std::sscanf(line.c_str(), "demo school listening http=%d udp=%d dc=%n", http, udp, &consumed) != 2 ||
        consumed == 0) {
      return false;
    }
    centres->clear();
    std::stringstream list(line.substr(static_cast<size_t>(consumed)));
    std::string port;
    while (std::getline(list, port, ',')) {
      if (!port.empty()) centres->push_back(std::atoi(port.c_str()));
    }
    return *http > 0;
  }

 private:
  static size_t AppendBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
  }

  void Start(const std::string& program, const std::string& dataFolder, const std::vector<std::string>& extraArguments) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
      error_ = "pipe failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<std::string> arguments = {program,         "--http-port", "0",      "--udp-port", "0",
                                          "--dc-ports",    "0,0,0",       "--data", dataFolder};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failed != 0) {
      pid_ = -1;
      close(pipeEnds[0]);
      error_ = "cannot start " + program;
      return;
    }
    const std::string line = ReadLine(pipeEnds[0], kStartLimitMs);
    // Nothing else is printed on standard output; the demo ignores SIGPIPE.
    close(pipeEnds[0]);
    if (!ParseReadyLine(line, &httpPort_, &udpPort_, &centrePorts_)) {
      error_ = "no ready line from the demo school, got \"" + line + "\"";
      httpPort_ = 0;
      Stop();
    }
  }

  static std::string ReadLine(int fd, int limitMs) {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < until) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      char c;
      if (read(fd, &c, 1) != 1) break;
      if (c == '\n') break;
      line += c;
    }
    return line;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGraceMs);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int httpPort_ = 0;
  int udpPort_ = 0;
  std::vector<int> centrePorts_;
  std::string error_;
};

}  // namespace orin::test
