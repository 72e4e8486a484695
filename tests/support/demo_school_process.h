#pragma once
// The demo school as a child process for tests: started on free loopback ports (--http-port 0
// --site-port 0 --udp-port 0 --dc-ports 0,0,0), ready once its "demo school listening …" line arrived, its
// standard error kept in a file, stopped with SIGTERM (then SIGKILL) when the object goes.
//
// The test program names the executable: its extra.cmake adds
//   add_dependencies(${target} orin-demo-school)
//   target_compile_definitions(${target} PRIVATE ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>")
// and the test passes ORIN_DEMO_SCHOOL_EXE to the constructor.
#include <sys/types.h>

#include <string>
#include <vector>

namespace orin::test {

// OrinPlayer.ini for a client of a demo school on these ports: the service, sign-in and download
// hosts, and the site tabs' web site; `innerTest` sets the run mode that skips the version check.
std::string ClientIniFor(int httpPort, int sitePort, bool innerTest = true);

// A loopback TCP port that nothing listens on (taken and given back): a school that cannot be
// reached. 0 when no port could be had.
int UnusedLoopbackPort();

class DemoSchoolProcess {
 public:
  static constexpr int kStartLimitMs = 20000;
  static constexpr int kStopGraceMs = 10000;

  // Starts `program` on free ports with `dataFolder` ("" for a fresh one in a temporary folder,
  // removed with the object); `extraArguments` follow the others (for example "--media", a folder).
  // Never throws: check Started() and Error().
  explicit DemoSchoolProcess(const std::string& program, const std::string& dataFolder = "",
                             const std::vector<std::string>& extraArguments = {});
  // Starts `program` with exactly these arguments (for command-line tests).
  static DemoSchoolProcess WithArguments(const std::string& program, const std::vector<std::string>& arguments);
  ~DemoSchoolProcess();
  DemoSchoolProcess(const DemoSchoolProcess&) = delete;
  DemoSchoolProcess& operator=(const DemoSchoolProcess&) = delete;

  bool Started() const { return httpPort_ > 0; }
  // Why it did not start, with what the program wrote to standard error; "" once started.
  std::string Error() const;
  // What the program wrote to standard error so far.
  std::string ErrorOutput() const;

  int HttpPort() const { return httpPort_; }
  int UdpPort() const { return udpPort_; }
  int SitePort() const { return sitePort_; }  // the web site of the client's site tabs
  const std::vector<int>& CentrePorts() const { return centrePorts_; }
  const std::string& DataFolder() const { return dataFolder_; }  // ends with "/" when made here
  // "127.0.0.1:<http port>"
  std::string WebHost() const;
  // "http://127.0.0.1:<http port>" + path, and the same for data centre `index`.
  std::string Url(const std::string& path) const;
  std::string CentreUrl(size_t index, const std::string& path) const;
  // "http://127.0.0.1:<site port>" + path.
  std::string SiteUrl(const std::string& path) const;
  // OrinPlayer.ini for a client of this school (see ClientIniFor).
  std::string ClientIni(bool innerTest = true) const { return ClientIniFor(httpPort_, sitePort_, innerTest); }

  // Sends `signalNumber` and waits up to `timeoutMs`; the exit code (128 + signal when ended by
  // one), or -1 when it did not end in time (it is then killed) or had ended already.
  int Stop(int signalNumber, int timeoutMs);
  // Waits for an exit that comes without a signal (a bad command line); -1 on time-out.
  int WaitForExit(int timeoutMs);

  // Parses "demo school listening http=N udp=M dc=P1,P2,… site=S" (the site part may be missing:
  // *site is then 0); false when the line is not one.
  static bool ParseReadyLine(const std::string& line, int* http, int* udp, std::vector<int>* centres,
                             int* site = nullptr);

 private:
  struct ExactArguments {};
  DemoSchoolProcess(ExactArguments, const std::string& program, const std::vector<std::string>& arguments);
  bool MakeRoot();
  void Start(const std::string& program, const std::vector<std::string>& arguments);
  void ReadReadyLine();

  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  std::string root_;  // temporary folder holding the standard error file (and a fresh data folder)
  std::string dataFolder_;
  std::string error_;
  int httpPort_ = 0;
  int udpPort_ = 0;
  int sitePort_ = 0;
  std::vector<int> centrePorts_;
};

}  // namespace orin::test
