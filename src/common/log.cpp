#include "common/log.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/conversions.h"
#include "common/format_text.h"
#include "platform/folders.h"

namespace orin {
namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "…/log.txt" -> "…/log_bak.txt".
std::string BackupPathOf(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "_bak";
  return path.substr(0, dot) + "_bak" + path.substr(dot);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Copies through a temporary file and a rename, so a crash leaves the old or the new backup.
bool CopyFileReplacing(const std::string& from, const std::string& to) {
  unique_fd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return false;
  std::string partial = to + ".part";
  unique_fd out(open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) return false;
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t count = read(in.get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ok = false;
    if (count <= 0) break;
    if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(count))) {
      ok = false;
      break;
    }
  }
  in.reset();
  if (out.reset() != 0) ok = false;  // a failed close may have lost written data
  if (ok) ok = rename(partial.c_str(), to.c_str()) == 0;
  if (!ok) unlink(partial.c_str());
  return ok;
}

// The file keeps Windows line ends: every line feed of a message is stored as CR LF.
std::string WithCrLf(const std::string& text) {
  std::string converted;
  converted.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

std::time_t SystemTime() { return std::time(nullptr); }

// The prefix must not follow a locale the GUI toolkit sets: "%X" gives HH:MM:SS only in "C".
locale_t CLocale() {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

std::mutex process_log_creation_lock;  // serialises creating the writer and starting and ending scopes
std::atomic<CLogWriter*> process_log{nullptr};
std::atomic<LogProgram> process_log_program{LogProgram::Client};

std::string ProcessLogPath() {
  std::string folder = process_log_program.load() == LogProgram::Updater ? UpdaterFolder() : DataFolder();
  return folder + "Log/log.txt";
}

}  // namespace

CLogWriter::CLogWriter(std::string path, LogClock clock)
    : path_(std::move(path)), clock_(clock ? std::move(clock) : LogClock(SystemTime)) {
  Open();
}

CLogWriter::~CLogWriter() = default;  // closing the file also releases the lock on it

void CLogWriter::Open() {
  std::string folder = FolderOf(path_);
  if (!folder.empty() && !CreateFolders(folder)) return;
  unique_fd file(open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!file) return;
  // Another running instance owns this log: write nothing rather than mix two programs' lines.
  if (flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return;
  fd_ = std::move(file);
  RotateIfDue();
}

void CLogWriter::RotateIfDue() {
  struct stat info {};
  if (fstat(fd_.get(), &info) != 0 || info.st_size < kRotateSize) return;
  // Without a backup copy the old lines stay where they are; the next start tries again.
  if (!CopyFileReplacing(path_, BackupPathOf(path_))) return;
  // Appending continues at offset 0; should truncation fail, the log just keeps growing this run.
  if (ftruncate(fd_.get(), 0) != 0) return;
}

std::string CLogWriter::TimePrefix() const {
  std::time_t now = clock_();
  struct tm local {};
  if (!localtime_r(&now, &local)) return "";
  char prefix[20];
  size_t length = strftime_l(prefix, sizeof prefix, "%m/%d %X : ", &local, CLocale());
  return std::string(prefix, length);
}

bool CLogWriter::IsOpen() const {
  std::lock_guard<std::mutex> guard(file_lock_);
  return static_cast<bool>(fd_);
}

void CLogWriter::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(format, args);
  va_end(args);
}

void CLogWriter::LogV(const char* format, va_list args) {
  if (!IsOpen()) return;
  std::string message = WithCrLf(RepairUtf8(FormatTextV(format, args)));
  WriteWhole(TimePrefix() + message + "\r\n");
}

void CLogWriter::WriteWhole(const std::string& line) {
  std::lock_guard<std::mutex> guard(file_lock_);
  if (!fd_) return;
  // One write to an append-only descriptor, no buffer: the line is in the file when this returns.
  WriteAll(fd_.get(), line.data(), line.size());
}

void SetLogProgram(LogProgram program) { process_log_program.store(program); }

CLogWriter& GetLog() {
  CLogWriter* log = process_log.load(std::memory_order_acquire);
  if (log) return *log;
  std::lock_guard<std::mutex> guard(process_log_creation_lock);
  log = process_log.load(std::memory_order_relaxed);
  if (!log) {
    // Never deleted: threads and exit handlers may log until the process ends.
    log = new CLogWriter(ProcessLogPath());
    process_log.store(log, std::memory_order_release);
  }
  return *log;
}

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  GetLog().LogV(format, args);
  va_end(args);
}

CLogScope::CLogScope() {
  std::lock_guard<std::mutex> guard(process_log_creation_lock);
  previous_ = process_log.exchange(nullptr);
}

CLogScope::~CLogScope() {
  std::lock_guard<std::mutex> guard(process_log_creation_lock);
  delete process_log.exchange(previous_);
}

}  // namespace orin
