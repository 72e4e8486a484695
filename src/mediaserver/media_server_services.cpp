/*
 * Implements the media server's services by forwarding each call to the process-wide application
 * context, course database, service origins, fetch engine and program or data folders. It keeps no
 * state of its own.
 */
#include "mediaserver/media_server_services.h"

#include "app/app_context.h"
#include "net/service_origins.h"
#include "platform/folders.h"
#include "storage/course_db.h"

namespace orin {
namespace {

class CProcessMediaServerServices final : public IMediaServerServices {
 public:
  int UserId() override { return GetContext().UserId(); }
  std::string UserName() override { return GetContext().UserName(); }
  std::string WebHostWithPort() override { return GetContext().WebHostWithPort(); }
  AppOptionsRecord DownloadOptions() override { return GetContext().GetDownloadOptions(); }
  // The appended suffix makes the result end with "/".
  std::string DefaultCacheFolder() override { return DataFolder() + "OPlayerCourses/"; }
  int ActiveDownloadCount() override { return GetContext().ActiveDownloadCount(); }
  void AddActiveDownload(DownloadPair& pair, bool displaceOldest) override {
    GetContext().AddActiveDownload(pair, displaceOldest);
  }
  void ReportStatus(int courseId, int fileId, const std::string& status) override {
    GetContext().ReportStatus(courseId, fileId, status);
  }
  void RememberResumePoint(int courseId, int fileId, int second, int page) override {
    // The user name is read when the report arrives, so the point is stored under whoever is
    // signed in at that moment.
    GetCourseDB().SaveResumePoint(ResumePointRecord{GetContext().UserName(), courseId, fileId, second, page});
  }
  bool QueryDownload(const std::string& user, int courseId, int fileId, DownloadRecord& record) override {
    return GetCourseDB().QueryDownload(user, courseId, fileId, record);
  }
  bool IsServiceAddress(const std::string& url, int mediaServerPort) override {
    return GetServiceOrigins().Allows(url, mediaServerPort);
  }
  IFetchEngine* FetchEngine() override { return GetFetchEngine(); }
  std::string FlashFolder() override { return ProgramFolder() + "Flash/"; }
};

}  // namespace

IMediaServerServices& ProcessMediaServerServices() {
  // A function-local static, created on the first call with initialization C++ makes thread-safe,
  // and kept until the process ends.
  static CProcessMediaServerServices services;
  return services;
}

}  // namespace orin
