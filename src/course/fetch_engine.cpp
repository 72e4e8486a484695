/*
 * Builds, posts and unpacks the engine's status notices, and finds or closes the process's single
 * engine through its process service.
 */
#include "course/fetch_engine.h"

#include "common/process_service.h"
#include "course/curl_fetch_engine.h"

namespace orin {

std::unique_ptr<FetchNotice> MakeFetchNotice(const FetchTask& task, int status) {
  auto notice = std::make_unique<FetchNotice>();
  notice->status = status;
  notice->courseId = task.courseId;
  notice->fileId = task.fileId;
  notice->slaveFileId = task.slaveFileId;
  notice->fileType = task.fileType;
  return notice;
}

void PostFetchNotice(const FetchTask& task, std::unique_ptr<FetchNotice> notice) {
  // With no notify message or window, the notice is simply destroyed here.
  if (task.notifyMessage == 0 || task.notifyWindow == kNoWindow) return;
  PostMessage(task.notifyWindow, task.notifyMessage, 0, 0, std::move(notice));
}

std::unique_ptr<FetchNotice> TakeFetchNotice(Message& message) {
  // The payload's type is checked before release, so a message carrying some other payload keeps
  // it.
  if (!dynamic_cast<FetchNotice*>(message.payload.get())) return nullptr;
  return std::unique_ptr<FetchNotice>(static_cast<FetchNotice*>(message.payload.release()));
}

IFetchEngine* GetFetchEngine() {
  if (CCurlFetchEngine* engine = CProcessService<CCurlFetchEngine>::Current()) return engine;
  MissingProcessService("The download engine");
}

void CloseFetchEngine(IFetchEngine* engine) {
  CCurlFetchEngine* current = CProcessService<CCurlFetchEngine>::Current();
  // Only the pointer that matches the current engine closes it; any other pointer or nullptr does
  // nothing.
  if (engine && engine == current) current->Close();
}

}  // namespace orin
