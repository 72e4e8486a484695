#pragma once
// One file's download into the media cache. It writes "<cache path>.downloadtemp", resumes what
// an earlier run left there with a Range request, and renames the file to its final name once
// every byte is in. There is at most one per cache file (the engine sees to that): a file that
// plays while it downloads is fetched once, and the players' streams follow its progress.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/thread.h"
#include "course/fetch_engine.h"
#include "platform/message_bus.h"
#include "platform/unique_fd.h"

namespace orin {

class CCurlTransfer;

// Where a download's notices go.
struct NoticeTarget {
  WindowHandle window = kNoWindow;
  uint32_t message = 0;
  bool operator==(const NoticeTarget&) const = default;
};

class CCacheDownload : public CThread {
 public:
  enum class State { Running, Complete, Failed, Stopped };

  // What a stream needs to know, read at one moment.
  struct Progress {
    State state = State::Running;
    bool headKnown = false;  // the total length is known (or the download ended)
    int64_t available = 0;   // bytes from the start of the file that are in the cache file
    int64_t total = -1;      // length of the whole file, -1 while unknown
  };

  // How often a running download reports its progress, at most.
  static constexpr unsigned kProgressIntervalMs = 500;
  // Attempts after a broken transfer, each resuming where the last one stopped.
  static constexpr int kMaxAttempts = 4;

  // Told on the download's thread, before the error is reported, that the cache file could not
  // be written; given the final path.
  using WriteErrorHandler = std::function<void(const std::string& finalPath)>;

  // `fallbackServers`: hosts ("host" or "host:port") to try when the address's own server does
  // not answer.
  CCacheDownload(const FetchTask& task, std::vector<std::string> fallbackServers,
                 WriteErrorHandler onWriteError = nullptr);
  ~CCacheDownload() override;

  // Any thread.
  const std::string& FinalPath() const { return finalPath_; }
  const std::string& TempPath() const { return tempPath_; }
  int CourseId() const { return task_.courseId; }
  int FileId() const { return task_.fileId; }
  // Also send notices to this window (each target once).
  void AddTarget(NoticeTarget target);
  // A download task (not only a player's stream) wants this file.
  void HoldForDownloadTask() { heldByDownloadTask_ = true; }
  bool HeldByDownloadTask() const { return heldByDownloadTask_; }
  // Ends the download soon; it reports itself stopped.
  void Stop() override;

  Progress Snapshot() const;
  // Waits until the head is known (with `needHead`) or else more than `have` bytes are
  // available, or the download ended, or `abandoned()` says so, or `timeoutMs` passed; returns
  // the progress then. `abandoned` is read under the download's lock.
  template <class Abandoned>
  Progress WaitBeyond(int64_t have, bool needHead, Abandoned abandoned, unsigned timeoutMs);
  // Wakes every waiting stream (a stream that is being stopped calls it).
  void WakeStreams();
  // Opens the file for reading as it is now named (temporary while running, final when
  // complete); -1 on failure.
  unique_fd OpenForReading() const;

  // The Windows error code for an errno value of a failed file operation.
  static int WindowsErrorFromErrno(int error);

 protected:
  void Run() override;

 private:
  enum class Outcome { Complete, Retry, Restart, Failed, Stopped };

  Outcome TransferOnce(const std::string& url, bool& anyResponse);
  Outcome Finish(unique_fd& file, int64_t total);
  Outcome DiskError(int error);
  bool SleepBeforeRetry(unsigned ms);
  void SetAvailable(int64_t available, int64_t total, bool headKnown);
  void End(State state, const std::string& errorText);
  void PostProgress(int64_t received, int64_t total, bool force);
  void PostNotice(int status, int64_t received, int64_t total, const std::string& path, const std::string& errorText);
  void PostDiskError(int windowsError);
  std::vector<std::string> CandidateUrls() const;

  const FetchTask task_;
  const std::vector<std::string> fallbackServers_;
  const WriteErrorHandler onWriteError_;
  const std::string finalPath_;
  const std::string tempPath_;
  std::atomic<bool> heldByDownloadTask_{false};

  mutable std::mutex state_lock_;  // guards the fields below and the file's name (rename)
  std::condition_variable changed_;
  Progress progress_;
  std::vector<NoticeTarget> targets_;
  CCurlTransfer* transfer_ = nullptr;  // the running transfer, for Stop

  // Download thread only.
  std::string lastError_;
  bool restartNext_ = false;  // the next transfer starts the file again from byte 0
  uint64_t lastNoticeMs_ = 0;
  int64_t lastNoticeBytes_ = 0;
  int64_t currentSpeed_ = 0;
  bool noticeSent_ = false;
};

template <class Abandoned>
CCacheDownload::Progress CCacheDownload::WaitBeyond(int64_t have, bool needHead, Abandoned abandoned,
                                                    unsigned timeoutMs) {
  std::unique_lock<std::mutex> lock(state_lock_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    if (abandoned() || progress_.state != State::Running) return true;
    if (needHead) return progress_.headKnown;
    return progress_.available > have;
  });
  return progress_;
}

}  // namespace orin
