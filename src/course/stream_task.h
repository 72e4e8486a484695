#pragma once
// A media server connection's task: delivers a file's bytes from the task's start offset to the
// data callback, in order, on one of the engine's stream threads. The bytes come from the cache file when it is
// complete; otherwise from the file's download as it grows; and from a Range request of its own
// (which writes nothing to the cache) when the start lies beyond what is downloaded or the
// download ends early.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "course/fetch_engine.h"

namespace orin {

class CCacheDownload;
class CCurlTransfer;

class CStreamTask {
 public:
  // Gives the file's download, starting it when none runs.
  using DownloadSource = std::function<std::shared_ptr<CCacheDownload>(const FetchTask&)>;

  // Bytes handed to the callback at a time when they come from the cache; the first piece is
  // smaller, so that the player's first bytes leave sooner.
  static constexpr size_t kChunkSize = 256 * 1024;
  static constexpr size_t kFirstChunkSize = 16 * 1024;

  CStreamTask(const FetchTask& task, FetchDataCallback callback, DownloadSource source);
  ~CStreamTask();
  CStreamTask(const CStreamTask&) = delete;
  CStreamTask& operator=(const CStreamTask&) = delete;

  // A stream thread. Delivers the bytes, using `buffer` (the thread's own, at least kChunkSize),
  // then tells the task's end callback how the stream ended.
  void Run(std::vector<char>& buffer);

  // Any thread.
  int Socket() const { return task_.socket; }
  int CourseId() const { return task_.courseId; }
  int FileId() const { return task_.fileId; }
  // The download this stream follows or started; nullptr while it has none.
  std::shared_ptr<CCacheDownload> Download() const;
  // No more chunks: Run returns as soon as the current chunk is delivered.
  void Stop();
  bool StopRequested() const { return stop_.load(); }
  // Run has returned (or will not run: the stream was stopped before it began).
  bool Finished() const { return finished_.load(); }
  void MarkFinished() { finished_.store(true); }

 private:
  // Each returns false when the stream was stopped or the bytes could not be had.
  bool DeliverAll();
  bool ServeFromCacheFile(int fd, int64_t fileSize);
  bool FollowDownload(const std::shared_ptr<CCacheDownload>& download);
  bool FetchDirectly(int64_t from);
  bool Deliver(const char* data, int64_t size);
  void PostAlreadyComplete(int64_t fileSize);

  const FetchTask task_;
  const FetchDataCallback callback_;
  const DownloadSource source_;

  // Size of the next piece read from a file.
  size_t NextChunkSize();

  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};

  // Stream thread only.
  int64_t position_ = 0;   // file offset of the next byte to deliver
  int64_t fileSize_ = -1;  // length of the whole file once known
  bool firstChunk_ = true;
  int64_t completeFileSize_ = -1;  // the cache file was complete: say so after the first chunk
  char* buffer_ = nullptr;
  StreamEnd failure_ = StreamEnd::kFailed;  // why the bytes could not be had, when they could not

  mutable std::mutex lock_;  // guards download_ and transfer_
  std::shared_ptr<CCacheDownload> download_;
  CCurlTransfer* transfer_ = nullptr;
};

}  // namespace orin
