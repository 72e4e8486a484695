#pragma once
// Our download engine behind IFetchEngine, on libcurl. Each file download runs on its own thread;
// each stream (a media server connection's task) runs on a stream thread, which the engine keeps
// for the next stream when it is done (a player opens a connection for every seek, and a waiting
// thread answers sooner than a new one). Stream threads are bounded: past kMaxStreamThreads a
// stream waits for a thread, and a thread that finds no stream for a while ends, down to
// kKeptStreamThreads. At most one download runs per cache file. A file whose download could not
// write the cache (a full disk) is not downloaded again for its players, who are served from the
// network instead: the error is reported once per download, not once per seek; a download task
// for the file tries again. Close ends every transfer and joins every thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "course/fetch_engine.h"

namespace orin {

class CCacheDownload;
class CStreamTask;

class CCurlFetchEngine : public IFetchEngine {
 public:
  static constexpr size_t kMaxStreamThreads = 32;
  static constexpr size_t kKeptStreamThreads = 4;
  // How long a stream thread beyond the kept ones waits for a stream before it ends.
  static constexpr std::chrono::milliseconds kStreamIdleTime{30000};

  explicit CCurlFetchEngine(std::chrono::milliseconds streamIdleTime = kStreamIdleTime);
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
  // Any thread. Stream threads that have not ended, busy or waiting for a stream.
  size_t StreamThreads() const;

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
  // Joins finished downloads and forgets finished streams; the caller holds tasks_lock_.
  void ReapFinished();
  // A stream thread: runs queued streams until the engine closes, or until it has waited
  // streamIdleTime_ for one while more than kKeptStreamThreads exist.
  void StreamThread();
  // The calling stream thread leaves the pool; the caller holds tasks_lock_.
  void EndIdleStreamThread();
  // A download thread, before it reports the error: the cache file could not be written.
  void NoteCacheUnwritable(const std::string& finalPath);

  const std::chrono::milliseconds streamIdleTime_;

  mutable std::mutex tasks_lock_;  // guards every field below
  bool started_ = false;
  bool closed_ = false;
  std::string userName_;
  int userId_ = 0;
  std::vector<std::string> fileServers_;
  std::vector<PendingTask> pending_;
  std::vector<std::shared_ptr<CCacheDownload>> downloads_;  // at most one running per cache path
  std::vector<std::shared_ptr<CStreamTask>> streams_;       // not finished yet, or not yet reaped
  std::deque<std::shared_ptr<CStreamTask>> queued_;         // waiting for a stream thread
  std::map<std::thread::id, std::thread> streamThreads_;    // not ended
  std::vector<std::thread> endedStreamThreads_;             // ended on their own, not joined yet
  size_t idleStreamThreads_ = 0;
  std::set<std::string> unwritable_;      // final paths whose download could not write the cache
  std::condition_variable streamQueued_;  // with tasks_lock_
};

}  // namespace orin
