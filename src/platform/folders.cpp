/*
 * Finds the program, data and updater folders from the environment on first request and caches
 * each in the innermost CFolderScope's cache, guarded by one mutex. The data and updater folders
 * are also created on disk when they are computed. Each CFolderScope pushes an empty cache and
 * puts the previous one back when it ends, so the scopes form a stack linked through previous_.
 * TempFolder and RuntimeFolder are not cached and read the environment on every call.
 * RuntimeFolder only returns its fallback in the temporary folder after checking that it is a
 * folder owned by this user that nobody else may enter.
 */
#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace orin {

struct CFolderScope::Cache {
  std::optional<std::string> program;
  std::optional<std::string> data;
  std::optional<std::string> updater;
};

namespace {

std::mutex folders_lock;  // guards `folders` and the cache it points to
CFolderScope::Cache process_folders;
// Points at process_folders until a scope is opened; it is never null.
CFolderScope::Cache* folders = &process_folders;  // the innermost scope's cache

std::string WithSlash(std::string path) {
  // An empty path becomes "/".
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string XdgDataHome() {
  std::string home = EnvOrEmpty("XDG_DATA_HOME");
  if (!home.empty()) return WithSlash(home);
  std::string user_home = EnvOrEmpty("HOME");
  // Without HOME the data lives under "/tmp/.local/share/".
  if (user_home.empty()) user_home = "/tmp";
  return WithSlash(user_home) + ".local/share/";
}

std::string ExecutableFolder() {
  std::string buffer(4096, '\0');
  // One byte is held back because readlink does not end its result with a NUL; on failure the
  // current folder "./" is used.
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "./";
  buffer.resize(static_cast<size_t>(n));
  size_t slash = buffer.rfind('/');
  // The slash is kept: "/opt/app/orin" gives "/opt/app/".
  return slash == std::string::npos ? "./" : buffer.substr(0, slash + 1);
}

std::string ComputeProgramFolder() {
  std::string override_dir = EnvOrEmpty("ORINPLAYER_PROGRAM_DIR");
  return override_dir.empty() ? ExecutableFolder() : WithSlash(override_dir);
}

std::string ComputeDataFolder() {
  std::string override_dir = EnvOrEmpty("ORINPLAYER_DATA_DIR");
  std::string folder = override_dir.empty() ? XdgDataHome() + "Quillon/QuillonPlayer/" : WithSlash(override_dir);
  // This runs inside Cached with the lock held, so two threads cannot both create the folder.
  CreateFolders(folder);
  return folder;
}

std::string ComputeUpdaterFolder() {
  std::string override_dir = EnvOrEmpty("ORINPLAYER_DATA_DIR");
  std::string folder =
      override_dir.empty() ? XdgDataHome() + "Quillon/QL-Update/" : WithSlash(override_dir) + "QL-Update/";
  CreateFolders(folder);
  return folder;
}

// `slot` picks the cache member. The value is computed at most once per scope, and a copy is
// returned, so a caller keeps nothing that a scope's end could delete.
std::string Cached(std::optional<std::string> CFolderScope::Cache::*slot, std::string (*compute)()) {
  std::lock_guard<std::mutex> guard(folders_lock);
  std::optional<std::string>& cached = folders->*slot;
  if (!cached) cached = compute();
  return *cached;
}

}  // namespace

std::string ProgramFolder() { return Cached(&CFolderScope::Cache::program, ComputeProgramFolder); }
std::string DataFolder() { return Cached(&CFolderScope::Cache::data, ComputeDataFolder); }
std::string UpdaterFolder() { return Cached(&CFolderScope::Cache::updater, ComputeUpdaterFolder); }

CFolderScope::CFolderScope() {
  auto* mine = new Cache;
  std::lock_guard<std::mutex> guard(folders_lock);
  previous_ = folders;
  folders = mine;
}

CFolderScope::~CFolderScope() {
  std::lock_guard<std::mutex> guard(folders_lock);
  // This deletes whichever cache is innermost, which is this scope's own only when scopes end in
  // reverse order.
  delete folders;
  folders = previous_;
}

std::string TempFolder() {
  std::string tmp = EnvOrEmpty("TMPDIR");
  return WithSlash(tmp.empty() ? "/tmp" : tmp);
}

namespace {

// A folder (not a link to one) of this user that only this user may enter.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  // lstat does not follow a link, and the 077 mask means no group or other permission bits may be
  // set.
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & 077) == 0;
}

}  // namespace

std::string RuntimeFolder() {
  std::string runtime = EnvOrEmpty("XDG_RUNTIME_DIR");
  // A relative XDG_RUNTIME_DIR is ignored.
  if (!runtime.empty() && runtime[0] == '/' && IsPrivateFolder(runtime)) return WithSlash(runtime);

  // Anybody may create a name in the temporary folder first: the folder is used only when it
  // turns out to be ours.
  const std::string fallback = TempFolder() + "orinplayer-" + std::to_string(getuid());
  // An existing name is accepted here and checked on the next lines.
  if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return "";
  struct stat info {};
  if (lstat(fallback.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) return "";
  // Only a folder already proven to be ours is made 0700.
  if ((info.st_mode & 077) != 0 && chmod(fallback.c_str(), 0700) != 0) return "";
  return IsPrivateFolder(fallback) ? fallback + "/" : "";
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // The search starts at pos + 1, so for "/a/b/" the pieces are "/a", "/a/b" and "/a/b/".
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    // EEXIST is accepted even when the name is a file; the final stat decides the result.
    if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link whose target is gone reports false.
  return stat(path.c_str(), &info) == 0;
}

}  // namespace orin
