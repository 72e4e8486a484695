/*
 * Downloads one file into the cache, resuming an earlier partial file and falling back to other
 * servers. Run() walks the candidate addresses and calls TransferOnce() until an outcome ends the
 * loop. Each transfer opens the temporary file, asks for the bytes from its current size on, and
 * checks the reply's head in onHead. It then writes the body in place and publishes progress under
 * state_lock_, which wakes streams blocked in WaitBeyond(). Finish() flushes and renames the file,
 * End() settles the final state, and Stop() cancels the live transfer through transfer_.
 */
#include "course/cache_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "course/curl_transfer.h"
#include "platform/folders.h"
#include "platform/tick.h"

namespace orin {
namespace {

constexpr const char* kTempSuffix = ".downloadtemp";

// pwrite may write fewer bytes than asked, so this loops until all are written and retries EINTR.
// The explicit offset leaves the descriptor's position unused. On false, errno still holds
// pwrite's error for the caller.
bool WriteAllAt(int fd, const char* data, size_t size, int64_t offset) {
  while (size > 0) {
    ssize_t done = pwrite(fd, data, size, offset);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    size -= static_cast<size_t>(done);
    offset += done;
  }
  return true;
}

// "http://host:port/path" with the host part replaced by `server` ("host", "host:port", or
// the same with a scheme and a trailing "/"). Empty when either cannot be read.
std::string OnOtherServer(const std::string& url, std::string server) {
  size_t scheme = server.find("://");
  if (scheme != std::string::npos) server.erase(0, scheme + 3);
  while (!server.empty() && server.back() == '/') server.pop_back();
  size_t hostStart = url.find("://");
  if (server.empty() || hostStart == std::string::npos) return {};
  hostStart += 3;
  size_t hostEnd = url.find('/', hostStart);
  // A URL with nothing after its host cannot be moved to another server.
  if (hostEnd == std::string::npos) return {};
  return url.substr(0, hostStart) + server + url.substr(hostEnd);
}

}  // namespace

CCacheDownload::CCacheDownload(const FetchTask& task, std::vector<std::string> fallbackServers,
                               WriteErrorHandler onWriteError)
    : task_(task),
      fallbackServers_(std::move(fallbackServers)),
      onWriteError_(std::move(onWriteError)),
      finalPath_(task.cacheFolder + task.fileName),
      tempPath_(finalPath_ + kTempSuffix) {
  // Same rule as AddTarget: a target needs both a window and a message.
  if (task.notifyMessage != 0 && task.notifyWindow != kNoWindow) {
    targets_.push_back({task.notifyWindow, task.notifyMessage});
  }
}

CCacheDownload::~CCacheDownload() {
  // Stop() cancels a running transfer and wakes a retry sleep. EndThread then waits for Run(),
  // which uses this object's members, before they are destroyed.
  Stop();
  EndThread(false);
}

void CCacheDownload::AddTarget(NoticeTarget target) {
  if (target.message == 0 || target.window == kNoWindow) return;
  std::lock_guard<std::mutex> guard(state_lock_);
  for (const NoticeTarget& known : targets_) {
    if (known == target) return;
  }
  targets_.push_back(target);
}

void CCacheDownload::Stop() {
  CThread::Stop();
  std::lock_guard<std::mutex> guard(state_lock_);
  // transfer_ is set and cleared under this lock only while TransferOnce's local transfer exists,
  // so Cancel never reaches a destroyed transfer. The notify wakes SleepBeforeRetry and waiting
  // streams.
  if (transfer_) transfer_->Cancel();
  changed_.notify_all();
}

CCacheDownload::Progress CCacheDownload::Snapshot() const {
  std::lock_guard<std::mutex> guard(state_lock_);
  return progress_;
}

void CCacheDownload::WakeStreams() {
  std::lock_guard<std::mutex> guard(state_lock_);
  changed_.notify_all();
}

unique_fd CCacheDownload::OpenForReading() const {
  std::lock_guard<std::mutex> guard(state_lock_);
  // Finish renames and sets Complete under this same lock, so the name chosen here names the file
  // that exists at that moment.
  const std::string& path = progress_.state == State::Complete ? finalPath_ : tempPath_;
  return unique_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

int CCacheDownload::WindowsErrorFromErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case EROFS: return kErrorWriteProtect;
    case ENOENT:
    case ENOTDIR: return 3;  // ERROR_PATH_NOT_FOUND
    case EMFILE:
    case ENFILE: return 4;   // ERROR_TOO_MANY_OPEN_FILES
    case EFBIG: return 223;  // ERROR_FILE_TOO_LARGE
    default: return kErrorWriteFault;
  }
}

