// The pure pieces of the progress upload and the data-centre speed test: request addresses and
// the reading of the service's replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_context.h"
#include "common/log.h"
#include "net/get_fast_idc_task.h"
#include "net/idc_list.h"
#include "net/learn_progress_upload.h"
#include "net/test_idc_item_task.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

TEST(LearnProgressUrl, StudyTimeIsThePageForDocumentsAndTheSecondsForVideos) {
  LearnProgressRecord video;
  video.uuid = "1234567890";
  video.fileid = 11;
  video.time = 125;
  video.page = -1;
  video.type = "video";
  EXPECT_EQ(LearnProgressUrl("127.0.0.1:8360", "zhangsan", video),
            "http://127.0.0.1:8360/studyProgressForClient.do?username=zhangsan&result="
            "[{\"id\":11,\"type\":\"video\",\"uuid\":1234567890,\"studyTime\":125,\"isPdf\":false}]");

  LearnProgressRecord document = video;
  document.time = -1;
  document.page = 7;
  document.type = "document";
  EXPECT_EQ(LearnProgressUrl("school.example", "zhangsan", document),
            "http://school.example/studyProgressForClient.do?username=zhangsan&result="
            "[{\"id\":11,\"type\":\"document\",\"uuid\":1234567890,\"studyTime\":7,\"isPdf\":true}]");

  // This record keeps the document type with page 0 and time 300, and must still send 0, not the
  // seconds.
  LearnProgressRecord firstPage = document;
  firstPage.page = 0;
  firstPage.time = 300;
  EXPECT_NE(LearnProgressUrl("h", "u", firstPage).find("\"studyTime\":0,\"isPdf\":true"), std::string::npos)
      << "page 0 is a page, not a missing one";
}

// The reply is checked in steps, each with its own code: status, an empty body, JSON, a boolean
// success, success true, an object result, an array list, and then at least one usable element. On
// any failure before the list is read the stale entry stays. When no element has a string key the
// table ends empty; a keyless element is otherwise skipped. A repeated key keeps the later value,
// and the table is ordered by key, not as the reply listed it.
TEST(IdcListReply, ResultCodesAndTables) {
  const std::string three = R"({"success":true,"result":{"list":[)"
                            R"({"idc":"sh","idcFullname":"Shanghai","idcURL":"http://10.0.0.3/"},)"
                            R"({"idc":"bj","idcFullname":"Beijing","idcURL":"http://10.0.0.1/"},)"
                            R"({"idc":"gz","idcFullname":"Guangzhou","idcURL":"http://10.0.0.2/"}]}})";
  struct Case {
    const char* name;
    int status;
    std::string body;
    int expected;
    IdcTable codes;  // the code table afterwards (it starts with one stale entry)
  } cases[] = {
      {"three centres", 200, three, kIdcListOk, {{"bj", "Beijing"}, {"gz", "Guangzhou"}, {"sh", "Shanghai"}}},
      {"status 404", 404, three, kIdcListBadStatus, {{"old", "Old"}}},
      {"empty body", 200, "", kIdcListEmptyBody, {{"old", "Old"}}},
      {"not JSON", 200, "<html>busy</html>", kIdcListNotJson, {{"old", "Old"}}},
      {"no success", 200, R"({"result":{"list":[]}})", kIdcListNoSuccess, {{"old", "Old"}}},
      {"success not bool", 200, R"({"success":"true","result":{"list":[]}})", kIdcListNoSuccess, {{"old", "Old"}}},
      {"success false", 200, R"({"success":false,"message":"busy"})", kIdcListRefused, {{"old", "Old"}}},
      {"no result", 200, R"({"success":true})", kIdcListNoResult, {{"old", "Old"}}},
      {"result not object", 200, R"({"success":true,"result":[]})", kIdcListNoResult, {{"old", "Old"}}},
      {"list not array", 200, R"({"success":true,"result":{"list":{}}})", kIdcListNoList, {{"old", "Old"}}},
      {"elements lacking idc only",
       200,
       R"({"success":true,"result":{"list":[{"idcFullname":"A"},7,"x",{"idc":5,"idcFullname":"B"}]}})",
       kIdcListEmpty,
       {}},
      {"a bad element is skipped",
       200,
       R"({"success":true,"result":{"list":[{"idcFullname":"A"},{"idc":"bj","idcFullname":"Beijing"}]}})",
       kIdcListOk,
       {{"bj", "Beijing"}}},
      {"a repeated code keeps the later name",
       200,
       R"({"success":true,"result":{"list":[{"idc":"bj","idcFullname":"One"},{"idc":"bj","idcFullname":"Two"}]}})",
       kIdcListOk,
       {{"bj", "Two"}}},
      {"escaped names decoded",
       200,
       R"(callback({"success":true,"result":{"list":[{"idc":"bj","idcFullname":"\u5317\u4eac"}]}}))",
       kIdcListOk,
       {{"bj", "\xE5\x8C\x97\xE4\xBA\xAC"}}},
  };
  for (const Case& c : cases) {
    // Every case starts from the same single stale entry, so a table left untouched shows as that
    // entry.
    IdcTable codes = {{"old", "Old"}};
    EXPECT_EQ(ReadIdcListReply(c.status, c.body, "idc", "idcFullname", codes), c.expected) << c.name;
    EXPECT_EQ(codes, c.codes) << c.name;
  }

  // The key and value fields are parameters, so the same reply also builds a table from full name
  // to address.
  IdcTable urls;
  ASSERT_EQ(ReadIdcListReply(200, three, "idcFullname", "idcURL", urls), kIdcListOk);
  EXPECT_EQ(
      urls,
      (IdcTable{{"Beijing", "http://10.0.0.1/"}, {"Guangzhou", "http://10.0.0.2/"}, {"Shanghai", "http://10.0.0.3/"}}));
}

