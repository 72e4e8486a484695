/*
 * Runs one installer download on its own thread. Start records the URL and the target path, and
 * Run then loops over Attempt, which connects, sends a Range request from the bytes already saved,
 * reads the reply head and appends the body to the target file. Every step shares one receive
 * buffer, whose first held_ bytes are data not yet written. Failures are reported only through
 * Fail, and Run reads that to choose between retrying, stopping and posting the outcome. A
 * complete file is closed, checked against the offered SHA-256 and run as the installer.
 */
#include "updater/fetch_engine.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "common/format_text.h"
#include "common/log.h"
#include "net/http_reply_head.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/socket_util.h"
#include "platform/tick.h"
#include "updater/download_errors.h"
#include "updater/installer_checksum.h"

namespace orin {
namespace {

constexpr int kWaitSliceMs = 100;  // waits are cut into slices so a stop is seen at once

// The first IPv4 stream address of host:port.
bool ResolveStream(const DownloadUrl& url, sockaddr_in* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(url.port);
  // Only the first IPv4 result is used; a lookup failure sets kWsaNoData so Connect's
  // LastSocketError has a value to report.
  if (getaddrinfo(url.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    if (found) freeaddrinfo(found);
    SetLastSocketError(kWsaNoData);
    return false;
  }
  *address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  return true;
}

}  // namespace

CFetchEngine::CFetchEngine(WindowHandle window, uint32_t message) : window_(window), message_(message) {}

CFetchEngine::~CFetchEngine() {
  EndThread(true);
  CloseTarget();
  CloseConnection();
}

bool CFetchEngine::Start(const std::string& url) {
  if (IsRunning()) return false;
  Join(false, 0);
  CloseTarget();
  CloseConnection();
  url_ = url;
  targetPath_ = DownloadTargetPath(url, TempFolder());
  ClearStop();
  return CThread::Start();
}

void CFetchEngine::Stop() {
  CThread::Stop();
  EndThread(false);
  CloseTarget();
  CloseConnection();
}

std::string CFetchEngine::ComposeRequest(const DownloadUrl& url, uint64_t resumeOffset) {
  // Range is sent on every attempt, "bytes=0-" on the first; path "/a.exe", host "h" and offset
  // 1024 give "GET /a.exe HTTP/1.1", "Host: h", "Range: bytes=1024-" and the closing blank line.
  return "GET " + url.path + " HTTP/1.1\r\n" + "Host: " + url.host + "\r\n" +
         "Accept: */*\r\n"
         "User-Agent: QuillonUpdater\r\n"
         "Pragma: no-cache\r\n"
         "Cache-Control: no-cache\r\n"
         "Connection: Keep-Alive\r\n" +
         FormatText("Range: bytes=%llu-\r\n", static_cast<unsigned long long>(resumeOffset)) + "\r\n";
}

void CFetchEngine::Run() {
  errorCode_ = 0;
  systemError_ = 0;
  downloaded_ = 0;
  total_ = 0;
  buffer_.assign(kBufferSize, '\0');

  std::optional<DownloadUrl> parsed = ParseDownloadUrl(url_);
  if (!parsed) {
    Fail(kDownloadUrlUnparsed, 0);
  } else {
    parsedUrl_ = *parsed;
    for (int attempt = 0; attempt < kAttempts && !StopRequested(); ++attempt) {
      errorCode_ = 0;
      systemError_ = 0;
      // Each attempt resumes from the bytes saved so far and returns how many it added, so a break
      // at 600 of 1000 bytes makes the next request ask for "bytes=600-".
      downloaded_ += Attempt(downloaded_);
      // These failures would repeat on a new connection, so they end the loop; connect, send, head
      // and body failures are retried after a pause.
      if (errorCode_ == kDownloadUnsupportedBody || errorCode_ == kDownloadBadStatus ||
          errorCode_ == kDownloadZeroLength || errorCode_ == kDownloadWriteFailed) {
        break;
      }
      if (total_ != 0 && downloaded_ == total_) break;
      CloseConnection();
      if (attempt + 1 < kAttempts && !PauseBeforeRetry()) break;
    }
  }

  const bool complete = errorCode_ == 0 && total_ != 0 && downloaded_ == total_;
  if (complete) {
    Log("Info : file download finished， file size = %d", static_cast<int>(downloaded_));
    PostProgress(0, 99);
    CloseConnection();
    errno = 0;
    // file_ becomes -1 on both branches so CloseTarget and the destructor never close the
    // descriptor again.
    if (close(file_) != 0) {
      file_ = -1;
      Fail(kDownloadCloseFailed, errno);
    } else {
      file_ = -1;
      if (VerifyChecksum()) {
        Log("Info : before install");
        int code = 0;
        RunInstaller(&code);
        Log("Info : after install, error code = %d", code);
        // systemError_ 100 travels as the final message's lParam, so the window sees (0, 100)
        // after a good install.
        if (code != 0)
          Fail(kDownloadInstallFailed, code);
        else
          systemError_ = kInstalledSystemError;
      }
    }
  } else if (errorCode_ == 0 && !StopRequested() && parsed) {
    // Every attempt ended early without a failure of its own (the peer closed before the whole
    // file): that is a failed download, never a finished one.
    Fail(kDownloadBodyFailed, systemError_);
  }
  // A stop belongs to the window, which is closing or starting a new run: it wants no more news.
  if (!StopRequested()) PostProgress(errorCode_, systemError_);
  CloseConnection();
}

uint64_t CFetchEngine::Attempt(uint64_t resumeOffset) {
  // A new connection's bytes never continue what the buffer held from the last one.
  held_ = 0;
  if (!Connect() || !SendRequest(resumeOffset)) return 0;
  if (!ReceiveHead(head_)) return 0;

  BodyPlan plan = PlanDownloadBody(ParseDownloadHead(head_), resumeOffset, total_);
  if (plan.restart) {
    // The bytes written so far are not part of what comes: the file starts again from 0.
    if (!RestartFile()) return 0;
    downloaded_ = 0;
    total_ = 0;
    resumeOffset = 0;
  }
  // The restart is applied before the error check, so a refused reply still leaves the file empty
  // and the counters at 0; a bad status carries the HTTP status as its system error.
  if (plan.error != 0) {
    Fail(plan.error, plan.error == kDownloadBadStatus ? ParseDownloadHead(head_).status : 0);
    return 0;
  }
  total_ = plan.total;

  uint64_t written = 0;
  // The percent covers the whole file: total_ 1000, resumeOffset 400 and written 100 give 500 * 99
  // / 1000 = 49, reaching 99 only when every byte is in.
  auto progress = [&] { return static_cast<intptr_t>((written + resumeOffset) * 99 / total_); };
  // The body's first bytes arrived with the head and sit at the buffer's start; only up to
  // plan.length of them belong to this body.
  const size_t first = static_cast<size_t>(std::min<uint64_t>(held_, plan.length));
  if (first > 0 && !WriteBytes(buffer_.data(), first)) return written;
  written += first;
  held_ = 0;
  PostProgress(0, progress());
  uint64_t lastPost = TickCountMs();
  while (!StopRequested() && written < plan.length) {
    long count = ReceiveMore();
    if (count <= 0) {
      Fail(kDownloadBodyFailed, count == 0 ? 0 : LastSocketError());
      return written;
    }
    // held_ was 0 before ReceiveMore, so the new bytes start at the buffer's beginning; bytes past
    // plan.length are dropped.
    const size_t usable = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(count), plan.length - written));
    if (!WriteBytes(buffer_.data(), usable)) return written;
    written += usable;
    held_ = 0;
    if (TickCountMs() - lastPost >= static_cast<uint64_t>(kProgressIntervalMs)) {
      PostProgress(0, progress());
      lastPost = TickCountMs();
    }
  }
  return written;
}

