#pragma once
// "/_demo/…": inspection and switches for tests, answered on the web host only, to loopback
// peers only, never logged and never subject to the fault switches themselves.
#include <functional>
#include <string>

#include "route.h"
#include "school_state.h"

namespace orin::demo {

class CTestSwitches {
 public:
  // Stops or restarts a data centre's server; false with *error when that fails.
  using CentreSwitch = std::function<bool(DataCentre& centre, bool up, std::string* error)>;

  CTestSwitches(SchoolState& state, CentreSwitch centre_switch)
      : state_(state), centre_switch_(std::move(centre_switch)) {}

  void Register(const AddRoute& add);

 private:
  // Handlers, called on the web host's worker threads.
  void Users(const CRawQuery& query, httplib::Response& res);
  void User(const CRawQuery& query, httplib::Response& res);
  void Requests(const CRawQuery& query, httplib::Response& res);
  void Progress(const CRawQuery& query, httplib::Response& res);
  void AddFault(const CRawQuery& query, httplib::Response& res);
  void Faults(const CRawQuery& query, httplib::Response& res);
  void Version(const CRawQuery& query, httplib::Response& res);
  void Centres(const CRawQuery& query, httplib::Response& res);
  void JsonStyle(const CRawQuery& query, httplib::Response& res);
  void Permission(const CRawQuery& query, httplib::Response& res);
  void Reset(httplib::Response& res);

  Json::Value CentreList() const;
  static void Reply(httplib::Response& res, const Json::Value& value, int status = 200);
  static void Fail(httplib::Response& res, const std::string& message);

  SchoolState& state_;
  CentreSwitch centre_switch_;
};

}  // namespace orin::demo
