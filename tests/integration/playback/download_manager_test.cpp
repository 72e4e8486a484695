// Download management against the demo school: slots and displacement, the engine's notices,
// documents movie by movie through the real engine, pausing, deleting and reconciling rows.
#include <filesystem>

#include "course/cache_file_name.h"
#include "playback_fixture.h"

namespace orin {
namespace {

using test::ScriptedPrompt;

// Each test drives download management directly, through the fixture's recording engine, list view
// and main-window queue.
class DownloadTest : public test::PlaybackTest {
 protected:
  // The course's lesson as the main window hands it over: a copy with the state to apply.
  std::unique_ptr<CourseFileItem> Item(CourseFileItem& course, int fileId, int state) {
    // A clone, so the course's own item keeps its state while the copy carries the state to apply.
    auto item = Lesson(course, fileId).Clone();
    item->dstate = state;
    return item;
  }
  // Builds an engine notice for the Python course with a fixed speed. fileType defaults to 1
  // (video); the delete test passes 2.
  FetchNotice Notice(int fileId, int status, int64_t received, int64_t total, const std::string& path = "",
                     int fileType = 1) {
    FetchNotice notice;
    notice.status = status;
    notice.courseId = kPython;
    notice.fileId = fileId;
    notice.receivedLength = received;
    notice.totalLength = total;
    notice.speed = 1000;
    notice.localPath = path;
    notice.fileType = fileType;
    return notice;
  }
  // Cache files here are named "1001_<fileId>_<name>", from this fixture's user id.
  std::string Cache() const { return folders_.data() + "cache/"; }
};

TEST_F(DownloadTest, ForcedStartDisplacesTheOldestDownloadIntoWaiting) {
  auto course = Course(kPython);
  list_.AddCourse(kPython);
  for (int fileId : {11, 12}) ASSERT_TRUE(downloads_->StartDownload(*Item(*course, fileId, kDownloadRunning), false));
  // Not forced: a third runs anyway.
  ASSERT_TRUE(downloads_->StartDownload(*Item(*course, 26, kDownloadRunning), false));
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 3);
  ASSERT_EQ(engine_.TaskCount(), 3u);
  FetchTask first = *engine_.WaitTask(0);
  EXPECT_EQ(first.fileName, "1001_11_lesson-a.flv");
  EXPECT_EQ(first.downloadUrl, Demo().CentreUrl(2, "/media/video/lesson-a.flv"));
  EXPECT_EQ(first.cacheFolder, Cache());
  EXPECT_EQ(first.notifyWindow, main_->handle());
  EXPECT_EQ(first.notifyMessage, UM_DOWNLOAD_ERROR);
  // -1 in slaveFileId for a plain video task.
  EXPECT_EQ(first.slaveFileId, -1);
  // StartDownload creates the cache folder if it is missing.
  EXPECT_TRUE(std::filesystem::is_directory(Cache()));
  EXPECT_EQ(list_.inserted, (std::vector<std::pair<int, int>>{{101, 11}, {101, 12}, {101, 26}}));

  // Forced: the oldest (11) is stopped and told to wait.
  ASSERT_TRUE(downloads_->StartDownload(*Item(*course, 14, kDownloadRunning), true));
  // The oldest active download (11) is the one displaced.
  EXPECT_EQ(engine_.StoppedFiles(), (std::vector<std::pair<int, int>>{{101, 11}}));
  // Eviction reaches the main window as UM_DOWNLOAD_RECORD, with the course in wParam and the file
  // in lParam.
  auto evicted = Only(Drain(*main_), UM_DOWNLOAD_RECORD);
  ASSERT_EQ(evicted.size(), 1u);
  EXPECT_EQ(evicted[0].wParam, 101);
  EXPECT_EQ(evicted[0].lParam, 11);
  const std::vector<DownloadPair> active = GetContext().ActiveDownloads();
  EXPECT_EQ(active, (std::vector<DownloadPair>{{101, 12}, {101, 26}, {101, 14}}));