bool CFetchEngine::Connect() {
  CloseConnection();
  sockaddr_in address{};
  socket_ = CreateTcpSocket();
  if (socket_ == kInvalidSocket || !ResolveStream(parsedUrl_, &address)) {
    Fail(kDownloadConnectFailed, LastSocketError());
    return false;
  }
  ConnectResult connected = ConnectWithTimeout(socket_, address, kConnectWaitMs);
  if (connected.error != 0) {
    Fail(kDownloadConnectFailed, connected.error);
    return false;
  }
  return true;
}

bool CFetchEngine::SendRequest(uint64_t resumeOffset) {
  request_ = ComposeRequest(parsedUrl_, resumeOffset);
  size_t sent = 0;
  while (sent < request_.size()) {
    // A wait result other than 1, or a send of no bytes, ends the loop, and the short count below
    // reports it.
    if (WaitWritable(socket_, kSendWaitMs) != 1) break;
    ssize_t count = SendSome(socket_, request_.data() + sent, request_.size() - sent);
    if (count <= 0) break;
    sent += static_cast<size_t>(count);
  }
  if (sent < request_.size()) {
    Fail(kDownloadSendFailed, LastSocketError());
    return false;
  }
  return true;
}

long CFetchEngine::ReceiveMore() {
  // Only a head longer than the buffer fills it, since the body loop empties held_ after each
  // write; the -1 then ends ReceiveHead as a head failure.
  if (held_ >= buffer_.size()) return -1;
  for (int wait = 0; wait < kReceiveWaits; ++wait) {
    // Slices of kWaitSliceMs let a stop be seen within one slice; with the defaults that is 3 * 50
    // polls of 100 ms, 15 s in all, before kWsaTimedOut.
    for (int waited = 0; waited < kReceiveWaitMs; waited += kWaitSliceMs) {
      if (StopRequested()) {
        SetLastSocketError(kWsaInterrupted);
        return -1;
      }
      int ready = WaitReadable(socket_, kWaitSliceMs);
      if (ready < 0) return -1;
      if (ready == 0) continue;
      ssize_t count = ReceiveSomeBytes(socket_, buffer_.data() + held_, buffer_.size() - held_);
      if (count > 0) held_ += static_cast<size_t>(count);
      return static_cast<long>(count);
    }
  }
  SetLastSocketError(kWsaTimedOut);
  return -1;
}

