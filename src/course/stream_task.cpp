/*
 * Delivers one media connection's byte range on a stream thread. Run calls DeliverAll, which picks
 * the first source that works: a complete cache file read with pread; else the download that the
 * DownloadSource gives, read from its file as it grows; else a Range request of its own through
 * CCurlTransfer, which also finishes a stream whose download fails or ends short. Every piece
 * passes through Deliver, which advances position_. Stop may come from any thread: it sets stop_
 * and, under lock_, cancels the running transfer and wakes the download's waiting streams.
 */
#include "course/stream_task.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/log.h"
#include "course/cache_download.h"
#include "course/curl_transfer.h"
#include "platform/unique_fd.h"

namespace orin {
namespace {

// Bound on one wait for a download's progress; Stop wakes the wait sooner.
constexpr unsigned kWaitSliceMs = 200;

}  // namespace

CStreamTask::CStreamTask(const FetchTask& task, FetchDataCallback callback, DownloadSource source)
    : task_(task), callback_(callback), source_(std::move(source)) {}

CStreamTask::~CStreamTask() = default;

std::shared_ptr<CCacheDownload> CStreamTask::Download() const {
  std::lock_guard<std::mutex> guard(lock_);
  return download_;
}

void CStreamTask::Stop() {
  stop_.store(true);
  std::lock_guard<std::mutex> guard(lock_);
  if (transfer_) transfer_->Cancel();
  if (download_) download_->WakeStreams();
}

size_t CStreamTask::NextChunkSize() {
  size_t size = firstChunk_ ? kFirstChunkSize : kChunkSize;
  firstChunk_ = false;
  return size;
}

void CStreamTask::Run(std::vector<char>& buffer) {
  // buffer_ points into the vector, so the vector must not be resized while Run runs; each file
  // read fills at most kChunkSize of it.
  if (buffer.size() < kChunkSize) buffer.resize(kChunkSize);
  buffer_ = buffer.data();
  bool delivered = DeliverAll();
  // A Stop outranks success: a stream stopped after its last byte still ends as kStopped.
  StreamEnd end = StopRequested() ? StreamEnd::kStopped : delivered ? StreamEnd::kDelivered : failure_;
  if (task_.endCallback) task_.endCallback(task_.socket, end, task_.server);
}

bool CStreamTask::DeliverAll() {
  position_ = std::max<int64_t>(task_.startOffset, 0);
  std::string finalPath = task_.cacheFolder + task_.fileName;
  unique_fd cached(open(finalPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (cached) {
    struct stat info {};
    int64_t size = fstat(cached.get(), &info) == 0 ? info.st_size : -1;
    if (size >= 0) {
      // This is set before serving so that Deliver posts the already-complete notice after the
      // first chunk. If it is still set afterwards, no chunk went out, for example when the start
      // offset is at or past the size, and the notice is posted here.
      completeFileSize_ = size;
      bool delivered = ServeFromCacheFile(cached.get(), size);
      cached.reset();
      if (completeFileSize_ >= 0) PostAlreadyComplete(size);  // nothing was delivered
      return delivered;
    }
    // A cache file whose size cannot be read is passed over for the download path.
    cached.reset();
  }
  if (StopRequested()) return false;
  std::shared_ptr<CCacheDownload> download = source_ ? source_(task_) : nullptr;
  {
    // download_ is published under the lock and stop_ is checked again afterwards. A Stop that
    // came before the store is caught by that check; a Stop that comes after it finds download_ to
    // wake.
    std::lock_guard<std::mutex> guard(lock_);
    download_ = download;
  }
  if (StopRequested()) return false;
  // Without a download source, or when the source gives none, the bytes come from a request of its
  // own.
  return download ? FollowDownload(download) : FetchDirectly(position_);
}

bool CStreamTask::ServeFromCacheFile(int fd, int64_t fileSize) {
  fileSize_ = fileSize;
  while (position_ < fileSize) {
    // Example: a 300 KiB file read from offset 0 goes out as 16 KiB, then 256 KiB, then the last
    // 28 KiB.
    size_t want = static_cast<size_t>(std::min<int64_t>(fileSize - position_, NextChunkSize()));
    ssize_t got = pread(fd, buffer_, want, position_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      Log("Error : Download engine read of %s%s failed at %lld", task_.cacheFolder.c_str(), task_.fileName.c_str(),
          static_cast<long long>(position_));
      return false;
    }
    if (!Deliver(buffer_, got)) return false;
  }
  return true;
}

bool CStreamTask::FollowDownload(const std::shared_ptr<CCacheDownload>& download) {
  auto stopped = [this] { return StopRequested(); };
  CCacheDownload::Progress progress = download->Snapshot();
  // The length must be known before the first chunk; a file sent without one is followed to its end.
  while (!StopRequested() && progress.state == CCacheDownload::State::Running &&
         (!progress.headKnown || progress.total < 0)) {
    progress = download->WaitBeyond(progress.available, !progress.headKnown, stopped, kWaitSliceMs);
  }
  if (StopRequested()) return false;
  // A start beyond the downloaded bytes would have to wait for the whole gap, so it goes to a
  // Range request instead. A start equal to available only waits for the next byte.
  if (progress.state == CCacheDownload::State::Failed || progress.state == CCacheDownload::State::Stopped ||
      position_ > progress.available) {
    return FetchDirectly(position_);
  }
  // fileSize_ is fixed from the download here, so a later FetchDirectly refuses a reply whose
  // length differs.
  fileSize_ = progress.total;
  unique_fd file = download->OpenForReading();
  if (!file) return FetchDirectly(position_);
  int fd = file.get();
  bool delivered = true;
  while (position_ < fileSize_) {
    progress = download->Snapshot();
    if (progress.available > position_) {
      size_t want = static_cast<size_t>(std::min<int64_t>(progress.available - position_, NextChunkSize()));
      ssize_t got = pread(fd, buffer_, want, position_);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        if (!Deliver(buffer_, got)) {
          delivered = false;
          break;
        }
        continue;
      }
      // The download started the file again and cut it: wait for it to come back.
    } else if (progress.state != CCacheDownload::State::Running) {
      // The download ended before this stream's end: the rest comes by a request of its own.
      file.reset();
      return FetchDirectly(position_);
    }
    // Reached when no new bytes are there yet or pread gave 0. It waits at most one slice, so
    // stop_ is checked again every kWaitSliceMs.
    download->WaitBeyond(position_, false, stopped, kWaitSliceMs);
    if (StopRequested()) {
      delivered = false;
      break;
    }
  }
  return delivered;
}

bool CStreamTask::FetchDirectly(int64_t from) {
  if (StopRequested()) return false;
  CCurlTransfer transfer(task_.downloadUrl);
  transfer.SetRangeFrom(from);
  {
    // transfer_ points at this stack object only while Perform runs, and it is cleared under the
    // lock before the object goes, so Stop never cancels a dead transfer. The check after the
    // store catches a Stop that came before it.
    std::lock_guard<std::mutex> guard(lock_);
    transfer_ = &transfer;
  }
  if (StopRequested()) transfer.Cancel();
  int64_t skip = 0;
  std::string problem;
  auto onHead = [&](const TransferHead& head) {
    int64_t size = -1;
    if (head.status == 206 && head.rangeStart == from) {
      // Example: from 1000, with no complete length and a body of 500 bytes, the size is 1500.
      size = head.completeLength >= 0 ? head.completeLength : (head.bodyLength >= 0 ? from + head.bodyLength : -1);
    } else if (head.status == 200) {
      skip = from;  // the server sends the whole file: drop what lies before the offset
      size = head.completeLength;
    } else {
      problem =
          "HTTP status " + std::to_string(head.status) + (head.status == 206 ? " from another offset" : std::string());
      failure_ = head.status == 404   ? StreamEnd::kNotFound
                 : head.status == 416 ? StreamEnd::kOutOfRange
                                      : StreamEnd::kFailed;
      return false;
    }
    if (size < 0 || (fileSize_ >= 0 && size != fileSize_)) {
      problem = "the length of the file is unknown or changed";
      return false;
    }
    fileSize_ = size;
    return true;
  };
  auto onData = [&](const char* data, size_t size) {
    if (skip > 0) {
      // Example: skip 1000 with pieces of 600 bytes. The first piece is dropped whole, leaving
      // skip at 400; the second loses 400 bytes and delivers 200.
      size_t dropped = static_cast<size_t>(std::min<int64_t>(skip, static_cast<int64_t>(size)));
      skip -= static_cast<int64_t>(dropped);
      data += dropped;
      size -= dropped;
      if (size == 0) return true;
    }
    return Deliver(data, static_cast<int64_t>(size));
  };
  CCurlTransfer::Result result = transfer.Perform(onHead, onData);
  {
    std::lock_guard<std::mutex> guard(lock_);
    transfer_ = nullptr;
  }
  if (result == CCurlTransfer::Result::Done) return true;
  // A transfer ended by a callback that returned false without setting a problem (a stop) logs
  // nothing.
  if (result == CCurlTransfer::Result::Failed) problem = transfer.ErrorText();
  if (!problem.empty()) {
    Log("Error : Download engine could not fetch %s from %lld: %s", task_.downloadUrl.c_str(),
        static_cast<long long>(from), problem.c_str());
  }
  return false;
}

bool CStreamTask::Deliver(const char* data, int64_t size) {
  if (StopRequested()) return false;
  // The callback's total is the stream's length from its start offset: a 5000-byte file from
  // offset 1000 gives 4000. It is 0 while the length is unknown.
  int64_t total = std::max<int64_t>(fileSize_ - std::max<int64_t>(task_.startOffset, 0), 0);
  callback_(task_.socket, data, size, total, task_.fileType, task_.server);
  position_ += size;
  if (completeFileSize_ >= 0) {  // the player has its first bytes; now the notice
    PostAlreadyComplete(completeFileSize_);
    completeFileSize_ = -1;
  }
  // A Stop that arrives during the callback ends the stream after this chunk.
  return !StopRequested();
}

void CStreamTask::PostAlreadyComplete(int64_t fileSize) {
  auto notice = MakeFetchNotice(task_, kFetchStatusAlreadyComplete);
  notice->totalLength = fileSize;
  notice->receivedLength = fileSize;
  notice->localPath = task_.cacheFolder + task_.fileName;
  PostFetchNotice(task_, std::move(notice));
}

}  // namespace orin
