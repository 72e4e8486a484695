// One database under many threads, and a writer process killed at random moments: afterwards
// the file passes SQLite's integrity check and holds every operation that returned true.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "course_db_fixture.h"
#include "raw_db.h"

namespace orin {
namespace {

using test::CourseDbTest;
using test::MakeCourse;
using test::RawDb;

constexpr int kLessons = 3;
// The course row itself is not counted, since CountNodes counts only the nodes below an item, here
// 1 + 3 = 4.
constexpr int kTreeNodes = 1 + kLessons;  // chapter and lessons below the course row

// Course 7 gets chapter file id 70 and lessons 71 to 73.
int FirstFileId(int courseid) { return courseid * 10; }

// What one thread has been told is stored.
struct ThreadModel {
  std::string user;
  // Course ids whose tree this thread has saved.
  std::set<int> trees;
  std::map<std::pair<int, int>, int> downloads;  // (course, file) -> dstate
  // The uuids of learn-progress rows this thread has saved and not deleted.
  std::set<std::string> reports;
};

// Runs random operations for one thread on the shared database and keeps its ThreadModel in step.
// The model changes whether or not a call succeeded, so the final comparison only holds when no
// failure was counted. Reads check results against the model.
class StressWorker {
 public:
  // Seeding with index + 1 gives each thread a fixed, repeatable and different sequence.
  StressWorker(CCourseDB& db, int index, std::vector<ThreadModel>& models, std::atomic<int>& failures)
      : db_(db), index_(index), models_(models), model_(models[index]), failures_(failures), random_(index + 1) {}

  void Run(int operations) {
    for (int i = 0; i < operations; ++i) Step(i);
  }

 private:
  void Check(bool ok) {
    if (!ok) failures_.fetch_add(1);
  }
  // Returns a uniform value from 0 to below - 1, so below must be at least 1.
  int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
  // Twenty courses per thread, never id 0 (its chapter would take the course row's file id 0).
  int CourseId() { return index_ * 100 + 1 + Pick(20); }

  void Step(int i) {
    // Out of 100: 10 save a tree, 20 save a download, 8 delete one, 7 save a report, 3 delete a
    // report, 12 list downloads, 20 read another thread's course, 18 query a download, 2 move a
    // path.
    int choice = Pick(100);
    if (choice < 10) {
      int courseid = CourseId();
      // The apostrophe in the name goes through SQL with the value unchanged.
      Check(db_.SaveCourseware(*MakeCourse(courseid, "c'" + std::to_string(courseid), kLessons, FirstFileId(courseid)),
                               model_.user));
      model_.trees.insert(courseid);
    } else if (choice < 30) {
      SaveDownload();
    } else if (choice < 38) {
      DeleteDownload();
    } else if (choice < 45) {
      LearnProgressRecord report;
      // Pairing the thread index with the step number makes every uuid unique across all threads.
      report.uuid = std::to_string(index_) + "-" + std::to_string(i);
      report.courseid = 1;
      report.fileid = 2;
      report.time = i;
      report.type = "oc";
      Check(db_.SaveLearnProgress(report, model_.user));
      model_.reports.insert(report.uuid);
    } else if (choice < 48) {
      if (model_.reports.empty()) return;
      LearnProgressRecord report;
      report.uuid = *model_.reports.begin();
      Check(db_.DeleteLearnProgress(report));
      model_.reports.erase(model_.reports.begin());
    } else if (choice < 60) {
      int total = -1;
      CourseFileItems list;
      Check(db_.GetDownloadList(model_.user, 1 + Pick(2), total, list));
      std::set<int> courses;
      for (const auto& [key, state] : model_.downloads) courses.insert(key.first);
      // The total must equal the number of distinct courses among this thread's downloads,
      // whatever the second argument is.
      Check(total == static_cast<int>(courses.size()));
    } else if (choice < 80) {
      // Another thread's course is seen whole or not at all, never half replaced.
      int other = Pick(static_cast<int>(models_.size()));
      // The chosen course may be mid-save on its own thread. It must read as 0 nodes or all 4.
      int courseid = other * 100 + 1 + Pick(20);
      CourseFileItem course;
      Check(db_.GetCourseInfo(models_[other].user, courseid, course));
      int nodes = test::CountNodes(course);
      Check(nodes == 0 || nodes == kTreeNodes);
    } else if (choice < 98) {
      if (model_.downloads.empty()) return;
      auto it = std::next(model_.downloads.begin(), Pick(static_cast<int>(model_.downloads.size())));
      DownloadRecord row;
      Check(db_.QueryDownload(model_.user, it->first.first, it->first.second, row));
      // The stored state must match the last one this thread saved for that file.
      Check(row.dstate == it->second);
    } else {
      if (model_.downloads.empty()) return;
      auto it = model_.downloads.begin();
      // Only success is checked. The next query above still expects the saved dstate, so the path
      // change must leave the state alone.
      Check(db_.UpdateDownloadPath(model_.user, it->first.first, it->first.second, "/moved/" + std::to_string(i)));
    }
  }