  // The main window passes the eviction on: the row waits and keeps what it had.
  DownloadRecord progressed = Row(101, 11);
  progressed.username = kUser;
  // 3 GiB (3,221,225,472) is beyond 32 bits. Saving it together with progress and path first shows
  // that the eviction changes only the state.
  progressed.filelen = int64_t{3} << 30;
  progressed.progress = 40;
  progressed.filepath = Cache() + "1001_11_lesson-a.flv.downloadtemp";
  ASSERT_TRUE(GetCourseDB().SaveDownload(progressed));
  downloads_->OnDownloadEvicted(101, 11);
  DownloadRecord waiting = Row(101, 11);
  EXPECT_EQ(waiting.dstate, kDownloadWaiting);
  EXPECT_EQ(waiting.filelen, int64_t{3} << 30);
  EXPECT_EQ(waiting.progress, 40);
  EXPECT_EQ(waiting.filepath, progressed.filepath);
  EXPECT_EQ(list_.Element(101, 11).state, kDownloadWaiting);
}

TEST_F(DownloadTest, DocumentOfFourMoviesShowsItsProgressMovieByMovieThroughTheEngine) {
  auto course = Course(102);
  list_.AddCourse(102);
  // A real engine, run here instead of the fixture's recording one, so the four pages are actually
  // fetched.
  test::FetchEngineScope engineScope;
  IFetchEngine* engine = GetFetchEngine();
  engine->SetUser(kUser, kUserId);
  ASSERT_TRUE(engine->Start());
  CDownloadManager downloads(*windows_, *playback_, GetCourseDB(), engine);
  downloads.SetDownloadListView(&list_);

  auto document = Item(*course, 32, kDownloadRunning);
  ASSERT_EQ(document->filetype, 2);
  ASSERT_TRUE(downloads.StartDownload(*document, false));
  EXPECT_EQ(list_.Element(102, 32).percent, 0);  // shown from the start

  // The main window's part: each notice goes to download management, then back to the engine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    auto message = main_->TakeMessage(std::chrono::milliseconds(50));
    if (!message || message->id != UM_DOWNLOAD_ERROR) continue;
    ASSERT_EQ(message->wParam, 0);
    std::unique_ptr<FetchNotice> notice = TakeFetchNotice(*message);
    ASSERT_NE(notice, nullptr);
    downloads.OnFetchNotice(*notice);
    // Each notice is given back to the engine after use, as the main window does.
    engine->FreeNotice(std::move(notice));
    if (list_.Element(102, 32).state == kDownloadComplete) break;
  }
  std::vector<std::pair<int, int>> shown;  // (state, percent) of the document's row
  for (const DownloadRowState& row : list_.UpdatesOf(32)) shown.emplace_back(row.state, row.percent);
  // Four pages: each finished page adds 25 percent, and the last update carries a different state
  // at 100.
  EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{1, 25}, {1, 50}, {1, 75}, {4, 100}}));

  DownloadRecord row = Row(102, 32);
  EXPECT_EQ(row.dstate, kDownloadComplete);
  // A finished document's row points at its last page file.
  EXPECT_EQ(row.filepath, Cache() + "1001_32_32_page4.swf");
  EXPECT_TRUE(CDownloadManager::FindDownloadedFile(row));
  for (int page = 1; page <= 4; ++page) {
    EXPECT_TRUE(std::filesystem::is_regular_file(Cache() + "1001_32_32_page" + std::to_string(page) + ".swf")) << page;
  }
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 0);
  EXPECT_TRUE(GetDownloadLinkQueue().Entries().empty());
  CloseFetchEngine(engine);
}

