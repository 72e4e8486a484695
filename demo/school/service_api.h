#pragma once
// The service's replies that the client and the school's pages read: sign-in, sign-in check and
// sign-out, course detail, play permission, download links, lesson XML, learning progress,
// data-centre list, school domain, version-server address, and the installer download.
#include <json/value.h>

#include <map>
#include <mutex>
#include <string>

#include "catalogue.h"
#include "route.h"
#include "school_state.h"

namespace orin::demo {

class CServiceApi {
 public:
  explicit CServiceApi(SchoolState& state);

  void Register(const AddRoute& add);

 private:
  // Handlers, called on the servers' worker threads.
  void SignIn(const httplib::Request& req, httplib::Response& res);
  void SignOut(const httplib::Request& req, httplib::Response& res);
  void Check(const httplib::Request& req, httplib::Response& res);
  void CourseAction(const httplib::Request& req, httplib::Response& res, const BodyShape& shape);
  void CourseDetail(const CRawQuery& query, httplib::Response& res);
  void PlayPermission(const CRawQuery& query, httplib::Response& res);
  void LessonXml(const CRawQuery& query, httplib::Response& res, const BodyShape& shape);
  void DownloadLinks(const CRawQuery& query, httplib::Response& res);
  void LearnProgress(const httplib::Request& req, httplib::Response& res);
  void DataCentres(const CRawQuery& query, httplib::Response& res);
  void VersionServerAddress(const CRawQuery& query, httplib::Response& res);
  void SchoolDomain(const CRawQuery& query, httplib::Response& res);
  void Installer(const httplib::Request& req, httplib::Response& res, const BodyShape& shape);

  void SendJson(httplib::Response& res, const Json::Value& value, int status = 200) const;
  void Refuse(httplib::Response& res, const std::string& message, int status = 200) const;
  // Why this lesson may not be played or fetched now; "" when it may.
  static std::string LessonRefusal(const LessonRef& lesson);
  std::string NewUuid(const std::string& username, int course_id, int file_id);

  SchoolState& state_;
  std::mutex uuid_lock_;  // guards next_uuid_
  long long next_uuid_;
};

}  // namespace orin::demo