  void SaveDownload() {
    if (model_.trees.empty()) return;
    // Downloads are saved only under courses whose tree this thread saved. The file is one of its
    // lessons: for course 7, that is 71, 72 or 73.
    int courseid = *std::next(model_.trees.begin(), Pick(static_cast<int>(model_.trees.size())));
    DownloadRecord record;
    record.username = model_.user;
    record.courseid = courseid;
    record.fileid = FirstFileId(courseid) + 1 + Pick(kLessons);
    record.dstate = 2 + Pick(3);  // never 1: nothing here turns running downloads into waiting ones
    record.filepath = "/media/" + std::to_string(record.fileid);
    Check(db_.SaveDownload(record));
    model_.downloads[{record.courseid, record.fileid}] = record.dstate;
  }

  void DeleteDownload() {
    if (model_.downloads.empty()) return;
    auto it = std::next(model_.downloads.begin(), Pick(static_cast<int>(model_.downloads.size())));
    auto [courseid, fileid] = it->first;
    model_.downloads.erase(it);
    bool expectEmptied = true;
    // The course should empty when no other download of it remains in the model.
    for (const auto& [key, state] : model_.downloads) expectEmptied &= key.first != courseid;
    bool emptied = false;
    Check(db_.DeleteDownload(model_.user, courseid, fileid, emptied));
    Check(emptied == expectEmptied);
    // An emptied course also loses its tree, and the final row counts expect that.
    if (emptied) model_.trees.erase(courseid);
  }

  CCourseDB& db_;
  int index_;
  std::vector<ThreadModel>& models_;
  ThreadModel& model_;
  std::atomic<int>& failures_;
  std::mt19937 random_;
};

TEST_F(CourseDbTest, EightThreadsOfMixedOperationsLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kOperations = 2000;
  // The database lives in its own path under the root, apart from the fixture's database.
  const std::string path = folders_.root() + "stress/orinplayer_v21.db";
  std::vector<ThreadModel> models(kThreads);
  for (int t = 0; t < kThreads; ++t) models[t].user = "user'" + std::to_string(t);
  std::atomic<int> failures{0};
  {
    // The block closes the database before the file is read directly.
    CCourseDB db(path);
    ASSERT_TRUE(db.IsOpen());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] { StressWorker(db, t, models, failures).Run(kOperations); });
    }
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(failures.load(), 0);

  RawDb raw(path);
  EXPECT_EQ(raw.Value("PRAGMA integrity_check"), "ok");
  std::map<std::string, std::map<std::pair<int, int>, int>> downloads;
  // Rebuilds each user's downloads, trees and reports from the file so they can be compared with
  // the models.
  for (const auto& row : raw.Rows("select username, courseid, fileid, dstate from download")) {
    downloads[row[0]][{std::stoi(row[1]), std::stoi(row[2])}] = std::stoi(row[3]);
  }
  std::map<std::string, std::map<int, int>> trees;  // user -> course -> rows
  for (const auto& row : raw.Rows("select username, courseid, count(*) from coursewares group by 1, 2")) {
    trees[row[0]][std::stoi(row[1])] = std::stoi(row[2]);
  }
  std::map<std::string, std::set<std::string>> reports;
  for (const auto& row : raw.Rows("select username, uuid from learnprogress")) reports[row[0]].insert(row[1]);

