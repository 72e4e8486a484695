#include "services/app_services.h"

#include "common/log.h"
#include "mediaserver/local_server_mgr.h"
#include "net/send_learn_progress_task.h"

namespace orin {

CAppServices::CAppServices()
    : contextService_(context_), db_(CourseDBPath()), dbService_(db_), engineService_(engine_) {
  context_.SetStore(&db_);
}

CAppServices::~CAppServices() {
  // Without the main window's shutdown (start-up stopped early, e.g. after handing its command line
  // to a running client) the database is left as it is: its running downloads may be another
  // client's. The workers still end before what they use: the uploader, the server's threads, then
  // the engine's, which call back into the server.
  progressTask_.reset();
  if (mediaServer_) mediaServer_->Stop();
  engine_.Close();
  mediaServer_.reset();
  context_.SetStore(nullptr);
  // The members end from here in the reverse order of their making: the engine, the database
  // (each leaving the process's services first), then the context.
}

CLocalServerMgr* CAppServices::StartMediaServer(WindowHandle notifyWindow) {
  if (mediaServer_ || shutDown_) return mediaServer_.get();
  auto server = std::make_unique<CLocalServerMgr>();
  const std::string error = server->StartListening();
  if (!error.empty()) {
    Log("Error : Start local server manager failed!! it is unbelievable! the Error message is : %s\n", error.c_str());
    return nullptr;
  }
  server->SetFetchEngine(&engine_);
  server->SetNotifyWindow(notifyWindow);
  server->Start();
  mediaServer_ = std::move(server);
  return mediaServer_.get();
}

bool CAppServices::StartProgressUpload(const std::string& user) {
  if (shutDown_) return false;
  if (!progressTask_ || progressTask_->UserName() != user) {
    progressTask_ = std::make_unique<CSendLearnProgressTask>(db_, user);
  }
  return progressTask_->StartUpload();
}

void CAppServices::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  ShutdownCourseDB(db_);
  if (mediaServer_) mediaServer_->Stop();
  engine_.Close();
  mediaServer_.reset();
  progressTask_.reset();
}

}  // namespace orin