// The task's own address always comes first. Fallbacks that cannot be rewritten, or that give the
// same address, are left out.
std::vector<std::string> CCacheDownload::CandidateUrls() const {
  std::vector<std::string> urls{task_.downloadUrl};
  for (const std::string& server : fallbackServers_) {
    std::string other = server.empty() ? std::string() : OnOtherServer(task_.downloadUrl, server);
    if (!other.empty() && other != task_.downloadUrl) urls.push_back(other);
  }
  return urls;
}

void CCacheDownload::Run() {
  // A failure here is only logged; the open in TransferOnce then fails and reports it as a disk
  // error.
  if (!CreateFolders(task_.cacheFolder)) {
    Log("Error : Download engine cannot create the cache folder %s", task_.cacheFolder.c_str());
  }
  std::vector<std::string> urls = CandidateUrls();
  size_t urlIndex = 0;
  int attempts = 0;
  while (true) {
    if (StopRequested()) return End(State::Stopped, {});
    bool anyResponse = false;
    Outcome outcome = TransferOnce(urls[urlIndex], anyResponse);
    switch (outcome) {
      case Outcome::Complete: return End(State::Complete, {});
      case Outcome::Stopped: return End(State::Stopped, {});
      case Outcome::Failed:
        Log("Error : Download of %s failed: %s", urls[urlIndex].c_str(), lastError_.c_str());
        return End(State::Failed, lastError_);
      case Outcome::Restart: restartNext_ = true; [[fallthrough]];
      case Outcome::Retry:
        // Restart only marks the file to start again and is otherwise handled like Retry. urls
        // always holds at least the original address, so urlIndex stays in range.
        if (!anyResponse && urlIndex + 1 < urls.size()) {
          ++urlIndex;  // that server did not answer: the next one is worth a full set of attempts
          attempts = 0;
          continue;
        }
        // With kMaxAttempts 4, one server gets four transfers with waits of 250, 500 and 750 ms
        // between them. The fourth failure ends the download. Switching servers resets the count
        // without waiting.
        if (++attempts >= kMaxAttempts) {
          Log("Error : Download of %s failed: %s", urls[urlIndex].c_str(), lastError_.c_str());
          return End(State::Failed, lastError_);
        }
        if (!SleepBeforeRetry(250u * static_cast<unsigned>(attempts))) return End(State::Stopped, {});
        break;
    }
  }
}

bool CCacheDownload::SleepBeforeRetry(unsigned ms) {
  std::unique_lock<std::mutex> lock(state_lock_);
  // Stop() notifies under this lock, so its wakeup cannot be lost. Progress notifications only
  // make the wait recheck the stop flag.
  changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return StopRequested(); });
  return !StopRequested();
}

