// Pause all, resume all and the requeue of downloads a killed client left running, through
// download management against the demo school (the engine is a fake that records its tasks).
#include "course/download_batch.h"

#include "playback_fixture.h"

namespace orin {
namespace {

class DownloadBatchTest : public test::PlaybackTest {
 protected:
  void Store(int fileId, int state, int progress = 0, const std::string& path = "") {
    DownloadRecord row;
    row.username = kUser;
    row.courseid = kPython;
    row.fileid = fileId;
    row.dstate = state;
    row.progress = progress;
    row.filelen = 1000;
    row.filepath = path;
    ASSERT_TRUE(GetCourseDB().SaveDownload(row));
  }
};

TEST_F(DownloadBatchTest, PauseAllPausesWaitingRowsAtOnceAndRunningOnesInTheEngine) {
  auto course = Course(kPython);
  list_.AddCourse(kPython);
  for (int fileId : {11, 26}) {
    auto item = Lesson(*course, fileId).Clone();
    item->dstate = kDownloadRunning;
    ASSERT_TRUE(downloads_->StartDownload(*item, false));
  }
  Store(12, kDownloadWaiting, 30, folders_.data() + "cache/1001_12_lesson-b.flv.downloadtemp");
  Store(14, kDownloadComplete, 100);

  EXPECT_EQ(PauseAllDownloads(*downloads_, GetCourseDB(), &list_), 3);
  // The waiting row keeps what it had; the running ones are stopped and free their slots.
  EXPECT_EQ(Row(kPython, 12).dstate, kDownloadPaused);
  EXPECT_EQ(Row(kPython, 12).progress, 30);
  EXPECT_EQ(list_.UpdatesOf(12).back().state, kDownloadPaused);
  EXPECT_EQ(engine_.StoppedFiles(), (std::vector<std::pair<int, int>>{{101, 11}, {101, 26}}));
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 0);
  EXPECT_EQ(Row(kPython, 14).dstate, kDownloadComplete);
  // The slots they freed start nothing: no row waits any more.
  downloads_->StartNextWaiting();
  EXPECT_EQ(engine_.TaskCount(), 2u);
}

TEST_F(DownloadBatchTest, ResumeAllStartsWhatFitsAndQueuesTheRest) {
  auto course = Course(kPython);
  list_.AddCourse(kPython);
  Store(11, kDownloadPaused);
  Store(26, kDownloadFailed);
  Store(12, kDownloadPaused);
  Store(14, kDownloadComplete, 100);

  EXPECT_EQ(ResumeAllDownloads(*downloads_, GetCourseDB()), 3);
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 2);
  EXPECT_EQ(engine_.TaskCount(), 2u);
  int waiting = 0;
  for (int fileId : {11, 26, 12}) waiting += Row(kPython, fileId).dstate == kDownloadWaiting;
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(Row(kPython, 14).dstate, kDownloadComplete);
}

TEST_F(DownloadBatchTest, ResumeAllMeetsAServiceThatCannotBeReachedOnceAndTheRestWait) {
  auto course = Course(kPython);
  list_.AddCourse(kPython);
  Store(11, kDownloadPaused);
  Store(26, kDownloadPaused);
  Store(12, kDownloadFailed);
  WriteIni(test::UnusedLoopbackPort());
  RereadContext();
  UseSignIn(cookie_);
  Drain(*main_);

  test::ScriptedPrompt prompt;
  EXPECT_EQ(ResumeAllDownloads(*downloads_, GetCourseDB()), 2);
  // One box, one failed row; the others wait (keeping what they had) and no slot asks for more.
  EXPECT_EQ(prompt.calls().size(), 1u);
  int failed = 0, waiting = 0;
  for (int fileId : {11, 26, 12}) {
    failed += Row(kPython, fileId).dstate == kDownloadFailed;
    waiting += Row(kPython, fileId).dstate == kDownloadWaiting;
  }
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(waiting, 2);
  EXPECT_EQ(engine_.TaskCount(), 0u);
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 0);
  EXPECT_TRUE(Only(Drain(*main_), UM_START_NEXT_DOWNLOAD).empty());
}

TEST_F(DownloadBatchTest, RowsLeftRunningByAKilledClientWaitAgainAndResume) {
  Course(kPython);
  const std::string partial = folders_.data() + "cache/1001_11_lesson-a.flv.downloadtemp";
  Store(11, kDownloadRunning, 40, partial);
  Store(26, kDownloadRunning, 10);
  Store(12, kDownloadWaiting);
  // A download this run started is running for real and stays as it is.
  DownloadPair running{kPython, 26};
  GetContext().AddActiveDownload(running, false);

  EXPECT_EQ(RequeueInterruptedDownloads(GetCourseDB()), 1);
  EXPECT_EQ(Row(kPython, 11).dstate, kDownloadWaiting);
  EXPECT_EQ(Row(kPython, 11).progress, 40);
  EXPECT_EQ(Row(kPython, 11).filepath, partial);
  EXPECT_EQ(Row(kPython, 26).dstate, kDownloadRunning);

  // The free slot takes the longest-waiting file first, then the requeued one.
  downloads_->StartNextWaiting();
  ASSERT_EQ(engine_.TaskCount(), 1u);
  EXPECT_EQ(engine_.WaitTask(0)->fileId, 12);
  GetContext().RemoveActiveDownload(running);
  downloads_->StartNextWaiting();
  ASSERT_EQ(engine_.TaskCount(), 2u);
  EXPECT_EQ(engine_.WaitTask(1)->fileId, 11);
}

}  // namespace
}  // namespace orin
