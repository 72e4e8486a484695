/*
 * Tests how the context turns status reports for one tracked course file into learn-progress
 * records. The Tracker fixture points the context's clock at now_ and its store at a
 * RecordingStore, so each Report call sets the time and then reports a status for course 3, file
 * 4. Video statuses add up seconds between a start or play and a later pause or end. Page reports
 * keep the last page. An "end" passes the record and the user name to the store and returns the
 * store's answer. Reports for another file, unknown statuses, and reports made while tracking is
 * off are refused and change nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_context.h"
#include "common/log.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

// One SaveLearnProgress call as the store received it: the record and the user name passed with
// it.
struct StoredReport {
  LearnProgressRecord record;
  std::string user;
};

// Keeps every SaveLearnProgress call in order and answers with accept, so tests can check both
// what reached the store and how a refusal comes back from ReportStatus.
class RecordingStore : public IContextStore {
 public:
  bool InitAppOptions(AppOptionsRecord&) override { return false; }
  bool SaveLearnProgress(const LearnProgressRecord& record, const std::string& user) override {
    reports.push_back({record, user});
    return accept;
  }
  std::vector<StoredReport> reports;
  // Set to false to make every save fail.
  bool accept = true;
};

// A context with a stepping clock and a recording store, tracking course 3, file 4.
class Tracker : public ::testing::Test {
 protected:
  // The clock lambda reads now_ on each call, so the time a report sees is whatever the latest
  // Report wrote; "li" is the user name the tests expect beside each stored record.
  void SetUp() override {
    context_.SetStore(&store_);
    context_.SetClock([this] { return now_; });
    context_.SetUserName("li");
    context_.StartTracking(3, 4, "oc", "uuid-1");
  }
  // The tests expect true only when an "end" got a record stored.
  bool Report(uint32_t at, const std::string& status) {
    now_ = at;
    return context_.ReportStatus(3, 4, status);
  }
  // The context logs into the data folder's Log folder; tests search this text for the lines of
  // handled reports.
  std::string LogText() const { return test::ReadFile(folders_.data() + "Log/log.txt"); }

  test::TempFolders folders_;
  CAppContext context_;
  RecordingStore store_;
  // Clock value in seconds; it stays 0 until a Report sets it.
  uint32_t now_ = 0;
};

// Worked numbers: start at 100 and pause at 130 add 30, play at 135, end at 145 adds 10, so time
// is 40. lastStop is the end's clock value, and page stays -1 because no page was reported.
TEST_F(Tracker, VideoSecondsAddUpOverPauses) {
  EXPECT_FALSE(Report(100, "status=start"));
  EXPECT_FALSE(Report(130, "status=paused"));
  EXPECT_FALSE(Report(135, "status=play"));
  EXPECT_TRUE(Report(145, "end"));
  ASSERT_EQ(store_.reports.size(), 1u);
  const LearnProgressRecord& r = store_.reports[0].record;
  EXPECT_EQ(r.uuid, "uuid-1");
  EXPECT_EQ(r.courseid, 3);
  EXPECT_EQ(r.fileid, 4);
  EXPECT_EQ(r.time, 40);
  EXPECT_EQ(r.page, -1);
  EXPECT_EQ(r.type, "oc");
  EXPECT_EQ(r.lastStop, 145u);
  EXPECT_EQ(store_.reports[0].user, "li");
}

// The first end stops the count. The end at 190 adds nothing and keeps lastStop at 140. The play
// at 200 and end at 205 add 5 to 40, giving 45.
TEST_F(Tracker, EndTwiceDoesNotCountTheSameSecondsTwice) {
  Report(100, "status=start");
  EXPECT_TRUE(Report(140, "end"));
  EXPECT_TRUE(Report(190, "end"));  // stored again, with nothing added
  ASSERT_EQ(store_.reports.size(), 2u);
  EXPECT_EQ(store_.reports[0].record.time, 40);
  EXPECT_EQ(store_.reports[1].record.time, 40);
  EXPECT_EQ(store_.reports[1].record.lastStop, 140u);

  // A new play after the end counts from that play only.
  Report(200, "status=play");
  EXPECT_TRUE(Report(205, "end"));
  EXPECT_EQ(store_.reports.back().record.time, 45);
}

// Only 100 to 110 counts; the second pause has no play before it, so the 40 seconds up to 150 are
// not added.
TEST_F(Tracker, PausedWithoutPlayAddsNothing) {
  Report(100, "status=start");
  Report(110, "status=paused");
  Report(150, "status=paused");
  EXPECT_TRUE(Report(160, "end"));
  EXPECT_EQ(store_.reports.back().record.time, 10);
}

// Time starts at -1, yet a play without a start still counts: the pause alone already sets time to
// 30, before any end.
TEST_F(Tracker, PlayWithoutStartCountsFromZero) {
  Report(100, "status=play");
  Report(130, "status=paused");
  EXPECT_EQ(context_.GetLearnProgress().time, 30);
  EXPECT_TRUE(Report(140, "end"));
  EXPECT_EQ(store_.reports.back().record.time, 30);
}

// Once a page is recorded the file counts as a document. Later statuses return false, time stays
// -1 and playStart 0.
TEST_F(Tracker, DocumentKeepsTheLastPage) {
  EXPECT_FALSE(Report(100, "page=5"));
  EXPECT_FALSE(Report(101, "page=7"));
  EXPECT_FALSE(Report(102, "status=play"));  // a status after a page is ignored
  EXPECT_FALSE(Report(103, "status=start"));
  EXPECT_TRUE(Report(104, "end"));
  ASSERT_EQ(store_.reports.size(), 1u);
  EXPECT_EQ(store_.reports[0].record.page, 7);
  EXPECT_EQ(store_.reports[0].record.time, -1);
  EXPECT_EQ(store_.reports[0].record.playStart, 0u);
}

// The reverse rule: once video seconds have started, a page report is refused and page stays -1.
TEST_F(Tracker, PageTextAfterVideoSecondsIsIgnored) {
  Report(100, "status=start");
  EXPECT_FALSE(Report(110, "page=3"));
  EXPECT_EQ(context_.GetLearnProgress().page, -1);
}

// The key before "=" is not checked, so "xpage=12" gives 12. In "a=b&page=5" the text after the
// first "=" begins with "b", which parses as 0.
TEST_F(Tracker, PageIsTheIntegerAfterTheFirstEquals) {
  Report(100, "xpage=12");
  EXPECT_EQ(context_.GetLearnProgress().page, 12);
  Report(100, "a=b&page=5");
  EXPECT_EQ(context_.GetLearnProgress().page, 0);
}

// An end with time and page both still -1 stores nothing and returns false.
TEST_F(Tracker, EndWithNothingRecordedStoresNothing) {
  EXPECT_FALSE(Report(100, "end"));
  EXPECT_TRUE(store_.reports.empty());
}

// Every case must return false and leave time and page at -1. "END" shows the end status is
// matched by case.
TEST_F(Tracker, RefusedReports) {
  struct Case {
    const char* name;
    int courseId;
    int fileId;
    const char* status;
  } cases[] = {
      {"other course", 5, 4, "status=start"}, {"other file", 3, 5, "status=start"},
      {"course -1", -1, 4, "status=start"},   {"unknown status", 3, 4, "status=stop"},
      {"neither form", 3, 4, "hello"},        {"end in other case", 3, 4, "END"},
  };
  for (const Case& c : cases) {
    now_ = 100;
    EXPECT_FALSE(context_.ReportStatus(c.courseId, c.fileId, c.status)) << c.name;
    LearnProgressRecord p = context_.GetLearnProgress();
    EXPECT_EQ(p.time, -1) << c.name;
    EXPECT_EQ(p.page, -1) << c.name;
  }
  EXPECT_EQ(LogText().find("learn-progress"), std::string::npos);  // nothing handled, nothing logged
}

// StartTracking replaces uuid and type and resets time and playStart. A course of -1 or an empty
// uuid turns tracking off, so later reports return false and nothing is stored.
TEST_F(Tracker, StartTrackingResetsAndOffStaysOff) {
  Report(100, "status=start");
  context_.StartTracking(3, 4, "sc", "uuid-2");
  LearnProgressRecord p = context_.GetLearnProgress();
  EXPECT_EQ(p.uuid, "uuid-2");
  EXPECT_EQ(p.type, "sc");
  EXPECT_EQ(p.time, -1);
  EXPECT_EQ(p.playStart, 0u);

  context_.StartTracking(-1, 4, "oc", "uuid-3");  // no item: off
  EXPECT_EQ(context_.GetLearnProgress().uuid, "");
  EXPECT_FALSE(Report(110, "status=start"));

  context_.StartTracking(3, 4, "oc", "");  // a permission reply without uuid: off
  EXPECT_FALSE(Report(120, "status=start"));
  EXPECT_FALSE(Report(130, "end"));
  EXPECT_TRUE(store_.reports.empty());
}

// With accept false the store is still called once, but the end returns false. With no store set
// the end also returns false.
TEST_F(Tracker, StorageFailureIsReturned) {
  store_.accept = false;
  Report(100, "status=start");
  EXPECT_FALSE(Report(110, "end"));
  EXPECT_EQ(store_.reports.size(), 1u);
  context_.SetStore(nullptr);
  EXPECT_FALSE(Report(120, "end"));
}

// The second expected line shows that a pause clears starttime to 0, records endtime 130 and time
// 30.
TEST_F(Tracker, EachHandledReportIsLogged) {
  Report(100, "status=start");
  Report(130, "page=2");  // refused, not logged
  Report(130, "status=paused");
  const std::string log = LogText();
  EXPECT_NE(log.find(" : Infor : Set a learn-progress, courseid = 3, fileid = 4, status = status=start. if isvideo, "
                     "starttime = 100, endtime = 0, time = 0, else is pdf, page = -1\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("status = status=paused. if isvideo, starttime = 0, endtime = 130, time = 30, else is pdf, "
                     "page = -1\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("status = page=2"), std::string::npos);
}

// ClearTrackedFile sets both ids to -1, so an end for course 3, file 4 no longer matches and is
// refused.
TEST_F(Tracker, ClearTrackedFileStopsReportsForIt) {
  Report(100, "status=start");
  context_.ClearTrackedFile();
  LearnProgressRecord p = context_.GetLearnProgress();
  EXPECT_EQ(p.courseid, -1);
  EXPECT_EQ(p.fileid, -1);
  EXPECT_FALSE(Report(110, "end"));
}

}  // namespace
}  // namespace orin
