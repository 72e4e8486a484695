#pragma once
// The learning-progress uploader: one object per main window, restarted for every upload, so
// uploads never overlap. It reports nothing; the outcome is in the program log.
#include <string>

#include "common/thread.h"

namespace orin {

class CCourseDB;

class CSendLearnProgressTask : public CThread {
 public:
  // `db` must outlive the task; `userName` is the user current when the task is made.
  CSendLearnProgressTask(CCourseDB& db, std::string userName);
  // Stops a running upload and waits for its thread.
  ~CSendLearnProgressTask() override;

  // Owner thread.
  // Waits without limit for a running upload to end, then starts a new one. False only when the
  // thread cannot be created.
  bool StartUpload();
  // Asks a running upload to end and waits for its thread. The next upload starts afresh.
  void Stop() override;

  const std::string& UserName() const { return userName_; }

 protected:
  void Run() override;

 private:
  CCourseDB& db_;
  const std::string userName_;
};

}  // namespace orin
