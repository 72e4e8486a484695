/*
 * Checks the file log writer. Each Log call formats printf-style text, puts the clock's "MM/DD
 * HH:MM:SS : " prefix in front, turns line feeds into CR LF and ends the line with CR LF, and the
 * line is in the file right away. The old log moves into log_bak.txt only when a writer opens a
 * log of at least the rotation size. A fixed clock makes every prefix known, and each test owns
 * fresh folders, which the process-wide writer from GetLog also uses. Further tests cover many
 * threads, a second process, unopenable paths and the folder of each program.
 */
#include "common/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

// A clock stopped at a local date and time, so the prefix is known whatever the time zone.
LogClock FixedClock(int month, int day, int hour, int minute, int second) {
  struct tm local {};
  // tm_year counts from 1900 and tm_mon from zero, so December is 11. With tm_isdst at -1, mktime
  // works out daylight saving itself, so the moment formats back to the same local fields.
  local.tm_year = 2023 - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  std::time_t moment = mktime(&local);
  // The lambda returns the same moment on every call, so each line of a test gets the same prefix.
  return [moment] { return moment; };
}

// A log file in a fresh folder; the process-wide writer of the test's folders is its own.
class LogTest : public ::testing::Test {
 protected:
  // Both paths sit in the Log folder under the test's root; tests that write the old log
  // themselves create that folder first.
  std::string LogPath() const { return folders_.root() + "Log/log.txt"; }
  std::string BackupPath() const { return folders_.root() + "Log/log_bak.txt"; }

  test::TempFolders folders_;
};

TEST_F(LogTest, WritesPrefixMessageAndCrLf) {
  struct Case {
    const char* name;
    LogClock clock;
    std::string message;
    std::string expected;
  };
  // 3000 bytes makes the whole line longer than a few kilobytes; the case expects it whole, not
  // cut.
  const std::string long_text(3000, 'x');
  const std::vector<Case> cases = {
      {"plain", FixedClock(12, 7, 5, 31, 9), "Infor : CEF exited", "12/07 05:31:09 : Infor : CEF exited\r\n"},
      {"evening", FixedClock(1, 2, 23, 59, 58), "Error : x", "01/02 23:59:58 : Error : x\r\n"},
      {"chinese", FixedClock(12, 7, 5, 31, 9), "Infor : 用户 张三 登录",
       "12/07 05:31:09 : Infor : \xE7\x94\xA8\xE6\x88\xB7 \xE5\xBC\xA0\xE4\xB8\x89 \xE7\x99\xBB\xE5\xBD\x95\r\n"},
      {"start_marker_gives_empty_lines", FixedClock(12, 7, 5, 31, 9), "\n\n\n~~~~~Running~~~~~",
       "12/07 05:31:09 : \r\n\r\n\r\n~~~~~Running~~~~~\r\n"},
      {"invalid_utf8_repaired", FixedClock(12, 7, 5, 31, 9), "Warning:bad \xFF\xC0 byte",
       "12/07 05:31:09 : Warning:bad \xEF\xBF\xBD\xEF\xBF\xBD byte\r\n"},
      {"long_message_whole", FixedClock(12, 7, 5, 31, 9), "Infor : " + long_text,
       "12/07 05:31:09 : Infor : " + long_text + "\r\n"},
  };
  // Each case has its own writer inside the braces, so the file is closed before the next case
  // removes it.
  for (const auto& c : cases) {
    // Without the removal, each case would find the previous case's line still in the file and add
    // to it, since that file is far below the rotation size.
    std::filesystem::remove(LogPath());
    {
      CLogWriter log(LogPath(), c.clock);
      ASSERT_TRUE(log.IsOpen()) << c.name;
      // The message goes in through "%s", so any '%' in it is written as it stands and is not read
      // as a format.
      log.Log("%s", c.message.c_str());
      // Nothing is buffered: the line is in the file before the writer closes.
      EXPECT_EQ(test::ReadFile(LogPath()), c.expected) << c.name;
    }
  }
}

TEST_F(LogTest, FormatsPrintfArguments) {
  CLogWriter log(LogPath(), FixedClock(3, 4, 10, 0, 1));
  // "%.1f" of 12.5 gives "12.5", and "%%" gives one '%', as the expected line shows.
  log.Log("Infor : port %d, file %s, %.1f%%", 8360, "a.flv", 12.5);
  EXPECT_EQ(test::ReadFile(LogPath()), "03/04 10:00:01 : Infor : port 8360, file a.flv, 12.5%\r\n");
}

