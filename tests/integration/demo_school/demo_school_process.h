#pragma once
// The demo school as a child process on free ports, for one test: started with --http-port 0
// --udp-port 0 --dc-ports 0,0,0 and a fresh data folder, ready once its "listening" line arrived,
// stopped with SIGTERM when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

namespace orin::test {

class CDemoSchoolProcess {
 public:
  // Starts the demo on free ports with a fresh data folder; `extra` is appended to the arguments.
  explicit CDemoSchoolProcess(const std::vector<std::string>& extra = {});
  // Starts the program with exactly these arguments (for command-line tests).
  static CDemoSchoolProcess WithArguments(const std::vector<std::string>& arguments);
  ~CDemoSchoolProcess();
  CDemoSchoolProcess(CDemoSchoolProcess&& other) noexcept;
  CDemoSchoolProcess(const CDemoSchoolProcess&) = delete;
  CDemoSchoolProcess& operator=(const CDemoSchoolProcess&) = delete;

  bool ready() const { return !ready_line_.empty(); }
  const std::string& ready_line() const { return ready_line_; }
  int http_port() const { return http_port_; }
  int udp_port() const { return udp_port_; }
  const std::vector<int>& dc_ports() const { return dc_ports_; }
  const std::string& data_folder() const { return data_folder_; }

  // "http://127.0.0.1:<http port>" + path.
  std::string Url(const std::string& path) const;
  std::string CentreUrl(size_t index, const std::string& path) const;

  // Sends `signal_number` and waits up to `timeout_ms`; the exit code (128 + signal when killed by
  // one), or -1 when it did not end in time (it is then killed).
  int Stop(int signal_number, int timeout_ms);
  // Waits for an exit that is expected without a signal (bad command line); -1 on time-out.
  int WaitForExit(int timeout_ms);
  // What the program wrote to stderr so far.
  std::string ErrorText() const;

 private:
  CDemoSchoolProcess(const std::vector<std::string>& arguments, bool own_data_folder);
  void Launch(const std::vector<std::string>& arguments);
  void ReadReadyLine(int timeout_ms);

  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string root_;         // temporary folder holding the data folder and the stderr file
  std::string data_folder_;
  std::string ready_line_;
  int http_port_ = 0;
  int udp_port_ = 0;
  std::vector<int> dc_ports_;
};

}  // namespace orin::test
