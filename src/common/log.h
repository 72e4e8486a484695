#pragma once
// The diagnostic log: one process-wide writer per program, opened on first use, rotated once at
// opening when it has reached 3 MiB, every line flushed at once. Each message begins with its
// severity word, written by the caller ("Infor : ", "Error : ", "Warning:", "Prompt : ").
#include <cstdarg>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "platform/unique_fd.h"

namespace orin {

// Gives the moment a line is written; the log prints it in local time.
using LogClock = std::function<std::time_t()>;

class CLogWriter {
 public:
  // Size at which an existing log is moved to the backup file at opening.
  static constexpr long long kRotateSize = 0x300000;

  // Opens (creating the folder) and, when due, rotates the file at `path` ("…/log.txt", backup
  // "…/log_bak.txt"). While another process holds the file the writer stays without one.
  // `clock` defaults to the system clock (tests pass a fixed one).
  explicit CLogWriter(std::string path, LogClock clock = {});
  ~CLogWriter();
  CLogWriter(const CLogWriter&) = delete;
  CLogWriter& operator=(const CLogWriter&) = delete;

  // Any thread. Appends "%m/%d %X : " + message + CR LF; dropped silently without a file.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogV(const char* format, va_list args);

  bool IsOpen() const;
  const std::string& Path() const { return path_; }

 private:
  void Open();
  void RotateIfDue();
  std::string TimePrefix() const;
  void WriteWhole(const std::string& line);

  std::string path_;
  LogClock clock_;
  mutable std::mutex file_lock_;  // keeps each line whole against other threads
  unique_fd fd_;                  // none: no file, every line is dropped
};

enum class LogProgram { Client, Updater };

// Chooses whose log GetLog() opens (client: data folder + "Log/"; updater: updater folder + "Log/").
// Call before the first GetLog(); the client is the default.
void SetLogProgram(LogProgram program);

// The process-wide writer, opened on the first call (thread-safe).
CLogWriter& GetLog();

// Shorthand for GetLog().Log(...).
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The process-wide writer is opened once and stays open until the process ends. A CLogScope gives
// the process a writer of its own for as long as it lives: the first GetLog() in the scope opens
// it at the log path of that moment (which follows the folders), it closes when the scope ends,
// and the writer from before comes back. Start-up needs none; a test holds one to read its own
// log. Scopes end in reverse order, after every thread that logs in them has stopped.
class CLogScope {
 public:
  CLogScope();
  ~CLogScope();
  CLogScope(const CLogScope&) = delete;
  CLogScope& operator=(const CLogScope&) = delete;

 private:
  CLogWriter* previous_;
};

}  // namespace orin
