#include "course/fetch_engine.h"

#include <mutex>

#include "course/curl_fetch_engine.h"

namespace orin {
namespace {

std::mutex g_engine_lock;  // guards g_engine
std::unique_ptr<CCurlFetchEngine> g_engine;

}  // namespace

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
  if (task.notifyMessage == 0 || task.notifyWindow == kNoWindow) return;
  PostMessage(task.notifyWindow, task.notifyMessage, 0, 0, std::move(notice));
}

std::unique_ptr<FetchNotice> TakeFetchNotice(Message& message) {
  if (!dynamic_cast<FetchNotice*>(message.payload.get())) return nullptr;
  return std::unique_ptr<FetchNotice>(static_cast<FetchNotice*>(message.payload.release()));
}

IFetchEngine* GetFetchEngine() {
  std::lock_guard<std::mutex> guard(g_engine_lock);
  if (!g_engine) g_engine = std::make_unique<CCurlFetchEngine>();
  return g_engine.get();
}

void CloseFetchEngine(IFetchEngine* engine) {
  std::unique_ptr<CCurlFetchEngine> closing;
  {
    std::lock_guard<std::mutex> guard(g_engine_lock);
    if (!engine || engine != g_engine.get()) return;
    closing = std::move(g_engine);
  }
  closing->Close();
}

}  // namespace orin