TEST_F(LogTest, RotatesAtOpeningFromExactlyThreeMebibytes) {
  struct Case {
    const char* name;
    size_t existing_size;
    bool rotated;
  };
  // 3145728 is 3 × 1024 × 1024. One byte less keeps the old log; that size or more rotates it.
  const std::vector<Case> cases = {
      {"one_byte_short", 3145727, false},
      {"exactly_3_mib", 3145728, true},
      {"larger", 4 * 1024 * 1024 + 5, true},
  };
  const std::string line = "12/07 05:31:09 : Infor : new run\r\n";
  for (const auto& c : cases) {
    std::filesystem::create_directories(folders_.root() + "Log");
    std::string old_log(c.existing_size, 'o');
    old_log.back() = 'E';  // the copy must reach the last byte
    test::WriteFile(LogPath(), old_log);
    // A backup from an earlier run shows both sides: rotation overwrites it, and no rotation
    // leaves it as it was.
    test::WriteFile(BackupPath(), "backup of an earlier run");
    {
      CLogWriter log(LogPath(), FixedClock(12, 7, 5, 31, 9));
      ASSERT_TRUE(log.IsOpen()) << c.name;
      if (c.rotated) {
        EXPECT_EQ(test::ReadFile(BackupPath()), old_log) << c.name;
        // After rotation the log still exists but is empty until the first Log call.
        EXPECT_EQ(std::filesystem::file_size(LogPath()), 0u) << c.name << ": empty before the first line";
        log.Log("Infor : new run");
        EXPECT_EQ(test::ReadFile(LogPath()), line) << c.name;
      } else {
        EXPECT_EQ(test::ReadFile(BackupPath()), "backup of an earlier run") << c.name;
        log.Log("Infor : new run");
        EXPECT_EQ(test::ReadFile(LogPath()), old_log + line) << c.name;
      }
    }
    // In either case no file with the ".part" suffix is left next to the backup once the writer is
    // gone.
    EXPECT_FALSE(FileExists(BackupPath() + ".part")) << c.name;
  }
}

TEST_F(LogTest, RotatesOnlyAtOpening) {
  std::filesystem::create_directories(folders_.root() + "Log");
  // The file starts 10 bytes under the limit, so opening keeps it. The two lines then push it past
  // the limit, and still no backup appears.
  test::WriteFile(LogPath(), std::string(CLogWriter::kRotateSize - 10, 'o'));
  CLogWriter log(LogPath(), FixedClock(12, 7, 5, 31, 9));
  log.Log("Infor : grows past the limit during the run");
  log.Log("Infor : and stays in one file");
  EXPECT_GT(std::filesystem::file_size(LogPath()), static_cast<uintmax_t>(CLogWriter::kRotateSize));
  EXPECT_FALSE(FileExists(BackupPath()));
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  CLogWriter log(LogPath(), FixedClock(12, 7, 5, 31, 9));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      // Each thread fills its lines with its own letter, 'a' for thread 0 up to 'h' for thread 7,
      // so a line spliced from two threads matches nothing expected.
      std::string filler(120, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) log.Log("Infor : thread %d line %d %s", t, i, filler.c_str());
    });
  }
  for (auto& thread : threads) thread.join();

  // 8 threads × 400 lines gives 3200 distinct expected lines, all with the same fixed prefix.
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      expected.insert("12/07 05:31:09 : Infor : thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                      std::string(120, static_cast<char>('a' + t)));
    }
  }
  std::string file = test::ReadFile(LogPath());
  std::set<std::string> seen;
  size_t start = 0;
  // The file is split at each CR LF. Every piece must be expected and new, and the final count
  // must be 3200, so no line is torn, repeated or lost.
  while (start < file.size()) {
    size_t end = file.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "unterminated tail: " << file.substr(start, 80);
    std::string line = file.substr(start, end - start);
    EXPECT_TRUE(expected.count(line)) << "torn line: " << line.substr(0, 80);
    EXPECT_TRUE(seen.insert(line).second) << "repeated line: " << line.substr(0, 80);
    start = end + 2;
  }
  EXPECT_EQ(seen.size(), expected.size());
}

