/*
 * Keeps the media server's per-connection state behind one mutex. The client thread appends
 * request bytes, takes the request once and records the range. Engine threads read a SendState
 * snapshot and count the bytes they write. Every public method locks lock_, and all but IsClosed
 * and AwaitsRequest return false without changing anything once Close has run. The two Locked
 * helpers expect the caller to hold lock_; they work out from the range, the total and bytesSent_
 * how much may still go and whether the response is done.
 */
#include "mediaserver/media_connection.h"

#include <sys/socket.h>

#include <algorithm>

#include "mediaserver/media_request.h"

namespace orin {

CMediaConnection::CMediaConnection(int socket, unique_fd descriptor)
    : socket_(socket), descriptor_(std::move(descriptor)) {}

// The shutdown happens under the lock, so no operation can succeed after it. The descriptor itself
// stays open until the object is destroyed, and a second call returns false.
bool CMediaConnection::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  closed_ = true;
  shutdown(descriptor_.get(), SHUT_RDWR);
  return true;
}

bool CMediaConnection::IsClosed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return closed_;
}

bool CMediaConnection::AwaitsRequest() const {
  std::lock_guard<std::mutex> guard(lock_);
  return !closed_ && !requestTaken_;
}

bool CMediaConnection::AppendRequestHead(const char* bytes, size_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  // Returns true even when bytes are dropped. The head stops growing at kMaxRequestHeadBytes, the
  // size at which ParseRequestHead answers TooLarge.
  if (!requestTaken_ && requestHead_.size() < kMaxRequestHeadBytes) {
    requestHead_.append(bytes, std::min(count, kMaxRequestHeadBytes - requestHead_.size()));
  }
  return true;
}

bool CMediaConnection::GetRequestHead(std::string* head) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  *head = requestHead_;
  return true;
}

bool CMediaConnection::TakeRequest(bool* alreadyTaken) {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  *alreadyTaken = requestTaken_;
  // The first caller sees false, so only one thread acts on a request.
  requestTaken_ = true;
  return true;
}

bool CMediaConnection::SetRange(int64_t start, uint64_t end) {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  rangeStart_ = start;
  rangeEnd_ = end;
  return true;
}

bool CMediaConnection::GetSendState(int64_t total, int fileType, SendState* state) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  state->headSent = headSent_;
  state->startsAtZero = rangeStart_ == 0;
  state->allowed = AllowedLocked(total, fileType);
  state->complete = CompleteLocked(total);
  return true;
}

bool CMediaConnection::AddBytesSent(uint32_t count, int64_t total, bool* complete) {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  bytesSent_ += count;
  headSent_ = true;
  *complete = CompleteLocked(total);
  return true;
}

int64_t CMediaConnection::AllowedLocked(int64_t total, int fileType) const {
  int64_t body = std::max<int64_t>(total, 0);
  bool video = fileType == kVideoFile || fileType == kHighVideoFile;
  // Only video files narrow the body to the range: total 1000, start 100, end 400 and 50 sent give
  // min(1000, 300) - 50 = 250.
  if (video && rangeEnd_ > static_cast<uint64_t>(rangeStart_)) {
    body = std::min<int64_t>(body, static_cast<int64_t>(rangeEnd_ - static_cast<uint64_t>(rangeStart_)));
  }
  return std::max<int64_t>(body - bytesSent_, 0);
}

bool CMediaConnection::CompleteLocked(int64_t total) const {
  uint64_t sent = bytesSent_;
  uint64_t start = static_cast<uint64_t>(rangeStart_);
  // Unlike AllowedLocked, the range bound applies to every file type, and a total of zero or below
  // counts as complete at once.
  return sent >= kMaxBytesPerConnection || sent >= static_cast<uint64_t>(std::max<int64_t>(total, 0)) ||
         (rangeEnd_ > start && sent >= rangeEnd_ - start);
}

}  // namespace orin