TEST_F(DownloadTest, NoticesKeepRowsOfLongFilesAndACompleteRowIsNotTouchedAgain) {
  auto course = Course(kPython);
  list_.AddCourse(kPython);
  ASSERT_TRUE(downloads_->StartDownload(*Item(*course, 11, kDownloadRunning), false));
  const std::string temp = Cache() + "1001_11_lesson-a.flv.downloadtemp";
  // 5 GiB (5,368,709,120) is beyond 32 bits. Half of it gives progress 50.
  const int64_t total = int64_t{5} << 30;

  downloads_->OnFetchNotice(Notice(11, kFetchStatusProgress, total / 2, total, temp));
  DownloadRecord row = Row(101, 11);
  EXPECT_EQ(row.dstate, kDownloadRunning);
  EXPECT_EQ(row.filelen, total);
  EXPECT_EQ(row.progress, 50);
  EXPECT_EQ(row.filepath, temp);
  EXPECT_EQ(list_.Element(101, 11).totalLength, total);
  EXPECT_EQ(list_.Element(101, 11).percent, 50);

  downloads_->OnFetchNotice(Notice(11, kFetchStatusComplete, total, total, temp));
  row = Row(101, 11);
  EXPECT_EQ(row.dstate, kDownloadComplete);
  EXPECT_EQ(row.progress, 100);
  // On completion the row's path drops the .downloadtemp suffix.
  EXPECT_EQ(row.filepath, Cache() + "1001_11_lesson-a.flv");
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 0);
  // The freed slot asks the main window, once, to start the next waiting file.
  EXPECT_EQ(Only(Drain(*main_), UM_START_NEXT_DOWNLOAD).size(), 1u);

  // Already complete: status 6 changes neither the row nor the list.
  DownloadRecord dated = row;
  dated.username = kUser;
  // The row is dated, and the notice below carries other lengths and an outside path; unchanged
  // path and length show that nothing was written.
  dated.downtime = "2024-01-02 03:04:05";
  ASSERT_TRUE(GetCourseDB().SaveDownload(dated));
  const size_t updates = list_.updates.size();
  downloads_->OnFetchNotice(Notice(11, kFetchStatusAlreadyComplete, 7, 7, "/elsewhere/x.flv"));
  EXPECT_EQ(list_.updates.size(), updates);
  std::vector<DownloadRecord> paths;
  ASSERT_TRUE(GetCourseDB().GetDownloadPaths(kUser, paths));
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].filepath, Cache() + "1001_11_lesson-a.flv");
  CourseFileItems files;
  ASSERT_TRUE(GetCourseDB().GetDownloadCourseData(kUser, kPython, files));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->filelen, total);

  // Status 6 for a file whose row is not complete yet completes it.
  ASSERT_TRUE(downloads_->StartDownload(*Item(*course, 12, kDownloadRunning), false));
  // An already-complete notice completes a row that was still running.
  downloads_->OnFetchNotice(Notice(12, kFetchStatusAlreadyComplete, 9, 9, Cache() + "1001_12_lesson-b.flv"));
  EXPECT_EQ(Row(101, 12).dstate, kDownloadComplete);
}

TEST_F(DownloadTest, PauseStoresStateTwoWithAnEmptyPathUntilTheNextProgress) {
  auto course = Course(kPython);
  list_.AddCourse(kPython);
  ASSERT_TRUE(downloads_->StartDownload(*Item(*course, 11, kDownloadRunning), false));
  const std::string temp = Cache() + "1001_11_lesson-a.flv.downloadtemp";
  downloads_->OnFetchNotice(Notice(11, kFetchStatusProgress, 300, 1000, temp));
  Drain(*main_);

  // A start with the paused state is how a pause is requested: the engine task is stopped and the
  // slot freed.
  ASSERT_TRUE(downloads_->StartDownload(*Item(*course, 11, kDownloadPaused), false));
  EXPECT_EQ(engine_.StoppedFiles(), (std::vector<std::pair<int, int>>{{101, 11}}));
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 0);
  EXPECT_EQ(Only(Drain(*main_), UM_START_NEXT_DOWNLOAD).size(), 1u);
  downloads_->OnFetchNotice(Notice(11, kFetchStatusStopped, 300, 1000, temp));  // the engine's answer
  DownloadRecord row = Row(101, 11);
  EXPECT_EQ(row.dstate, kDownloadPaused);
  // The stopped notice still carries the temp path, yet the paused row is stored without one.
  EXPECT_EQ(row.filepath, "");
  EXPECT_EQ(list_.Element(101, 11).state, kDownloadPaused);

  // The next progress notice puts the temp path back.
  downloads_->OnFetchNotice(Notice(11, kFetchStatusProgress, 400, 1000, temp));
  EXPECT_EQ(Row(101, 11).filepath, temp);
}

