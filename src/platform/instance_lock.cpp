#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace orin {

CInstanceLock::Result CInstanceLock::TryAcquire(const std::string& path, int* error) {
  int ignored = 0;
  if (!error) error = &ignored;
  *error = 0;
  if (!fd_) {
    unique_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
      *error = errno == ELOOP ? EPERM : errno;
      return Result::Failed;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
      *error = EPERM;
      return Result::Failed;
    }
    fd_ = std::move(fd);
  }
  if (held_) return Result::Acquired;
  if (flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
    held_ = true;
    // The id of an earlier holder must not stand for this one until it writes its own.
    if (ftruncate(fd_.get(), 0) != 0) {
      // Still the holder; a later start then waits for the id a while before it decides.
    }
    return Result::Acquired;
  }
  if (errno == EWOULDBLOCK) return Result::HeldByOther;
  *error = errno;
  return Result::Failed;
}

void CInstanceLock::Release() {
  fd_.reset();
  held_ = false;
}

bool CInstanceLock::WriteOwnerPid() {
  if (!held_) return false;
  const std::string text = std::to_string(getpid()) + "\n";
  if (ftruncate(fd_.get(), 0) != 0) return false;
  return pwrite(fd_.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

pid_t CInstanceLock::OwnerPid() const {
  if (!fd_) return 0;
  char text[32] = {};
  ssize_t n = pread(fd_.get(), text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  long pid = std::strtol(text, &end, 10);
  if (end == text || *end != '\n' || pid <= 0) return 0;  // half written, or not a pid
  return static_cast<pid_t>(pid);
}

}  // namespace orin