bool CFetchEngine::ReceiveHead(std::string& head) {
  head.clear();
  for (;;) {
    ReplyHeadSpan span = FindReplyHead(std::string_view(buffer_.data(), held_));
    if (span.complete) {
      head.assign(buffer_.data() + span.begin, span.end - span.begin);
      // What follows the blank line is the body's beginning: keep it at the start of the buffer.
      std::copy(buffer_.begin() + static_cast<long>(span.end), buffer_.begin() + static_cast<long>(held_),
                buffer_.begin());
      // With 300 bytes held and the head ending at 200, the 100 body bytes move to the start and
      // held_ becomes 100.
      held_ -= span.end;
      return true;
    }
    long count = ReceiveMore();
    if (count <= 0) {
      Fail(kDownloadHeadFailed, count == 0 ? 0 : LastSocketError());
      return false;
    }
  }
}

bool CFetchEngine::OpenTarget() {
  // The file is opened on the first write, so a download that fails before any body byte leaves
  // nothing at the target path.
  if (file_ >= 0) return true;
  // The temporary folder is shared: whatever stands at the name (another user's file, a link) is
  // removed, and the file is made new and private, so nobody else can change what will be run.
  if (unlink(targetPath_.c_str()) != 0 && errno != ENOENT) {
    Fail(kDownloadWriteFailed, errno);
    return false;
  }
  // O_EXCL after the unlink makes creation fail if something took the name in between.
  file_ = open(targetPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (file_ < 0) {
    Fail(kDownloadWriteFailed, errno);
    return false;
  }
  return true;
}

bool CFetchEngine::RestartFile() {
  if (file_ < 0) return true;
  if (ftruncate(file_, 0) != 0 || lseek(file_, 0, SEEK_SET) != 0) {
    Fail(kDownloadWriteFailed, errno);
    return false;
  }
  return true;
}

bool CFetchEngine::WriteBytes(const char* data, size_t count) {
  if (!OpenTarget()) return false;
  while (count > 0) {
    ssize_t written = write(file_, data, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of 0 bytes sets no errno, so it is reported as ENOSPC.
      Fail(kDownloadWriteFailed, written < 0 ? errno : ENOSPC);
      return false;
    }
    data += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

void CFetchEngine::CloseTarget() {
  if (file_ >= 0) close(file_);
  file_ = -1;
}

void CFetchEngine::CloseConnection() { CloseAbortively(socket_); }

bool CFetchEngine::PauseBeforeRetry() {
  for (int waited = 0; waited < kRetryPauseMs; waited += kWaitSliceMs) {
    if (StopRequested()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitSliceMs));
  }
  return !StopRequested();
}

void CFetchEngine::PostProgress(int error, intptr_t value) { PostMessage(window_, message_, error, value); }

void CFetchEngine::Fail(int error, int systemError) {
  errorCode_ = error;
  systemError_ = systemError;
}

bool CFetchEngine::VerifyChecksum() {
  ChecksumOffer offer = FetchChecksumOffer(url_);
  // With no checksum offered the installer still runs; only an unreadable offer or a mismatch
  // keeps it from running.
  if (offer.state == ChecksumOffer::State::None) {
    Log("Info : no checksum offered for the installer (%s)", offer.note.c_str());
    return true;
  }
  if (offer.state == ChecksumOffer::State::Unreadable) {
    Log("Error : the installer's checksum cannot be read, the installer is not run (%s)", offer.note.c_str());
    Fail(kDownloadInstallFailed, kChecksumMismatch);
    return false;
  }
  // An unreadable file gives "", which never equals 64 digits, so it counts as a mismatch.
  const std::string actual = Sha256FileHex(targetPath_);
  if (actual != offer.sha256) {
    Log("Error : installer checksum mismatch, the installer is not run. expected = %s, file = %s", offer.sha256.c_str(),
        actual.empty() ? "(unreadable)" : actual.c_str());
    Fail(kDownloadInstallFailed, kChecksumMismatch);
    return false;
  }
  Log("Info : installer checksum verified, sha256 = %s", actual.c_str());
  return true;
}

bool CFetchEngine::RunInstaller(int* errorCode) {
  pid_t pid = 0;
  // Made 0700 when created; the file is run as the program it is.
  int error = SpawnProcess(targetPath_, {"/verysilent"}, &pid);
  if (error != 0) {
    *errorCode = error;
    return false;
  }
  int exitCode = 0;
  switch (WaitForProcess(pid, kInstallerWaitMs, &exitCode)) {
    case WaitResult::Exited:
      // An installer that reports a failure has not installed the update.
      *errorCode = exitCode;
      return exitCode == 0;
    case WaitResult::TimedOut:
      // Still running after the wait: nothing reports an error, so the update counts as done.
      *errorCode = 0;
      return true;
    case WaitResult::Failed:
    // When errno is 0 after the failed wait, ECHILD is reported so the failure never reads as
    // success.
    default: *errorCode = errno != 0 ? errno : ECHILD; return false;
  }
}

}  // namespace orin