CCacheDownload::Outcome CCacheDownload::TransferOnce(const std::string& url, bool& anyResponse) {
  // No O_TRUNC: bytes left by an earlier run stay, and the file's size is the resume offset.
  unique_fd file(open(tempPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!file) return DiskError(errno);
  int fd = file.get();
  struct stat info {};
  if (fstat(fd, &info) != 0) return DiskError(errno);
  int64_t written = info.st_size;
  if (restartNext_) {
    restartNext_ = false;
    if (ftruncate(fd, 0) != 0) return DiskError(errno);
    written = 0;
  }
  // Publishes the resumed size and keeps the known total and head flag.
  SetAvailable(written, Snapshot().total, Snapshot().headKnown);

  CCurlTransfer transfer(url);
  transfer.SetRangeFrom(written);
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    transfer_ = &transfer;
  }
  // A Stop() that came after Run's check but before transfer_ was stored found nothing to cancel;
  // this catches it.
  if (StopRequested()) transfer.Cancel();

  int64_t total = -1;
  int writeError = 0;
  bool haveAll = false;  // a resumed file that was already whole
  Outcome refusal = Outcome::Failed;
  auto onHead = [&](const TransferHead& head) {
    // The 206 reply must start at our offset. Without a complete length, total is written plus
    // body length: 1000 kept and 4000 sent gives 5000.
    if (head.status == 206) {
      if (head.rangeStart != written) {
        lastError_ = "the server answered a range request from another offset";
        refusal = Outcome::Restart;
        return false;
      }
      total = head.completeLength >= 0 ? head.completeLength : (head.bodyLength >= 0 ? written + head.bodyLength : -1);
    } else if (head.status == 200) {
      if (written > 0 && ftruncate(fd, 0) != 0) {  // the whole file comes again
        writeError = errno;
        return false;
      }
      written = 0;
      total = head.completeLength;
    } else if (head.status == 416 && written > 0) {
      if (head.completeLength == written) {
        total = written;
        haveAll = true;
        return false;
      }
      lastError_ = "the server refused to resume the file";
      refusal = Outcome::Restart;
      return false;
    } else {
      lastError_ = "HTTP status " + std::to_string(head.status);
      // A 416 on an empty file lands here too and fails without retry, because only statuses from
      // 500 up are retried.
      refusal = head.status >= 500 ? Outcome::Retry : Outcome::Failed;
      return false;
    }
    SetAvailable(written, total, true);
    return true;
  };
  auto onData = [&](const char* data, size_t size) {
    if (!WriteAllAt(fd, data, size, written)) {
      // errno is saved at once, before later calls can change it.
      writeError = errno;
      return false;
    }
    written += static_cast<int64_t>(size);
    SetAvailable(written, total, true);
    PostProgress(written, total, false);
    return true;
  };
  CCurlTransfer::Result result = transfer.Perform(onHead, onData);
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    transfer_ = nullptr;
  }
  // Run uses this to move to the next server only when this one never answered.
  anyResponse = !transfer.NoResponse();
  switch (result) {
    case CCurlTransfer::Result::Cancelled: return Outcome::Stopped;
    case CCurlTransfer::Result::Refused:
      // After a callback refusal, a write error takes precedence, then an already-whole file, then
      // the outcome onHead chose.
      if (writeError != 0) return DiskError(writeError);
      if (haveAll) return Finish(file, total);
      return refusal;
    case CCurlTransfer::Result::Failed: lastError_ = transfer.ErrorText(); return Outcome::Retry;
    case CCurlTransfer::Result::Done: break;
  }
  if (total < 0) total = written;  // no length given: the end of the body is the end of the file
  // A short body is retried, and the next attempt resumes from the file's new size.
  if (written != total) {
    lastError_ = "the transfer ended before the end of the file";
    return Outcome::Retry;
  }
  return Finish(file, total);
}

CCacheDownload::Outcome CCacheDownload::Finish(unique_fd& file, int64_t total) {
  // Write-then-rename: the final name only ever names a whole file.
  if (fdatasync(file.get()) != 0) return DiskError(errno);
  file.reset();
  int renameError = 0;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
      renameError = errno;
    } else {
      // The rename and the Complete state change together under the lock that OpenForReading and
      // waiting streams read.
      progress_.state = State::Complete;
      progress_.headKnown = true;
      progress_.available = total;
      progress_.total = total;
      changed_.notify_all();
    }
  }
  if (renameError != 0) return DiskError(renameError);
  return Outcome::Complete;
}

