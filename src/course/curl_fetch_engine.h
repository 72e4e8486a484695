#pragma once
// Our download engine behind IFetchEngine, on libcurl. Each stream (a media server connection's
// task) and each file download runs on its own thread; the engine keeps at most one download per
// cache file and joins every thread it started by the time it is destroyed.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "course/fetch_engine.h"

namespace orin {

class CCacheDownload;
class CStreamTask;

class CCurlFetchEngine : public IFetchEngine {
 public:
  CCurlFetchEngine();
  // Stops every stream and download and joins their threads.
  ~CCurlFetchEngine() override;

  bool Start() override;
  void SetUser(const std::string& userName, int userId) override;
  bool AddTask(const FetchTask& task, FetchDataCallback callback) override;
  void StopSocketTask(int socket, int reserved) override;
  void StopTask(int courseId, int fileId, int reserved) override;
  void ReleaseSocket(int socket) override;
  void FreeNotice(std::unique_ptr<FetchNotice> notice) override;
  void SetFileServers(const std::string& server1, const std::string& server2) override;

  // Any thread. Ends every stream and download and waits for their threads (Close of the owner).
  void Close();
  // Any thread. Streams and downloads whose threads still run (tests and diagnostics).
  size_t RunningStreams() const;
  size_t RunningDownloads() const;

 private:
  struct PendingTask {
    FetchTask task;
    FetchDataCallback callback;
  };

  bool Launch(const FetchTask& task, FetchDataCallback callback);
  // The file's running download, started when there is none. Called by streams and downloads.
  std::shared_ptr<CCacheDownload> AcquireDownload(const FetchTask& task, bool forDownloadTask);
  void PostFailed(const FetchTask& task, const std::string& errorText);
  void PostAlreadyComplete(const FetchTask& task, const std::string& path, int64_t size);
  // Joins finished threads; the caller holds tasks_lock_.
  void ReapFinished();

  mutable std::mutex tasks_lock_;  // guards every field below
  bool started_ = false;
  bool closed_ = false;
  std::string userName_;
  int userId_ = 0;
  std::vector<std::string> fileServers_;
  std::vector<PendingTask> pending_;
  std::vector<std::shared_ptr<CCacheDownload>> downloads_;  // at most one running per cache path
  std::vector<std::shared_ptr<CStreamTask>> streams_;
};

}  // namespace orin
