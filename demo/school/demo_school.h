#pragma once
// The demo school: the web host (pages, service replies, media, installer, "/_demo/" switches) on
// one port, the web site of the client's site tabs on another, each data centre (media only, at its
// own byte rate) on its own port, and the version server on a UDP port; all on 127.0.0.1.
#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demo_options.h"
#include "media_library.h"
#include "school_pages.h"
#include "school_state.h"
#include "service_api.h"
#include "test_switches.h"

namespace orin::demo {

class CDemoSchool {
 public:
  explicit CDemoSchool(const DemoOptions& options);
  ~CDemoSchool();
  CDemoSchool(const CDemoSchool&) = delete;
  CDemoSchool& operator=(const CDemoSchool&) = delete;

  // Main thread.
  // Binds every port and starts serving; false with *error when a port or folder fails.
  bool Start(std::string* error);
  // "demo school listening http=<port> udp=<port> dc=<p1,p2,…> site=<port>"
  std::string ReadyLine() const;
  // Stops every server and joins its threads; long replies end early.
  void Stop();

 private:
  struct CentreServer {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
  };

  std::unique_ptr<httplib::Server> MakeServer(const std::string& name, size_t workers);
  // Route registration that applies the fault switches and the data centre's rate.
  AddRoute Router(httplib::Server& server, const std::string& name, const DataCentre* centre);
  void Handle(const std::string& name, const DataCentre* centre, const RouteHandler& handler,
              const httplib::Request& req, httplib::Response& res);
  void LogRequest(const std::string& name, const httplib::Request& req, int status, const std::string& note);
  static bool Bind(httplib::Server& server, int port, int* bound, const std::string& what, std::string* error);
  bool StartCentre(DataCentre& centre, std::string* error);  // caller holds centres_lock_
  void StopCentre(DataCentre& centre);                       // caller holds centres_lock_
  bool SwitchCentre(DataCentre& centre, bool up, std::string* error);

  DemoOptions options_;
  SchoolState state_;
  CServiceApi api_;
  CSchoolPages pages_;
  CMediaLibrary media_;
  CTestSwitches switches_;

  std::unique_ptr<httplib::Server> main_;
  std::thread main_thread_;
  std::unique_ptr<httplib::Server> site_;
  std::thread site_thread_;
  std::mutex centres_lock_;                   // guards centre_servers_ (the "/_demo/dc" switch against shutdown)
  std::vector<CentreServer> centre_servers_;  // one per state_.centres entry
  bool stopped_ = false;
};

}  // namespace orin::demo
