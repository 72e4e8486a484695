#pragma once
// A lock that one process at a time holds for as long as it lives: an flock on a lock file,
// which also names the holder's process id. The system releases it when the holder ends, however
// it ends, so a lock file left behind never blocks anybody. Any thread; one object per process.
#include <sys/types.h>

#include <string>

#include "platform/unique_fd.h"

namespace orin {

class CInstanceLock {
 public:
  enum class Result { Acquired, HeldByOther, Failed };

  CInstanceLock() = default;
  CInstanceLock(const CInstanceLock&) = delete;
  CInstanceLock& operator=(const CInstanceLock&) = delete;
  // Releases the lock (when held).
  ~CInstanceLock() = default;

  // Opens (creating it with mode 0600) the lock file at `path` and tries to take the lock without
  // waiting; taking it empties the file. A file that is a link, not a regular file or another user's is refused
  // (Failed, *error EPERM); other failures set *error to the errno.
  Result TryAcquire(const std::string& path, int* error = nullptr);
  bool Held() const { return held_; }
  // Gives the lock up and closes the file.
  void Release();

  // Holder only: writes this process's id into the file.
  bool WriteOwnerPid();
  // The id the holder wrote; 0 while it has written none (it is still starting) or after a
  // failed open.
  pid_t OwnerPid() const;

 private:
  unique_fd fd_;
  bool held_ = false;
};

}  // namespace orin
