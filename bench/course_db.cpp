// Download list and course tree reads of the course database for one user with 2,000 downloaded
// courses among 50 users, timed without the added indexes (the baseline) and with each of them,
// in the same run; plus what a durable commit costs.
//
//   bench_course_db [courses of the user, default 2000] [courses of each other user, default 400]
#include "storage/course_db.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/conversions.h"
#include "platform/folders.h"
#include "storage/course_file_item.h"
#include "storage/sql_table.h"

namespace orin {
namespace {

// Run fills kUser with its own courses and users 1 to 49 with random picks from the catalogue, so
// there are fifty users in all.
constexpr int kUsers = 50;
constexpr int kCatalogue = 5000;  // course ids 1..5000, shared by all users
constexpr int kChapters = 2;
constexpr int kLessonsPerChapter = 4;
constexpr int kDownloadsPerCourse = 3;
const char* const kUser = "user00";

// Ids leave room for the tree below each course: course 12, chapter 2 gives 1220, and its lesson 3
// gives 1223. Steps of 10 per chapter keep lessons 1 to 9 apart, and steps of 100 per course keep
// chapters 1 to 9 apart.
int ChapterId(int courseid, int chapter) { return courseid * 100 + chapter * 10; }
int LessonId(int courseid, int chapter, int lesson) { return ChapterId(courseid, chapter) + lesson; }

// A bare SQLite connection beside CCourseDB on the same file, used to write rows and to drop and
// create indexes. Exec and Prepare print the SQL and end the process with code 1 on any error, so
// a run never goes on with half-built data.
class CRawConnection {
 public:
  explicit CRawConnection(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Waits up to ten seconds when another connection to the file, such as CCourseDB's, holds a
    // lock, rather than failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 10000);
  }
  ~CRawConnection() { sqlite3_close(db_); }
  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "?");
      std::exit(1);
    }
  }
  long long Count(const char* sql) {
    sqlite3_stmt* statement = Prepare(sql);
    // Gives -1 when the query yields no row, so a printed count of -1 marks a count that did not
    // run.
    long long count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db_));
      std::exit(1);
    }
    return statement;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Stores one user's courses the way SaveCourseware and SaveDownload lay them out.