TEST_F(DownloadTest, FailuresEndInStateFiveWithTheirBoxes) {
  auto course = Course(kPython);
  list_.AddCourse(kPython);
  ScriptedPrompt prompt;
  // The engine fails.
  ASSERT_TRUE(downloads_->StartDownload(*Item(*course, 11, kDownloadRunning), false));
  FetchNotice failed = Notice(11, kFetchStatusFailed, 0, 0);
  // The engine's error text shows up on the second line of the box.
  failed.errorText = "HTTP 404";
  downloads_->OnFetchNotice(failed);
  EXPECT_EQ(Row(101, 11).dstate, kDownloadFailed);
  EXPECT_EQ(list_.Element(101, 11).state, kDownloadFailed);
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 0);

  // The service refuses the links (no permission).
  auto refused = Item(*course, 21, kDownloadRunning);
  // The demo refuses links for file 21, so the start fails, the item is marked failed and no
  // engine task is added.
  EXPECT_FALSE(downloads_->StartDownload(*refused, false));
  EXPECT_EQ(refused->dstate, kDownloadFailed);
  EXPECT_EQ(engine_.TaskCount(), 1u);

  auto boxes = prompt.calls();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "课件下载失败！\nHTTP 404");
  EXPECT_EQ(boxes[0].caption, "下载失败");
  EXPECT_EQ(boxes[0].style, MB_ICONERROR);
  EXPECT_EQ(boxes[1].text, "没有播放权限 (no permission for this course file)");
  EXPECT_EQ(boxes[1].caption, "下载课件错误");
  auto flash = Drain(*flash_);
  // The flash window gets one block and one allow message around each of the two boxes.
  EXPECT_EQ(Only(flash, UM_FLASH_BLOCK_MOUSE).size(), 2u);
  EXPECT_EQ(Only(flash, UM_FLASH_ALLOW_MOUSE).size(), 2u);
  EXPECT_EQ(Only(Drain(*main_), UM_START_NEXT_DOWNLOAD).size(), 2u);
}

TEST_F(DownloadTest, WaitingFilesStartLongestWaitingFirstOnePerFreeSlot) {
  auto course = Course(kPython);
  // The times are out of order on purpose: 12 has waited longest, then 26, then 11.
  const std::pair<int, const char*> waiting[] = {
      {11, "2024-03-01 10:00:03"}, {12, "2024-03-01 10:00:01"}, {26, "2024-03-01 10:00:02"}};
  for (const auto& [fileId, time] : waiting) {
    DownloadRecord record;
    record.username = kUser;
    record.courseid = kPython;
    record.fileid = fileId;
    record.dstate = kDownloadWaiting;
    record.downtime = time;
    ASSERT_TRUE(GetCourseDB().SaveDownload(record));
  }
  std::vector<int> started;
  for (int round = 0; round < 3; ++round) {
    downloads_->StartNextWaiting();
    // A round that starts nothing adds no entry, so the list shows only real starts.
    if (engine_.TaskCount() > started.size()) started.push_back(engine_.WaitTask(started.size())->fileId);
  }
  // Two slots: the third waits for one to free.
  EXPECT_EQ(started, (std::vector<int>{12, 26}));
  EXPECT_EQ(Row(101, 11).dstate, kDownloadWaiting);
  // Freeing 12's slot lets the last waiting file (11) start.
  GetContext().RemoveActiveDownload({101, 12});
  downloads_->StartNextWaiting();
  ASSERT_EQ(engine_.TaskCount(), 3u);
  EXPECT_EQ(engine_.WaitTask(2)->fileId, 11);
  EXPECT_EQ(Row(101, 11).dstate, kDownloadRunning);
}