TEST_F(LogTest, SecondProcessOnTheSameLogWritesNothing) {
  {
    CLogWriter first(LogPath(), FixedClock(12, 7, 5, 31, 9));
    ASSERT_TRUE(first.IsOpen());
    first.Log("Infor : first instance");

    // The child process opens the same path while the parent's writer still holds it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CLogWriter second(LogPath(), FixedClock(12, 7, 5, 31, 9));
      second.Log("Infor : second instance");
      // _exit ends the child without running the test framework's exit handlers. Status 0 reports
      // that the second writer did not open.
      _exit(second.IsOpen() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second process opened the log";

    first.Log("Infor : still the only writer");
    // Only the parent's two lines are in the file, so the refused writer's Log call wrote nothing.
    EXPECT_EQ(test::ReadFile(LogPath()),
              "12/07 05:31:09 : Infor : first instance\r\n"
              "12/07 05:31:09 : Infor : still the only writer\r\n");
  }
  // Closing the first writer frees the log for the next start.
  CLogWriter next(LogPath(), FixedClock(12, 7, 5, 31, 9));
  EXPECT_TRUE(next.IsOpen());
}

TEST_F(LogTest, UnopenablePlaceLeavesTheWriterWithoutFile) {
  // A plain file where a folder is needed makes the first path unreachable, and a folder named
  // log.txt blocks the second.
  test::WriteFile(folders_.root() + "plain_file", "x");
  std::filesystem::create_directories(folders_.root() + "dir/log.txt");
  const std::vector<std::string> paths = {
      folders_.root() + "plain_file/Log/log.txt",  // folder cannot be created
      folders_.root() + "dir/log.txt",             // the name is taken by a folder
  };
  for (const auto& path : paths) {
    CLogWriter log(path);
    EXPECT_FALSE(log.IsOpen()) << path;
    // Logging through a writer with no file drops the line; afterwards the path is still not a
    // regular file.
    log.Log("Error : dropped %d", 1);
    EXPECT_FALSE(std::filesystem::is_regular_file(path)) << path;
  }
}

TEST_F(LogTest, ProcessWideWriterUsesTheProgramsFolder) {
  SetLogProgram(LogProgram::Client);
  Log("Infor : client %s", "line");
  EXPECT_EQ(GetLog().Path(), DataFolder() + "Log/log.txt");
  // The shared writer uses the real clock, so the check looks for the text after the prefix, not
  // the whole line.
  EXPECT_NE(test::ReadFile(folders_.data() + "Log/log.txt").find(" : Infor : client line\r\n"), std::string::npos);

  {
    // While this scope lives, GetLog gives a new writer, and the next program setting picks its
    // folder.
    CLogScope updaterLog;  // the updater's program opens its log anew
    SetLogProgram(LogProgram::Updater);
    Log("Info : updater line");
    EXPECT_EQ(GetLog().Path(), folders_.data() + "QL-Update/Log/log.txt");
    EXPECT_NE(test::ReadFile(folders_.data() + "QL-Update/Log/log.txt").find(" : Info : updater line\r\n"),
              std::string::npos);
    // The client program is set back before the scope ends, so the check below sees the client's
    // folder again.
    SetLogProgram(LogProgram::Client);
  }
  EXPECT_EQ(GetLog().Path(), DataFolder() + "Log/log.txt");  // the scope before comes back
}

TEST_F(LogTest, ProcessWideWriterIsCreatedOnceAcrossThreads) {
  // Each of the 8 threads stores the address GetLog gave it. All 8 must be equal, so concurrent
  // first calls still make one writer.
  std::vector<CLogWriter*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      seen[i] = &GetLog();
      Log("Infor : from thread %zu", i);
    });
  }
  for (auto& thread : threads) thread.join();
  for (CLogWriter* writer : seen) EXPECT_EQ(writer, seen[0]);
  EXPECT_TRUE(seen[0]->IsOpen());

  std::string file = test::ReadFile(folders_.data() + "Log/log.txt");
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_NE(file.find("Infor : from thread " + std::to_string(i) + "\r\n"), std::string::npos) << i;
  }
}

}  // namespace
}  // namespace orin