CCacheDownload::Outcome CCacheDownload::DiskError(int error) {
  lastError_ = std::string("cannot write the cache file: ") + std::strerror(error);
  Log("Error : Download engine write to %s failed, errno = %d", tempPath_.c_str(), error);
  // The handler runs before any target hears of the error. A disk error returns Failed, which ends
  // Run without retry.
  if (onWriteError_) onWriteError_(finalPath_);
  PostDiskError(WindowsErrorFromErrno(error));
  return Outcome::Failed;
}

void CCacheDownload::SetAvailable(int64_t available, int64_t total, bool headKnown) {
  std::lock_guard<std::mutex> guard(state_lock_);
  progress_.available = available;
  progress_.total = total;
  progress_.headKnown = headKnown;
  changed_.notify_all();
}

void CCacheDownload::End(State state, const std::string& errorText) {
  Progress last;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    // Only a Running state changes here, so Complete already set by Finish stays. headKnown wakes
    // streams still waiting for a head.
    if (progress_.state == State::Running) progress_.state = state;
    progress_.headKnown = true;
    last = progress_;
    changed_.notify_all();
  }
  switch (last.state) {
    case State::Complete: PostNotice(kFetchStatusComplete, last.total, last.total, finalPath_, {}); break;
    case State::Stopped:
      // Unfinished downloads report the temporary path, with an unknown total reported as 0.
      PostNotice(kFetchStatusStopped, last.available, std::max<int64_t>(last.total, 0), tempPath_, {});
      break;
    case State::Failed:
      PostNotice(kFetchStatusFailed, last.available, std::max<int64_t>(last.total, 0), tempPath_, errorText);
      break;
    case State::Running: break;
  }
}

void CCacheDownload::PostProgress(int64_t received, int64_t total, bool force) {
  uint64_t now = TickCountMs();
  // After the first notice, notices closer than 500 ms apart are skipped. Speed is bytes since the
  // last notice per second: 300000 bytes over 600 ms gives 500000.
  if (!force && noticeSent_ && now - lastNoticeMs_ < kProgressIntervalMs) return;
  currentSpeed_ = 0;
  if (noticeSent_ && now > lastNoticeMs_ && received > lastNoticeBytes_) {
    currentSpeed_ = (received - lastNoticeBytes_) * 1000 / static_cast<int64_t>(now - lastNoticeMs_);
  }
  noticeSent_ = true;
  lastNoticeMs_ = now;
  lastNoticeBytes_ = received;
  PostNotice(kFetchStatusProgress, received, std::max<int64_t>(total, 0), tempPath_, {});
}

void CCacheDownload::PostNotice(int status, int64_t received, int64_t total, const std::string& path,
                                const std::string& errorText) {
  std::vector<NoticeTarget> targets;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    // The list is copied so posting does not hold the lock. Each target gets its own notice
    // because the notice is moved into the message.
    targets = targets_;
  }
  for (const NoticeTarget& target : targets) {
    auto notice = MakeFetchNotice(task_, status);
    notice->totalLength = total;
    notice->receivedLength = received;
    notice->speed = status == kFetchStatusProgress ? currentSpeed_ : 0;
    notice->localPath = path;
    notice->errorText = errorText;
    PostMessage(target.window, target.message, 0, 0, std::move(notice));
  }
}

void CCacheDownload::PostDiskError(int windowsError) {
  std::vector<NoticeTarget> targets;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    targets = targets_;
  }
  // The error goes as a bare message carrying the Windows code in the first parameter, with no
  // notice object.
  for (const NoticeTarget& target : targets) PostMessage(target.window, target.message, windowsError, 0);
}

}  // namespace orin