// ReadLinkReply prefers path and falls back to the first swfPath entry. A reply with success false
// gives kLinkOk and leaves the address empty, and a non-200 status fails before the body is read.
TEST(IdcLinkReply, ResultCodesAndTheTestAddress) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    int expected;
    const char* address;
  } cases[] = {
      {"path", 200, R"({"success":true,"path":"http://dc/a.flv","swfPath":["http://dc/p1.swf"]})",
       CTestIdcItemTask::kLinkOk, "http://dc/a.flv"},
      {"first page without path", 200, R"({"success":true,"swfPath":["http://dc/p1.swf","http://dc/p2.swf"]})",
       CTestIdcItemTask::kLinkOk, "http://dc/p1.swf"},
      {"refused: no address, no failure", 200, R"({"success":false,"message":"no"})", CTestIdcItemTask::kLinkOk, ""},
      {"neither path nor pages", 200, R"({"success":true})", CTestIdcItemTask::kLinkNoAddress, ""},
      {"no success", 200, R"({"path":"http://dc/a.flv"})", CTestIdcItemTask::kLinkNoSuccess, ""},
      {"not JSON", 200, "oops", CTestIdcItemTask::kLinkNotJson, ""},
      {"empty body", 200, "", CTestIdcItemTask::kLinkEmptyBody, ""},
      {"status 500", 500, R"({"success":true,"path":"x"})", CTestIdcItemTask::kLinkBadStatus, ""},
  };
  for (const Case& c : cases) {
    std::string address;
    EXPECT_EQ(CTestIdcItemTask::ReadLinkReply(c.status, c.body, address), c.expected) << c.name;
    EXPECT_EQ(address, c.address) << c.name;
  }
  EXPECT_EQ(CTestIdcItemTask::LinkUrl("127.0.0.1:8360", 11, "zhangsan", "oc", "bj"),
            "http://127.0.0.1:8360/player.do?action=getLink&id=11&username=zhangsan&type=oc&idc=bj");
}

// The index of the largest count wins, and a tie goes to the first. In {20, 30, 30} both 30s tie
// and index 1 wins, and an empty list gives -1.
TEST(FastestIdc, MostBytesWinsAndEqualCountsGoToTheEarlierCentre) {
  struct Case {
    std::vector<int> counts;
    int expected;
  } cases[] = {
      {{}, -1}, {{0}, 0}, {{10, 30, 20}, 1}, {{30, 30, 20}, 0}, {{20, 30, 30}, 1}, {{0, 0, 0}, 0}, {{5, 0, 6}, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CGetFastIdcTask::FastestIndex(c.counts), c.expected) << ::testing::PrintToString(c.counts);
}

// An address the client cannot even parse leaves its error code 0; a list request must not read
// that as success.
TEST(IdcListRequest, AnUnusableAddressIsAFailureWithACode) {
  // An address with an empty host fails with no error code set, which leaves it 0.
  CHttpClient client;
  ASSERT_FALSE(client.Request("http:///idcParams.do", ""));
  ASSERT_EQ(client.ErrorCode(), 0);
  // FailedRequestCode must turn that 0 into kIdcRequestFailed.
  EXPECT_EQ(FailedRequestCode(client), kIdcRequestFailed);

  test::TempFolders folders;
  // An empty downhost leaves the list address without a host in the same way, so GetIdcList fails
  // with that code and never fills the table.
  folders.WriteIni("[gateway]\r\ndownhost=\r\ndownport=8360\r\n");
  test::ContextScope context;
  IdcTable codes;
  EXPECT_EQ(GetIdcList(codes), kIdcRequestFailed);
  EXPECT_TRUE(codes.empty());
}

}  // namespace
}  // namespace orin
