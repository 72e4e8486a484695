/*
 * Carries out fetch tasks. Each is checked first: its cache name must pass IsSafeCacheName, its
 * folder must be non-empty, and its address must be http or https. A task with a callback becomes
 * a stream task run on a capped pool of stream threads. One without a callback becomes a download
 * into the cache folder, unless the file is already there. A task for a path that already has a
 * running download joins it as another notice target. tasks_lock_ guards every list. Tasks added
 * before Start are held and launched by it. Close stops everything, then joins the stream threads
 * and the downloads.
 */
#include "course/curl_fetch_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "common/log.h"
#include "course/cache_download.h"
#include "course/cache_file_name.h"
#include "course/stream_task.h"

namespace orin {
namespace {

bool IsHttpAddress(const std::string& url) {
  auto startsWith = [&](const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

// Size of a regular file, -1 when there is none.
int64_t RegularFileSize(const std::string& path) {
  struct stat info {};
  // A directory or a missing path gives -1. An empty file gives 0, which the caller treats as
  // complete.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

}  // namespace

CCurlFetchEngine::CCurlFetchEngine(std::chrono::milliseconds streamIdleTime) : streamIdleTime_(streamIdleTime) {}

CCurlFetchEngine::~CCurlFetchEngine() { Close(); }

bool CCurlFetchEngine::Start() {
  std::vector<PendingTask> pending;
  {
    std::lock_guard<std::mutex> guard(tasks_lock_);
    if (closed_) return false;
    started_ = true;
    // The held tasks are taken out under the lock and re-added after it is released, because
    // AddTask takes the lock itself. started_ is set first, so they launch instead of being held
    // again.
    pending.swap(pending_);
  }
  for (const PendingTask& waiting : pending) AddTask(waiting.task, waiting.callback);
  return true;
}

void CCurlFetchEngine::SetUser(const std::string& userName, int userId) {
  std::lock_guard<std::mutex> guard(tasks_lock_);
  userName_ = userName;
  userId_ = userId;
}

void CCurlFetchEngine::SetFileServers(const std::string& server1, const std::string& server2) {
  std::lock_guard<std::mutex> guard(tasks_lock_);
  fileServers_.clear();
  for (const std::string& server : {server1, server2}) {
    // Empty servers are left out; the rest keep their order.
    if (!server.empty()) fileServers_.push_back(server);
  }
}

bool CCurlFetchEngine::AddTask(const FetchTask& original, FetchDataCallback callback) {
  FetchTask task = original;
  // The trailing "/" makes folder + name a path inside the folder.
  if (!task.cacheFolder.empty() && task.cacheFolder.back() != '/') task.cacheFolder += '/';
  // A name that could leave the cache folder, or an address that is not the web, is never used.
  if (!IsSafeCacheName(task.fileName) || task.cacheFolder.empty()) {
    Log("Error : Download engine refused the cache file name \"%s\"", task.fileName.c_str());
    PostFailed(task, "the cache file name is not allowed");
    return false;
  }
  if (!IsHttpAddress(task.downloadUrl)) {
    Log("Error : Download engine refused the address \"%s\"", task.downloadUrl.c_str());
    PostFailed(task, "the download address is not an http address");
    return false;
  }
  std::lock_guard<std::mutex> guard(tasks_lock_);
  if (closed_) return false;
  if (!started_) {
    pending_.push_back({task, callback});
    return true;
  }
  // Reaping first means a finished download for the same path is not picked up again.
  ReapFinished();
  return Launch(task, callback);
}

bool CCurlFetchEngine::Launch(const FetchTask& task, FetchDataCallback callback) {
  if (callback) {
    // Runs on the stream thread, which has released the lock while running, so taking it here does
    // not block on its own thread.
    auto stream = std::make_shared<CStreamTask>(task, callback, [this](const FetchTask& wanted) {
      std::lock_guard<std::mutex> guard(tasks_lock_);
      return AcquireDownload(wanted, false);
    });
    // streams_ is used for look-ups by socket and for counting; queued_ is what the threads take
    // work from.
    streams_.push_back(stream);
    queued_.push_back(std::move(stream));
    // A thread is started only when the queued streams outnumber the idle threads. Example: 0 idle
    // threads and 1 queued stream, below the cap, starts one thread.
    if (queued_.size() > idleStreamThreads_ && streamThreads_.size() >= kMaxStreamThreads) {
      // The bound holds: the stream goes to the first thread that finishes its stream.
      Log("Infor : Download engine: all %zu stream threads are busy; the stream of Socket=%d waits for one.",
          streamThreads_.size(), task.socket);
    } else if (queued_.size() > idleStreamThreads_) {
      try {
        std::thread thread([this] { StreamThread(); });
        std::thread::id id = thread.get_id();
        streamThreads_.emplace(id, std::move(thread));
      } catch (const std::system_error&) {
        Log("Error : Download engine cannot start a stream thread");
        // With no thread at all, the stream can never run, so it is marked finished and taken off
        // the queue. Reaping later removes it from streams_.
        if (streamThreads_.empty()) {
          queued_.back()->MarkFinished();
          queued_.pop_back();
          return false;
        }
      }
    }
    // Also wakes an idle thread when no new thread was started.
    streamQueued_.notify_one();
    return true;
  }
  std::string path = task.cacheFolder + task.fileName;
  int64_t size = RegularFileSize(path);
  // A regular file already at the final path is reported as complete, and no download is started.
  if (size >= 0) {
    PostAlreadyComplete(task, path, size);
    return true;
  }
  return AcquireDownload(task, true) != nullptr;
}

// Called with tasks_lock_ held.
std::shared_ptr<CCacheDownload> CCurlFetchEngine::AcquireDownload(const FetchTask& task, bool forDownloadTask) {
  if (closed_) return nullptr;
  std::string path = task.cacheFolder + task.fileName;
  if (forDownloadTask) {
    // A download task clears the unwritable mark. A stream skips a marked path and gets nullptr.
    unwritable_.erase(path);  // asked for again: the disk may have room now
  } else if (unwritable_.count(path)) {
    return nullptr;  // its player is served from the network; the error was reported once
  }
  for (const auto& download : downloads_) {
    // Only a running download that has not been asked to stop is shared. A download task's hold
    // marks it, so that stopping a socket leaves it running.
    if (download->FinalPath() != path || download->StopRequested()) continue;
    if (download->Snapshot().state != CCacheDownload::State::Running) continue;
    download->AddTarget({task.notifyWindow, task.notifyMessage});
    if (forDownloadTask) download->HoldForDownloadTask();
    return download;
  }
  auto download = std::make_shared<CCacheDownload>(
      task, fileServers_, [this](const std::string& finalPath) { NoteCacheUnwritable(finalPath); });
  if (forDownloadTask) download->HoldForDownloadTask();
  if (!download->Start()) {
    // A download whose thread could not start is not kept.
    PostFailed(task, "the download thread could not be started");
    return nullptr;
  }
  downloads_.push_back(download);
  return download;
}

void CCurlFetchEngine::StopSocketTask(int socket, int /*reserved*/) {
  std::lock_guard<std::mutex> guard(tasks_lock_);
  for (const auto& stream : streams_) {
    if (stream->Socket() != socket) continue;
    stream->Stop();
    std::shared_ptr<CCacheDownload> download = stream->Download();
    // A download held for a download task is not stopped.
    if (download && !download->HeldByDownloadTask()) download->Stop();
  }
  ReapFinished();
}

void CCurlFetchEngine::StopTask(int courseId, int fileId, int /*reserved*/) {
  std::lock_guard<std::mutex> guard(tasks_lock_);
  for (const auto& download : downloads_) {
    // Stops every download of the file, including ones that streams are reading. Only held
    // download tasks, those without a callback, are dropped; held streams stay.
    if (download->CourseId() == courseId && download->FileId() == fileId) download->Stop();
  }
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                [&](const PendingTask& waiting) {
                                  return waiting.task.courseId == courseId && waiting.task.fileId == fileId &&
                                         !waiting.callback;
                                }),
                 pending_.end());
  ReapFinished();
}

// Unlike StopSocketTask, this stops the streams but not their downloads.
void CCurlFetchEngine::ReleaseSocket(int socket) {
  std::lock_guard<std::mutex> guard(tasks_lock_);
  for (const auto& stream : streams_) {
    if (stream->Socket() == socket) stream->Stop();
  }
  ReapFinished();
}

void CCurlFetchEngine::FreeNotice(std::unique_ptr<FetchNotice> notice) { notice.reset(); }

void CCurlFetchEngine::NoteCacheUnwritable(const std::string& finalPath) {
  std::lock_guard<std::mutex> guard(tasks_lock_);
  unwritable_.insert(finalPath);
}

void CCurlFetchEngine::StreamThread() {
  // One buffer per thread, used again for every stream the thread runs.
  std::vector<char> buffer(CStreamTask::kChunkSize);  // kept from stream to stream
  std::unique_lock<std::mutex> lock(tasks_lock_);
  while (true) {
    // The idle count around the wait is what Launch uses to decide whether a new thread is needed.
    ++idleStreamThreads_;
    bool woken = streamQueued_.wait_for(lock, streamIdleTime_, [this] { return closed_ || !queued_.empty(); });
    --idleStreamThreads_;
    if (closed_) return;  // Close joins every thread
    if (!woken) {
      // A timeout ends this thread only while more than kKeptStreamThreads exist; otherwise it
      // waits again.
      if (streamThreads_.size() > kKeptStreamThreads) return EndIdleStreamThread();
      continue;
    }
    std::shared_ptr<CStreamTask> stream = std::move(queued_.front());
    queued_.pop_front();
    // The stream runs without the lock. It is marked finished even when it was stopped before it
    // ran, so reaping can remove it.
    lock.unlock();
    if (!stream->StopRequested()) stream->Run(buffer);
    stream->MarkFinished();
    stream.reset();
    lock.lock();
  }
}

// Called with the lock held. A thread cannot join itself, so it parks its own handle for the next
// thread that ends, or for Close.
void CCurlFetchEngine::EndIdleStreamThread() {
  // A thread that ended before this one has released the lock and is leaving its function:
  // joining it here leaves at most one ended thread unjoined.
  for (std::thread& ended : endedStreamThreads_) ended.join();
  endedStreamThreads_.clear();
  auto self = streamThreads_.find(std::this_thread::get_id());
  // The handle is absent when Close has already taken it.
  if (self == streamThreads_.end()) return;
  endedStreamThreads_.push_back(std::move(self->second));
  streamThreads_.erase(self);
}

void CCurlFetchEngine::Close() {
  std::vector<std::shared_ptr<CStreamTask>> streams;
  std::vector<std::shared_ptr<CCacheDownload>> downloads;
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(tasks_lock_);
    // Once closed, AddTask, Start and AcquireDownload refuse work, and the waiting threads return.
    closed_ = true;
    pending_.clear();
    // Queued streams that never ran are marked finished.
    for (const auto& stream : queued_) stream->MarkFinished();
    queued_.clear();
    streams.swap(streams_);
    downloads.swap(downloads_);
    for (auto& [id, thread] : streamThreads_) threads.push_back(std::move(thread));
    streamThreads_.clear();
    for (std::thread& thread : endedStreamThreads_) threads.push_back(std::move(thread));
    endedStreamThreads_.clear();
    streamQueued_.notify_all();
  }
  // Ask everything to stop first, so that the threads end side by side, then join them.
  for (const auto& stream : streams) stream->Stop();
  for (const auto& download : downloads) download->Stop();
  for (std::thread& thread : threads) thread.join();
  // Downloads are joined last, after the stream threads that may have been using them.
  for (const auto& download : downloads) download->Join(true, UINT32_MAX);
}

// Counts listed streams that are not finished. Finished ones stay listed until they are reaped.
size_t CCurlFetchEngine::RunningStreams() const {
  std::lock_guard<std::mutex> guard(tasks_lock_);
  return static_cast<size_t>(
      std::count_if(streams_.begin(), streams_.end(), [](const auto& stream) { return !stream->Finished(); }));
}

size_t CCurlFetchEngine::StreamThreads() const {
  std::lock_guard<std::mutex> guard(tasks_lock_);
  return streamThreads_.size();
}

size_t CCurlFetchEngine::RunningDownloads() const {
  std::lock_guard<std::mutex> guard(tasks_lock_);
  return static_cast<size_t>(
      std::count_if(downloads_.begin(), downloads_.end(), [](const auto& download) { return download->IsRunning(); }));
}

// Called with the lock held. A download is removed only when it is not running and Join(false, 0)
// returns true.
void CCurlFetchEngine::ReapFinished() {
  streams_.erase(
      std::remove_if(streams_.begin(), streams_.end(), [](const auto& stream) { return stream->Finished(); }),
      streams_.end());
  downloads_.erase(
      std::remove_if(downloads_.begin(), downloads_.end(),
                     [](const auto& download) { return !download->IsRunning() && download->Join(false, 0); }),
      downloads_.end());
}

void CCurlFetchEngine::PostFailed(const FetchTask& task, const std::string& errorText) {
  auto notice = MakeFetchNotice(task, kFetchStatusFailed);
  notice->errorText = errorText;
  PostFetchNotice(task, std::move(notice));
}

// The total and received lengths are both the size of the existing file.
void CCurlFetchEngine::PostAlreadyComplete(const FetchTask& task, const std::string& path, int64_t size) {
  auto notice = MakeFetchNotice(task, kFetchStatusAlreadyComplete);
  notice->totalLength = size;
  notice->receivedLength = size;
  notice->localPath = path;
  PostFetchNotice(task, std::move(notice));
}

}  // namespace orin