void FillUser(CRawConnection& raw, const std::string& user, const std::vector<int>& courses, std::mt19937& random) {
  // Columns not bound stay fixed in the SQL, so every node gets filetype 1 and webtype 'oc'. The
  // placeholders are 1 user, 2 course, 3 file, 4 parent, 5 name and 6 item type.
  sqlite3_stmt* node = raw.Prepare(
      "insert into coursewares(username, courseid, fileid, parentid, filename, itemtype, filetype, webtype, "
      "slavefileid, slavefiletype, docpages, playtimeleft) values(?, ?, ?, ?, ?, ?, 1, 'oc', 0, 0, 100, -1)");
  sqlite3_stmt* download = raw.Prepare(
      "insert into download(username, courseid, fileid, filelen, progress, dstate, filepath, downtime) "
      "values(?, ?, ?, 1000000, 100, 4, ?, ?)");
  // Names are stored Base64-encoded. SQLITE_TRANSIENT makes SQLite copy the user and the encoded
  // name, which lives only for this call. The reset readies the one prepared statement for the
  // next row.
  auto addNode = [&](int courseid, int fileid, int parentid, const std::string& name, int itemtype) {
    std::string encoded = Base64Encode(name);
    sqlite3_bind_text(node, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(node, 2, courseid);
    sqlite3_bind_int(node, 3, fileid);
    sqlite3_bind_int(node, 4, parentid);
    sqlite3_bind_text(node, 5, encoded.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(node, 6, itemtype);
    sqlite3_step(node);
    sqlite3_reset(node);
  };
  std::uniform_int_distribution<int> day(1, 28), second(0, 86399);
  for (int courseid : courses) {
    // Each course becomes a root with fileid 0 (item type 1) and two chapters (type 2) under
    // parent 0. Each chapter holds four lessons (type 4), giving 1 + 2 * (1 + 4) = 11 nodes, the
    // figure Run prints.
    addNode(courseid, 0, 0, "课程 " + std::to_string(courseid), 1);
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
      addNode(courseid, ChapterId(courseid, chapter), 0, "第" + std::to_string(chapter) + "章", 2);
      for (int lesson = 1; lesson <= kLessonsPerChapter; ++lesson) {
        addNode(courseid, LessonId(courseid, chapter, lesson), ChapterId(courseid, chapter),
                "Lesson " + std::to_string(lesson), 4);
      }
    }
    // The downloads take lessons in chapter order: n = 0 gives chapter 1 lesson 1, n = 1 chapter 2
    // lesson 1, and n = 2 chapter 1 lesson 2. The three rows therefore never repeat a user, course
    // and file.
    for (int n = 0; n < kDownloadsPerCourse; ++n) {
      char time[32];
      int s = second(random);
      // The random second of the day is split into a clock time: s = 45296 gives 12:34:56. Days 1
      // to 28 keep every date valid in February.
      std::snprintf(time, sizeof time, "2024-02-%02d %02d:%02d:%02d", day(random), s / 3600, s / 60 % 60, s % 60);
      int fileid = LessonId(courseid, 1 + n % kChapters, 1 + n / kChapters);
      std::string path = "/media/" + std::to_string(fileid) + ".flv";
      sqlite3_bind_text(download, 1, user.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(download, 2, courseid);
      sqlite3_bind_int(download, 3, fileid);
      sqlite3_bind_text(download, 4, path.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(download, 5, time, -1, SQLITE_TRANSIENT);
      sqlite3_step(download);
      sqlite3_reset(download);
    }
  }
  sqlite3_finalize(node);
  sqlite3_finalize(download);
}

// Milliseconds per call of `work`: the best of three rounds of `calls` calls, but no more calls
// or rounds once two seconds are spent (a slow baseline is then timed by a single call).
double MsPerCall(int calls, const std::function<void(int)>& work) {
  using Clock = std::chrono::steady_clock;
  const auto budget = std::chrono::seconds(2);
  const auto begin = Clock::now();
  // The best time starts above any real time, so the first finished round always sets it.
  double best = 1e300;
  for (int round = 0; round < 3 && Clock::now() - begin < budget; ++round) {
    auto start = Clock::now();
    int done = 0;
    while (done < calls && (done == 0 || Clock::now() - begin < budget)) work(done++);
    std::chrono::duration<double, std::milli> spent = Clock::now() - start;
    // done is at least 1, because the first call of a round runs whatever the budget says.
    best = std::min(best, spent.count() / done);
  }
  return best;
}

struct Figures {
  double downloadList = 0;
  double courseFiles = 0;
};

Figures Measure(CCourseDB& db, int userCourses, bool print) {
  Figures figures;
  // The page count for 15 courses a page, rounded up: 2000 courses give (2000 + 14) / 15 = 134
  // pages.
  const int pages = (userCourses + 14) / 15;
  int total = 0;
  size_t courses = 0, files = 0;
  figures.downloadList = MsPerCall(10, [&](int i) {
    CourseFileItems list;
    // Pages advance in steps of 7 so successive calls read different pages: with 134 pages, calls
    // 0, 1 and 2 ask for pages 1, 8 and 15. A failed read ends the process with code 2.
    if (!db.GetDownloadList(kUser, 1 + i * 7 % pages, total, list)) std::exit(2);
    courses = list.size();
    files = 0;
    for (const auto& course : list) files += course->children.size();
  });
  if (print)
    std::printf("  GetDownloadList: total %d courses, a page holds %zu courses with %zu files\n", total, courses,
                files);
  size_t nodes = 0;
  figures.courseFiles = MsPerCall(200, [&](int i) {
    CourseFileItems children;
    // Picks courses 1, 10, 19 and so on, always within the user's own courses 1 to userCourses.
    if (!db.GetCourseFiles(kUser, 1 + i * 9 % userCourses, 0, children)) std::exit(2);
    nodes = children.size();
    for (const auto& chapter : children) nodes += chapter->children.size();
  });
  if (print) std::printf("  GetCourseFiles: %zu nodes below a course\n", nodes);
  return figures;
}

void DropIndexes(CRawConnection& raw) {
  // IF EXISTS lets this run whether none, some or all of the indexes are present, so each
  // measurement starts from the table keys alone.
  for (const auto& index : CCourseDB::Indexes()) raw.Exec(std::string("DROP INDEX IF EXISTS ") + index.name);
}

// The look-up run for every media request (QueryDownload) and per course file (GetCourseFile),
// through the kept statements, against the same statement formatted and prepared per call the
// way one-off statements run (the baseline, on a second connection to the same file).
void MeasureLookups(CCourseDB& db, const std::string& path, int userCourses) {
  sqlite3* raw = nullptr;
  // A second connection to the same file, so the per-call statements share nothing prepared with
  // CCourseDB.
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  SqliteDb formatted(raw);
  auto fileOf = [&](int i, int& courseid) {
    // Derives the course and file from i alone, so all three timings below look up the same keys
    // in the same order.
    courseid = 1 + i * 13 % userCourses;
    return LessonId(courseid, i % kChapters, 1 + i % kLessonsPerChapter);
  };
  constexpr int kCalls = 20000;
  double perCall = MsPerCall(kCalls, [&](int i) {
    int courseid = 0;
    int fileid = fileOf(i, courseid);
    CSqlTable rows;
    // The text is formatted and compiled anew on every call; that is the cost the kept statements
    // are measured against.
    rows.Run(formatted.get(), FormatSql("select dstate, filepath from download where username='%q' and courseid=%d "
                                        "and fileid=%d;",
                                        kUser, courseid, fileid));
  });
  double kept = MsPerCall(kCalls, [&](int i) {
    int courseid = 0;
    int fileid = fileOf(i, courseid);
    DownloadRecord record;
    db.QueryDownload(kUser, courseid, fileid, record);
  });
  double fileKept = MsPerCall(kCalls, [&](int i) {
    int courseid = 0;
    int fileid = fileOf(i, courseid);
    CourseFileItem item;
    db.GetCourseFile(kUser, courseid, fileid, item);
  });
  // The kept > 0 check avoids dividing by zero when a call measures below the clock's resolution.
  std::printf(
      "\nQueryDownload: formatted per call %.1f us, kept statement %.1f us (%.1fx faster); "
      "GetCourseFile kept %.1f us\n",
      perCall * 1000, kept * 1000, kept > 0 ? perCall / kept : 0.0, fileKept * 1000);
}

// Commit cost of the chosen durability (synchronous=FULL) against synchronous=NORMAL.
void MeasureCommits(const std::string& folder) {
  // Placed in its own commit/ subfolder so these writes leave the measured file alone.
  CCourseDB db(folder + "commit/orinplayer_v21.db");
  DownloadRecord record;
  record.username = kUser;
  record.courseid = 1;
  record.dstate = 1;
  double full = MsPerCall(200, [&](int i) {
    // Using i as fileid gives each call its own key, while progress cycles through 0 to 99.
    record.fileid = i;
    record.progress = i % 100;
    db.SaveDownload(record);
  });
  // A table of the same shape in WAL mode with NORMAL sync. Each replace runs as its own
  // statement, so each call is a separate transaction and commit.
  CRawConnection raw(folder + "commit/normal.db");
  raw.Exec(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
      "create table download(username TEXT COLLATE NOCASE, courseid INTEGER, fileid INTEGER, filelen INTEGER, "
      "progress INTEGER, dstate INTEGER, filepath TEXT, downtime DATETIME,primary key(username, courseid, "
      "fileid))");
  double normal = MsPerCall(200, [&](int i) {
    raw.Exec("replace into download values('user00', 1, " + std::to_string(i) + ", 0, " + std::to_string(i % 100) +
             ", 1, '', datetime('now','localtime'))");
  });
  std::printf(
      "\nSaveDownload commit: synchronous=FULL %.3f ms, NORMAL %.3f ms (FULL costs %.1fx; it is what\n"
      "makes a returned true survive a power loss)\n",
      full, normal, normal > 0 ? full / normal : 0.0);
}

int Run(int userCourses, int otherCourses) {
  std::string pattern = TempFolder() + "bench-course-db-XXXXXX";
  // mkdtemp replaces the six X's in the string itself, which is why the pattern is a writable
  // std::string.
  if (!mkdtemp(pattern.data())) return 1;
  const std::string folder = pattern + "/";
  const std::string path = folder + "DB/orinplayer_v21.db";

  CCourseDB db(path);
  if (!db.IsOpen()) return 1;
  {
    CRawConnection raw(path);
    std::mt19937 random(42);
    // One transaction covers every insert; otherwise each row would pay a commit of its own.
    raw.Exec("BEGIN");
    std::vector<int> own;
    for (int c = 1; c <= userCourses; ++c) own.push_back(c);
    FillUser(raw, kUser, own, random);
    std::vector<int> catalogue;
    for (int c = 1; c <= kCatalogue; ++c) catalogue.push_back(c);
    for (int u = 1; u < kUsers; ++u) {
      // Each other user takes the first otherCourses courses of a fresh shuffle, so its courses
      // are distinct. With the fixed seed the data repeats from run to run of one build.
      std::shuffle(catalogue.begin(), catalogue.end(), random);
      char user[16];
      std::snprintf(user, sizeof user, "user%02d", u);
      FillUser(raw, user, std::vector<int>(catalogue.begin(), catalogue.begin() + otherCourses), random);
    }
    raw.Exec("COMMIT");  // no ANALYZE: the program never runs it, so plans are those of a real file
  }
  std::printf("%d users; %s has %d downloaded courses, every other user %d; %d nodes and %d downloads per course\n",
              kUsers, kUser, userCourses, otherCourses, 1 + kChapters * (1 + kLessonsPerChapter), kDownloadsPerCourse);
  CRawConnection raw(path);
  std::printf("rows: coursewares %lld, download %lld\n\n", raw.Count("select count(*) from coursewares"),
              raw.Count("select count(*) from download"));

  // The baseline has the table keys alone. Each later row of figures is divided into it to give
  // the speed-up.
  DropIndexes(raw);
  std::printf("baseline (table keys only):\n");
  Figures baseline = Measure(db, userCourses, true);
  std::printf("  %-30s GetDownloadList %9.3f ms   GetCourseFiles %7.3f ms\n", "", baseline.downloadList,
              baseline.courseFiles);

  for (const auto& index : CCourseDB::Indexes()) {
    // All indexes are dropped before each one is created, so each row measures that index alone.
    DropIndexes(raw);
    raw.Exec(index.statement);
    Figures with = Measure(db, userCourses, true);
    std::printf("with %-26s GetDownloadList %9.3f ms   GetCourseFiles %7.3f ms   faster %.1fx / %.1fx\n", index.name,
                with.downloadList, with.courseFiles, baseline.downloadList / with.downloadList,
                baseline.courseFiles / with.courseFiles);
  }
  // The all-indexes row is shown only when there are several indexes, since with one it would
  // repeat the row above.
  if (CCourseDB::Indexes().size() > 1) {
    for (const auto& index : CCourseDB::Indexes()) raw.Exec(index.statement);
    Figures all = Measure(db, userCourses, true);
    std::printf(
        "with all indexes:               GetDownloadList %9.3f ms   GetCourseFiles %7.3f ms   faster %.1fx / "
        "%.1fx\n",
        all.downloadList, all.courseFiles, baseline.downloadList / all.downloadList,
        baseline.courseFiles / all.courseFiles);
  }

  MeasureLookups(db, path, userCourses);
  MeasureCommits(folder);
  std::error_code ignored;
  // The error code makes the cleanup quiet; a folder left behind does not change the exit code.
  std::filesystem::remove_all(folder, ignored);
  return 0;
}

}  // namespace
}  // namespace orin

int main(int argc, char** argv) {
  // Line buffering makes each result line appear as soon as its measurement ends, even when the
  // output is piped.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int userCourses = argc > 1 ? std::atoi(argv[1]) : 2000;
  int otherCourses = argc > 2 ? std::atoi(argv[2]) : 400;
  // otherCourses may not exceed kCatalogue, because each other user takes that many courses from
  // the shuffled catalogue.
  if (userCourses < 1 || otherCourses < 0 || otherCourses > orin::kCatalogue) {
    std::fprintf(stderr, "usage: bench_course_db [user courses >= 1] [other users' courses 0..5000]\n");
    return 2;
  }
  return orin::Run(userCourses, otherCourses);
}
