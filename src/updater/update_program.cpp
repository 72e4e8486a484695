/*
 * Helps the updater start. It tells whether the updater already runs from the temporary folder,
 * copies it there under a free name and starts the copy, ends the client that is about to be
 * replaced, and picks a font family. CopyExecutable writes only to a file the current user owns,
 * never through a link.
 */
#include "updater/update_program.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/format_text.h"
#include "platform/process.h"

namespace orin {
namespace {

std::string Resolved(const std::string& folder) {
  char buffer[PATH_MAX];
  // A folder realpath cannot resolve is compared as written; trailing slashes go so "/tmp/" and
  // "/tmp" match.
  std::string path = realpath(folder.c_str(), buffer) ? std::string(buffer) : folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies `from` over `to`. A running program's file cannot be opened for writing (ETXTBSY), and
// a file of another user or a link standing at the name is never written through.
bool CopyExecutable(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0700);
  struct stat info {};
  // An existing file opened with O_TRUNC keeps its owner, so one owned by someone else is refused
  // here.
  if (out >= 0 && (fstat(out, &info) != 0 || info.st_uid != geteuid())) {
    close(out);
    out = -1;
  }
  bool ok = out >= 0;
  char buffer[1 << 16];
  while (ok) {
    ssize_t count = read(in, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ok = false;
    if (count <= 0) break;
    for (ssize_t done = 0; ok && done < count;) {
      ssize_t written = write(out, buffer + done, static_cast<size_t>(count - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0)
        ok = false;
      else
        done += written;
    }
  }
  close(in);
  if (out >= 0) {
    // open's mode applies only on creation, so fchmod sets 0700 on a file that existed with
    // another mode.
    if (ok) ok = fchmod(out, 0700) == 0;
    if (close(out) != 0) ok = false;
  }
  return ok;
}

bool SameNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

bool IsSameFolder(const std::string& folder, const std::string& tempFolder) {
  return SameNoCase(Resolved(folder), Resolved(tempFolder));
}

bool RelocateToTempFolder(const std::string& selfPath, const std::string& tempFolder, const std::string& argumentText,
                          std::string* copyPath) {
  // QL-Update0 to QL-Update9 are tried in turn; a name that cannot be written, such as a copy
  // still running, is skipped, but a spawn failure ends the search.
  for (int i = 0; i < 10; ++i) {
    const std::string target = tempFolder + FormatText("QL-Update%d", i);
    if (!CopyExecutable(selfPath, target)) continue;
    pid_t pid = 0;
    if (SpawnProcess(target, ArgumentsFor(argumentText), &pid) != 0) return false;
    if (copyPath) *copyPath = target;
    return true;
  }
  return false;
}

int EndRunningClient(const std::string& clientExecutable, int graceMs) {
  const std::string name = FileNameOf(clientExecutable);
  if (name.empty()) return 0;
  const pid_t self = getpid();
  const uid_t user = getuid();
  for (const ProcessEntry& process : ListProcesses()) {
    // Only the first process of the same user whose name matches without regard to case is ended;
    // the updater itself is skipped.
    if (process.pid == self || process.uid != user || !SameNoCase(process.name, name)) continue;
    if (kill(process.pid, SIGTERM) != 0) return 0;
    if (WaitForProcess(process.pid, graceMs) != WaitResult::Exited) TerminateProcess(process.pid);
    return process.pid;
  }
  return 0;
}

std::vector<std::string> ArgumentsFor(const std::string& argumentText) {
  // The whole text goes as one argument, so the copy receives it unchanged; empty text passes
  // none.
  if (argumentText.empty()) return {};
  return {argumentText};
}

std::string ChooseFontFamily(const std::vector<std::string>& families) {
  if (families.empty()) return "SimSun";
  const std::vector<std::vector<std::string>> tiers = {
      {"微软雅黑", "MSYH"},
      {"SimSun", "宋体", "SimSun & NSimSun", "SimSun-ExtB", "NSimSun"},
      {"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Droid Sans Fallback"}};
  // Tiers rank first, so any offered family of an earlier tier beats every later one; within a
  // tier the order of families decides.
  for (const auto& tier : tiers) {
    for (const std::string& family : families) {
      if (std::find(tier.begin(), tier.end(), family) != tier.end()) return family;
    }
  }
  // With no known family offered, the last one is used.
  return families.back();
}

}  // namespace orin
