/*
 * Tests the upload of learning-progress records kept in the course database. Each test stores
 * records with SaveLearnProgress, may add a demo fault that matches one record's uuid, and runs
 * CSendLearnProgressTask on that database for the signed-in user. It then checks what the demo
 * took in (/_demo/progress), the requests it recorded, which records stay stored, and the log. The
 * cases cover sending one record per request, deleting only accepted records of this user, three
 * failed attempts ending the upload, an unresolvable host, per-record refusals, a stop between
 * records, and back-to-back uploads.
 */
#include "net/learn_progress_upload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/send_learn_progress_task.h"
#include "service_fixture.h"
#include "storage/course_db.h"

namespace orin {
namespace {

using namespace std::chrono_literals;

// A video record for course 101 with page -1; DocumentReport builds on it, so a document record
// keeps time -1.
LearnProgressRecord VideoReport(const std::string& uuid, int fileId, int seconds) {
  LearnProgressRecord report;
  report.uuid = uuid;
  report.courseid = 101;
  report.fileid = fileId;
  report.time = seconds;
  report.page = -1;
  report.type = "video";
  return report;
}

LearnProgressRecord DocumentReport(const std::string& uuid, int fileId, int page) {
  LearnProgressRecord report = VideoReport(uuid, fileId, -1);
  report.page = page;
  report.type = "document";
  return report;
}

class LearnProgressUpload : public test::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // SetUp must run the base first, because folders_ is created there.
    db_ = std::make_unique<CCourseDB>(folders_->data() + "DB/orinplayer_v21.db");
    ASSERT_TRUE(db_->IsOpen());
  }
  void TearDown() override {
    // The database is closed before the base TearDown removes its folders.
    db_.reset();
    ServiceTest::TearDown();
  }

  void Store(const LearnProgressRecord& report, const std::string& user = kUser) {
    ASSERT_TRUE(db_->SaveLearnProgress(report, user));
  }
  std::vector<std::string> StoredUuids(const std::string& user = kUser) {
    std::vector<LearnProgressRecord> reports;
    EXPECT_TRUE(db_->GetLearnProgresses(user, reports));
    std::vector<std::string> uuids;
    for (const LearnProgressRecord& report : reports) uuids.push_back(report.uuid);
    return uuids;
  }
  // Runs one upload on the task's thread and waits for it.
  void UploadOnce() {
    // The task holds a reference to db_, so it must end before db_ does.
    CSendLearnProgressTask task(*db_, kUser);
    ASSERT_TRUE(task.StartUpload());
    ASSERT_TRUE(task.Join(true, 60000));
  }
  std::string UrlOf(const LearnProgressRecord& report) const {
    // The request URL the client builds for a record, used to find it in the log.
    return LearnProgressUrl(Demo().WebHost(), kUser, report);
  }

  std::unique_ptr<CCourseDB> db_;
};

TEST_F(LearnProgressUpload, SendsStudyTimeAndIsPdfAndDeletesAcceptedReportsOfThisUserOnly) {
  Store(VideoReport("900001", 11, 125));
  Store(DocumentReport("900002", 32, 7));
  // Stored under another user, so this upload must neither send nor delete it.
  Store(VideoReport("900003", 12, 40), "lisi");

  UploadOnce();

  Json::Value received = DemoJson("/_demo/progress");
  ASSERT_EQ(received.size(), 2u) << received.toStyledString();
  struct Expected {
    const char* uuid;
    int id;
    const char* type;
    int studyTime;
    bool isPdf;
  } expected[] = {{"900001", 11, "video", 125, false}, {"900002", 32, "document", 7, true}};
  for (size_t i = 0; i < 2; ++i) {
    const Json::Value& entry = received[static_cast<Json::ArrayIndex>(i)];
    EXPECT_TRUE(entry["accepted"].asBool()) << entry.toStyledString();
    EXPECT_EQ(entry["username"].asString(), kUser);
    ASSERT_EQ(entry["reports"].size(), 1u);
    const Json::Value& report = entry["reports"][0];
    EXPECT_EQ(report["uuid"].asString(), expected[i].uuid);
    EXPECT_EQ(report["id"].asInt(), expected[i].id);
    EXPECT_EQ(report["type"].asString(), expected[i].type);
    EXPECT_EQ(report["studyTime"].asInt(), expected[i].studyTime);
    EXPECT_EQ(report["isPdf"].asBool(), expected[i].isPdf);
  }
  EXPECT_TRUE(StoredUuids().empty());
  EXPECT_EQ(StoredUuids("lisi"), std::vector<std::string>{"900003"}) << "another user's report is not sent";

  Json::Value requests = RequestsFor("/studyProgressForClient.do");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["cookie"].asString(), "JSESSIONID=service-test;");
  EXPECT_EQ(requests[0]["host"].asString(), Demo().WebHost());
  const std::string log = LogText();
  EXPECT_NE(
      log.find("Infor : Send a learn-progress successfully. [request = " + UrlOf(VideoReport("900001", 11, 125)) + "]"),
      std::string::npos)
      << log;
}

