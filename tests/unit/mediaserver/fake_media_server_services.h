#pragma once
// The media server's services on instances of the test's own: an application context read from
// the test's OrinPlayer.ini, a course database in the test's data folder, service origins
// configured by that context, and the engine the test gives. The context and the database are
// also the process's own while the object lives (code below the server that reaches them through
// GetContext()/GetCourseDB() sees the same ones); the previous owners come back afterwards.
#include <string>

#include "app/app_context.h"
#include "common/process_service.h"
#include "mediaserver/media_server_services.h"
#include "net/service_origins.h"
#include "storage/course_db.h"

namespace orin::test {

class FakeMediaServerServices : public IMediaServerServices {
 public:
  // `dataFolder` and `programFolder` end with "/"; create it after OrinPlayer.ini is written.
  FakeMediaServerServices(const std::string& dataFolder, const std::string& programFolder, IFetchEngine* engine)
      : db(dataFolder + "DB/orinplayer_v21.db"),
        origins(context),
        dataFolder_(dataFolder),
        programFolder_(programFolder),
        engine_(engine) {}

  int UserId() override { return context.UserId(); }
  std::string UserName() override { return context.UserName(); }
  std::string WebHostWithPort() override { return context.WebHostWithPort(); }
  AppOptionsRecord DownloadOptions() override { return context.GetDownloadOptions(); }
  std::string DefaultCacheFolder() override { return dataFolder_ + "OPlayerCourses/"; }
  int ActiveDownloadCount() override { return context.ActiveDownloadCount(); }
  void AddActiveDownload(DownloadPair& pair, bool displaceOldest) override {
    context.AddActiveDownload(pair, displaceOldest);
  }
  void ReportStatus(int courseId, int fileId, const std::string& status) override {
    context.ReportStatus(courseId, fileId, status);
  }
  void RememberResumePoint(int courseId, int fileId, int second, int page) override {
    db.SaveResumePoint(ResumePointRecord{context.UserName(), courseId, fileId, second, page});
  }
  bool QueryDownload(const std::string& user, int courseId, int fileId, DownloadRecord& record) override {
    return db.QueryDownload(user, courseId, fileId, record);
  }
  bool IsServiceAddress(const std::string& url, int mediaServerPort) override {
    return origins.Allows(url, mediaServerPort);
  }
  IFetchEngine* FetchEngine() override { return engine_; }
  std::string FlashFolder() override { return programFolder_ + "Flash/"; }

  CAppContext context;
  CCourseDB db;
  CServiceOrigins origins;
  CProcessService<CAppContext> installedContext{context};
  CProcessService<CCourseDB> installedDb{db};

 private:
  std::string dataFolder_, programFolder_;
  IFetchEngine* engine_;
};

}  // namespace orin::test