TEST_F(DownloadTest, DeletingRemovesOnlyTheFilesOwnCacheFilesAndNeverThePlayingFile) {
  auto course = Course(kPython);
  list_.AddCourse(kPython);
  std::filesystem::create_directories(Cache());
  const std::vector<std::string> own = {"1001_14_14_page1.swf", "1001_14_14_page2.swf.downloadtemp"};
  // Files that must be kept: another fileId (16), another user (1002), and "1001_140_", which
  // starts like "1001_14" but not like "1001_14_".
  const std::vector<std::string> others = {"1001_16_14_page1.swf", "1002_14_14_page1.swf", "1001_140_x.swf"};
  for (const auto& name : own) test::WriteFile(Cache() + name, "x");
  for (const auto& name : others) test::WriteFile(Cache() + name, "x");
  ASSERT_TRUE(downloads_->StartDownload(*Item(*course, 14, kDownloadRunning), false));
  // Progress gives the row a path inside the cache, with document fileType 2.
  downloads_->OnFetchNotice(Notice(14, kFetchStatusProgress, 1, 2, Cache() + own[0], 2));
  auto item = Item(*course, 14, kDownloadRunning);

  // Playing: nothing happens.
  GetContext().SetPlayingFile(101, 14);
  EXPECT_FALSE(downloads_->DeleteFileDownload(*item));
  EXPECT_TRUE(HasRow(101, 14));
  EXPECT_TRUE(engine_.StoppedFiles().empty());
  for (const auto& name : own) EXPECT_TRUE(std::filesystem::exists(Cache() + name)) << name;

  GetContext().SetPlayingFile(101, 11);
  EXPECT_TRUE(downloads_->DeleteFileDownload(*item));
  EXPECT_EQ(engine_.StoppedFiles(), (std::vector<std::pair<int, int>>{{101, 14}}));
  EXPECT_FALSE(HasRow(101, 14));
  for (const auto& name : own) EXPECT_FALSE(std::filesystem::exists(Cache() + name)) << name;
  for (const auto& name : others) EXPECT_TRUE(std::filesystem::exists(Cache() + name)) << name;
  EXPECT_TRUE(list_.IsEmpty());  // the file's and, its course emptied, the course's element
  EXPECT_EQ(list_.emptyPageShown, 1);
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 0);
  // The engine's late "stopped" notice does not bring the row back.
  downloads_->OnFetchNotice(Notice(14, kFetchStatusStopped, 1, 2, "", 2));
  EXPECT_FALSE(HasRow(101, 14));
}

TEST_F(DownloadTest, ReconcileDropsRowsWhoseFilesVanished) {
  Course(kPython);
  std::filesystem::create_directories(Cache());
  test::WriteFile(Cache() + "1001_11_lesson-a.flv", "x");
  test::WriteFile(Cache() + "1001_12_lesson-b.flv.downloadtemp", "x");
  const std::pair<int, std::string> rows[] = {{11, Cache() + "1001_11_lesson-a.flv"},
                                              {12, Cache() + "1001_12_lesson-b.flv.downloadtemp"},
                                              {26, Cache() + "1001_26_lesson-b.flv"},  // vanished
                                              {14, ""}};                               // paused, no path
  for (const auto& [fileId, path] : rows) {
    DownloadRecord record;
    record.username = kUser;
    record.courseid = kPython;
    record.fileid = fileId;
    record.dstate = path.empty() ? kDownloadPaused : kDownloadComplete;
    record.filepath = path;
    ASSERT_TRUE(GetCourseDB().SaveDownload(record));
  }
  downloads_->ReconcileDownloads();
  EXPECT_TRUE(HasRow(101, 11));
  EXPECT_TRUE(HasRow(101, 12));
  EXPECT_FALSE(HasRow(101, 26));
  EXPECT_TRUE(HasRow(101, 14));
}

TEST_F(DownloadTest, QueueingStoresWaitingAndAMissingCourseElementRefreshesTheList) {
  auto course = Course(kPython);
  // A waiting start only stores the row; no engine task is added.
  ASSERT_TRUE(downloads_->StartDownload(*Item(*course, 11, kDownloadWaiting), false));
  EXPECT_EQ(Row(101, 11).dstate, kDownloadWaiting);
  EXPECT_EQ(engine_.TaskCount(), 0u);
  EXPECT_EQ(Only(Drain(*main_), UM_REFRESH_DOWNLOAD_LIST).size(), 1u);  // no course element yet

  list_.AddCourse(kPython);
  // Makes the list view fail to insert the element, so the start must fail and log it.
  list_.failInsert = true;
  EXPECT_FALSE(downloads_->StartDownload(*Item(*course, 12, kDownloadWaiting), false));
  EXPECT_NE(LogText().find("Error : new CDownloadListElementUI failed !!!"), std::string::npos);
}

}  // namespace
}  // namespace orin
