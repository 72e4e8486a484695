#include "net/send_learn_progress_task.h"

#include "net/learn_progress_upload.h"

namespace orin {

CSendLearnProgressTask::CSendLearnProgressTask(CCourseDB& db, std::string userName)
    : db_(db), userName_(std::move(userName)) {}

CSendLearnProgressTask::~CSendLearnProgressTask() { EndThread(true); }

bool CSendLearnProgressTask::StartUpload() {
  EndThread(false);
  return Start();
}

void CSendLearnProgressTask::Stop() {
  EndThread(true);
  // A stop while no upload ran must not end the next one before it begins.
  ClearStop();
}

void CSendLearnProgressTask::Run() {
  UploadLearnProgress(db_, userName_, [this] { return StopRequested(); });
  ClearStop();
}

}  // namespace orin