  size_t acknowledged = 0;
  for (const ThreadModel& model : models) {
    EXPECT_EQ(downloads[model.user], model.downloads) << model.user;
    std::map<int, int> expectedTrees;
    // Each saved course should hold 1 + 4 = 5 rows: the course row, its chapter and three lessons.
    for (int courseid : model.trees) expectedTrees[courseid] = 1 + kTreeNodes;
    EXPECT_EQ(trees[model.user], expectedTrees) << model.user;
    EXPECT_EQ(reports[model.user], model.reports) << model.user;
    acknowledged += model.downloads.size() + model.trees.size() + model.reports.size();
  }
  // More than 500 acknowledged rows show the run stored real data and did not just fail cheaply.
  EXPECT_GT(acknowledged, 500u);
}

// ---- a writer killed at random moments ----

struct Ack {
  // 'T' tree saved, 'D' download saved, 'L' report saved; 'x' about to delete a download, 'X' the
  // download and with it the tree deleted. A delete killed between its commit and its 'X' leaves
  // that course unknown: present or gone.
  char kind;
  // Parent and child come from one fork, so the raw struct bytes mean the same on both sides of
  // the pipe.
  int32_t id;
};

constexpr int kCrashLessons = 5;
// Each course holds 2 + 5 = 7 rows.
constexpr int kCrashTreeRows = 2 + kCrashLessons;  // course row, chapter, lessons

// Runs in the forked child until it is killed. It exits with 3 if the file won't open and 4 on a
// short pipe write. Each ack is written only after its call returned true, so an ack always names
// a committed change.
[[noreturn]] void RunWriter(const std::string& path, int firstId, int ackFd) {
  CCourseDB db(path);
  if (!db.IsOpen()) _exit(3);
  auto ack = [ackFd](char kind, int id) {
    Ack message{kind, id};
    if (write(ackFd, &message, sizeof message) != sizeof message) _exit(4);
  };
  for (int id = firstId;; ++id) {
    // The course name holds non-ASCII text.
    if (db.SaveCourseware(*MakeCourse(id, "课程 " + std::to_string(id), kCrashLessons, id * 10), "writer")) {
      ack('T', id);
    }
    DownloadRecord download;
    download.username = "writer";
    download.courseid = id;
    download.fileid = id * 10 + 1;
    download.dstate = 4;
    download.progress = 100;
    if (db.SaveDownload(download)) ack('D', id);
    LearnProgressRecord report;
    report.uuid = "p" + std::to_string(id);
    report.courseid = id;
    report.fileid = id * 10 + 1;
    report.page = 3;
    report.type = "oc";
    if (db.SaveLearnProgress(report, "writer")) ack('L', id);
    // Every third id from the second round on deletes the previous course's only download, file
    // (id - 1) * 10 + 1. That should empty the course and remove its tree.
    if (id % 3 == 0 && id > firstId) {
      bool emptied = false;
      // 'x' goes out before the delete, so a kill during or just after it leaves the course marked
      // unknown instead of wrongly expected.
      ack('x', id - 1);
      if (db.DeleteDownload("writer", id - 1, (id - 1) * 10 + 1, emptied) && emptied) ack('X', id - 1);
    }
  }
}

// Reads acknowledgements until `deadline` (or the end of the pipe when `deadline` is null).
void ReadAcks(int fd, std::vector<Ack>& acks, const std::chrono::steady_clock::time_point* deadline) {
  for (;;) {
    // With no deadline, poll waits without a timeout.
    int timeout = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      timeout = static_cast<int>(left.count());
    }
    pollfd waiting{fd, POLLIN, 0};
    // On a timeout or an interrupted poll the loop goes round again and checks the deadline
    // afresh.
    if (poll(&waiting, 1, timeout) <= 0) continue;
    Ack ack;
    ssize_t n = read(fd, &ack, sizeof ack);
    // A read of 0 means every write end has closed: the child is dead and the parent closed its
    // own write end after the fork.
    if (n == 0) return;
    // A pipe write no larger than PIPE_BUF is atomic, so a full Ack arrives in one read. Any other
    // count is dropped.
    if (n == sizeof ack) acks.push_back(ack);
  }
}