TEST_F(LearnProgressUpload, ThreeFailedAttemptsEndTheUploadAndKeepEveryReport) {
  Store(VideoReport("910001", 11, 30));
  Store(VideoReport("910002", 12, 60));
  // Three cut replies for 910001 use up its attempts, so the upload ends before 910002 is ever
  // requested.
  AddFault("mode=cut&bytes=0&count=3&match=910001");

  UploadOnce();

  Json::Value requests = RequestsFor("/studyProgressForClient.do");
  ASSERT_EQ(requests.size(), 3u) << requests.toStyledString();
  for (const Json::Value& request : requests) EXPECT_NE(request["target"].asString().find("910001"), std::string::npos);
  // Neither record is deleted.
  EXPECT_EQ(StoredUuids(), (std::vector<std::string>{"910001", "910002"}));
  const std::string log = LogText();
  EXPECT_NE(log.find("Error : Request URL failed. [errorcode = "), std::string::npos) << log;
  EXPECT_NE(log.find("[URL = " + UrlOf(VideoReport("910001", 11, 30)) + "]"), std::string::npos) << log;
}

TEST_F(LearnProgressUpload, HostWithoutAddressLogsTheClientsTextAloneAndKeepsEveryReport) {
  Store(VideoReport("915001", 11, 30));
  Store(DocumentReport("915002", 12, 3));
  // Called after storing, since it rebuilds the context but leaves db_ as it is.
  UseUnresolvableWebHost();

  UploadOnce();

  EXPECT_EQ(StoredUuids(), (std::vector<std::string>{"915001", "915002"}));
  const std::string log = LogText();
  // The client's own text and the error code appear without the generic request-failure line.
  EXPECT_NE(log.find(" : 请检查网络连接情况, The Error = 11004\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Error : Request URL failed."), std::string::npos) << "11004 logs the client's text alone";
}

// Replies that affect only their own report: the report stays, the next one is still sent.
TEST_F(LearnProgressUpload, RefusedOrUnreadableReplyKeepsItsReportAndTheUploadGoesOn) {
  struct Case {
    const char* name;
    const char* fault;
    const char* logLine;  // nullptr: passed over silently
  } cases[] = {
      {"status 500", "mode=status&code=500",
       "Error : Request URL for sending learn-progresses failed. [statuscode = 500]"},
      {"success false", "mode=refuse",
       "Error : Response not expected. [errormessage = refused by a demo fault switch]"},
      {"body not JSON", "mode=status&code=200", nullptr},
  };
  // n keeps each case's uuids apart: the first case keeps "9200011" and sends "9200012".
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kept = "92000" + std::to_string(++n) + "1";
    const std::string sent = "92000" + std::to_string(n) + "2";
    Store(VideoReport(kept, 11, 30));
    Store(VideoReport(sent, 12, 60));
    // The fault matches only the kept record, so the other one is answered normally.
    AddFault(std::string(c.fault) + "&match=" + kept);
    // Only the log written after this point is searched for this case.
    const size_t logBefore = LogText().size();

    UploadOnce();

    EXPECT_EQ(StoredUuids(), std::vector<std::string>{kept});
    // The second record was sent once, even though the first one failed.
    EXPECT_EQ(RequestsFor(sent).size(), 1u);
    const std::string log = LogText().substr(logBefore);
    if (c.logLine) {
      EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    }

    // Delivered by the next upload, once the service takes it.
    UploadOnce();
    EXPECT_TRUE(StoredUuids().empty());
  }
}

TEST_F(LearnProgressUpload, StopBetweenReportsEndsTheUploadBeforeTheNextRequest) {
  Store(VideoReport("930001", 11, 30));
  Store(VideoReport("930002", 12, 60));
  // The first reply is held 3 s, so the stop after 1 s falls while it is pending.
  AddFault("mode=slow&ms=3000&match=930001");

  CSendLearnProgressTask task(*db_, kUser);
  ASSERT_TRUE(task.StartUpload());
  std::this_thread::sleep_for(1000ms);  // the first report's reply is being held back
  task.Stop();                          // returns once the thread has ended
  EXPECT_FALSE(task.IsRunning());

  // The held request had already gone out, but the second record never did.
  EXPECT_EQ(RequestsFor("930001").size(), 1u);
  EXPECT_EQ(RequestsFor("930002").size(), 0u) << "no request after the stop";
  EXPECT_EQ(StoredUuids(), std::vector<std::string>{"930002"}) << "the first report was accepted before the stop";

  // A stop does not carry over: the next upload sends what is left.
  ASSERT_TRUE(task.StartUpload());
  // A second StartUpload on the same task after Stop sends the rest.
  ASSERT_TRUE(task.Join(true, 60000));
  EXPECT_TRUE(StoredUuids().empty());
}

TEST_F(LearnProgressUpload, TwoUploadsInARowRunOneAfterTheOther) {
  Store(VideoReport("940001", 11, 30));
  // The 1.5 s delay keeps the first upload running when StartUpload is called again.
  AddFault("mode=slow&ms=1500&match=940001");

  CSendLearnProgressTask task(*db_, kUser);
  ASSERT_TRUE(task.StartUpload());
  ASSERT_TRUE(task.StartUpload()) << "waits for the running upload, then starts";
  // The first upload had ended when the second started: the report was gone by then.
  EXPECT_TRUE(StoredUuids().empty());
  ASSERT_TRUE(task.Join(true, 60000));

  EXPECT_EQ(RequestsFor("940001").size(), 1u) << "an overlapping upload would send the report twice";
  // The service stored the record once.
  EXPECT_EQ(DemoJson("/_demo/progress").size(), 1u);
}

TEST_F(LearnProgressUpload, NothingStoredSendsNothing) {
  UploadOnce();
  // With nothing stored, no request is made.
  EXPECT_EQ(RequestsFor("/studyProgressForClient.do").size(), 0u);
}

}  // namespace
}  // namespace orin
