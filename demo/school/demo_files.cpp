/*
 * Wraps POSIX file calls for the demo: whole-file reads, replacement by write-then-rename,
 * appends, stat checks and creating a folder with its parents. Each function opens and closes its
 * own descriptor, so nothing is shared between calls, and writes go through WriteAll.
 */
#include "demo_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace orin::demo {
namespace {

// Loops because write may take only part of the buffer, and retries on EINTR; 0 or any other error
// fails. Example: 100 bytes taken as 60 then 40 need two passes.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  // The temporary sits beside the target, so the rename stays in one folder; an existing
  // "<path>.tmp" is truncated and reused.
  std::string temp = path + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  // close can report a deferred write error, so its result is folded into ok.
  ok = (close(fd) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    // On any failure the temporary is removed and the target keeps its previous contents.
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  return (close(fd) == 0) && ok;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

long long FileSize(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

bool CreateFolders(const std::string& path) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips a leading slash: "/a/b" yields "/a", then npos gives the whole
    // "/a/b"; "a/b" yields "a", then "a/b".
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    // Only an empty path gives an empty prefix; the loop then ends and the final stat fails.
    if (partial.empty()) continue;
    // EEXIST is accepted, so existing parents and repeated calls succeed.
    if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  // Rejects a final component that exists as something other than a folder, which EEXIST above
  // would hide.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace orin::demo