TEST_F(CourseDbTest, WriterKilledAtRandomMomentsLeavesEveryAcknowledgedRow) {
  const std::string path = folders_.root() + "crash/orinplayer_v21.db";
  std::random_device seedSource;
  // The seed is printed through SCOPED_TRACE so a failing run can be repeated.
  const unsigned seed = seedSource();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::set<int> trees, downloads, reports, deleted, unknown;
  int nextId = 1;
  size_t acknowledged = 0;

  for (int round = 0; round < 8; ++round) {
    int fds[2];
    // With O_CLOEXEC, these pipe ends do not pass into any program a process later execs.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      RunWriter(path, nextId, fds[1]);
    }
    // The parent closes its write end, so the reads reach end-of-file once the child is gone.
    close(fds[1]);
    std::vector<Ack> acks;
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 400)(random));
    ReadAcks(fds[0], acks, &deadline);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // After the kill, the remaining acks already in the pipe are drained up to end-of-file.
    ReadAcks(fds[0], acks, nullptr);
    close(fds[0]);
    // The writer loop never ends by itself, so any exit other than a signal (such as codes 3 or 4)
    // fails the test.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

    for (const Ack& ack : acks) {
      switch (ack.kind) {
        case 'T': trees.insert(ack.id); break;
        case 'D': downloads.insert(ack.id); break;
        case 'L': reports.insert(ack.id); break;
        case 'x': unknown.insert(ack.id); break;
        case 'X':
          unknown.erase(ack.id);
          downloads.erase(ack.id);
          trees.erase(ack.id);
          deleted.insert(ack.id);
          break;
      }
      // The next round starts past every id seen, so rounds never reuse a course id.
      nextId = std::max(nextId, ack.id + 1);
    }
    acknowledged += acks.size();

    SCOPED_TRACE("round " + std::to_string(round));
    RawDb raw(path);
    ASSERT_EQ(raw.Value("PRAGMA integrity_check"), "ok");
    // Killed before or while the tables were made: none of them, never some.
    int tables = raw.Count("select count(*) from sqlite_master where type='table'");
    // A file with no tables must have acknowledged nothing yet.
    if (tables == 0) {
      EXPECT_TRUE(trees.empty() && downloads.empty() && reports.empty());
      continue;
    }
    ASSERT_EQ(tables, 6 + static_cast<int>(CCourseDB::AddedTables().size()));
    std::map<int, int> storedTrees;
    for (const auto& row : raw.Rows("select courseid, count(*) from coursewares group by courseid")) {
      storedTrees[std::stoi(row[0])] = std::stoi(row[1]);
    }
    // Each stored course has all 7 rows, so a tree save is all or nothing.
    for (const auto& [courseid, rows] : storedTrees) EXPECT_EQ(rows, kCrashTreeRows) << "course " << courseid;
    // An acknowledged tree must be present unless a pending delete may have removed it.
    for (int id : trees) EXPECT_TRUE(unknown.count(id) || storedTrees.count(id)) << "tree " << id;
    std::set<int> storedDownloads, storedReports;
    for (const auto& row : raw.Rows("select courseid from download")) storedDownloads.insert(std::stoi(row[0]));
    for (const auto& row : raw.Rows("select courseid from learnprogress")) storedReports.insert(std::stoi(row[0]));
    for (int id : downloads) EXPECT_TRUE(unknown.count(id) || storedDownloads.count(id)) << "download " << id;
    // Reports are never deleted, so every acknowledged report must be present, with no unknown
    // case.
    for (int id : reports) EXPECT_TRUE(storedReports.count(id)) << "report " << id;
    // A delete acknowledged with 'X' must leave neither the download nor the tree.
    for (int id : deleted) {
      EXPECT_FALSE(storedDownloads.count(id)) << "deleted download " << id;
      EXPECT_FALSE(storedTrees.count(id)) << "tree of deleted download " << id;
    }
  }
  EXPECT_GT(acknowledged, 0u);

  // After the last kill the file still opens and takes a write.
  CCourseDB reopened(path);
  EXPECT_TRUE(reopened.SaveUser("after", 1, ""));
}

}  // namespace
}  // namespace orin
