// Course detail, play permission (the upkmdfive digest), download links, learning progress, the
// data-centre list and the version-server address.
#include <gtest/gtest.h>

#include <set>

#include "demo_http.h"
#include "support/demo_school_process.h"

namespace orin::test {
namespace {

// A new fixture, and so a new school process, is created for each test. A user therefore counts as
// signed in only after a SignIn made within the same test.
class DemoCourseData : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(school_.Started()) << school_.Error(); }

  // The content-type check is an EXPECT, not an ASSERT. A wrong header is reported, but the body
  // is still parsed and returned.
  Json::Value GetJson(const std::string& path) {
    HttpReply reply = HttpGet(school_.Url(path));
    EXPECT_EQ(reply.Header("Content-Type"), "application/json;charset=UTF-8") << path;
    return reply.JsonBody();
  }
  // The permission query as the client composes it; `password_text` is what it captured.
  std::string PermissionPath(const std::string& username, const std::string& password_text, int file, int course,
                             const std::string& type = "oc", const std::string& clientkey = "1234567") {
    std::string digest = Md5HexUpper(Utf8ToGbk(username) + password_text + Md5HexUpper(clientkey));
    return "/course.do?action=statistic&id=" + std::to_string(file) + "&courseId=" + std::to_string(course) +
           "&client=true&type=" + type + "&username=" + Utf8ToGbk(username) + "&clientkey=" + clientkey +
           "&upkmdfive=" + digest;
  }
  // Sends a target with raw bytes as the client does and parses the JSON body.
  Json::Value ClientGet(const std::string& target) {
    RawReply raw = RawExchange(school_.HttpPort(), ClientRequest(school_.HttpPort(), target));
    HttpReply reply;
    reply.body = raw.Body();
    return reply.JsonBody();
  }

  DemoSchoolProcess school_{ORIN_DEMO_SCHOOL_EXE};
};

// An empty string is not digits, so a missing value fails checks that use this.
bool IsDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Non-lesson entries must carry the chapter and section flags, and lessons must carry the lesson
// fields. The collected sets must match exactly, so an extra lesson type, convert state or
// threewinType value fails the test as much as a missing one.
TEST_F(DemoCourseData, CourseDetailCarriesEveryLessonKindWithTheMembersTheClientReads) {
  Json::Value reply =
      GetJson("/course.do?action=getCourseDetail&courseId=101&snapshotId=0&refresh=true&showSection=true");
  EXPECT_TRUE(reply["success"].asBool());
  EXPECT_EQ(reply["status"].asString(), "normal");
  // The expected title mixes non-ASCII text with escaped ASCII double quotes, so the server's JSON
  // string escaping is checked.
  EXPECT_EQ(reply["overviewInfo"]["courseTitle"].asString(), "Python 入门——“零”基础 \"Hello, world\"");
  const Json::Value& list = reply["courseContentList"]["list"];
  ASSERT_TRUE(list.isArray());
  std::set<int> lesson_types;
  std::set<std::string> convert_states, threewin;
  bool swf_courseware = false, three_screen_without_type = false, chapter = false, section = false;
  for (const Json::Value& item : list) {
    ASSERT_TRUE(item["id"].isInt() && item["parentId"].isInt() && item["contentTitle"].isString() &&
                item["lesson"].isBool())
        << item.toStyledString();
    if (!item["lesson"].asBool()) {
      ASSERT_TRUE(item["chapter"].isBool() && item["section"].isBool());
      chapter |= item["chapter"].asBool();
      section |= item["section"].asBool();
      continue;
    }
    ASSERT_TRUE(item["lessonType"].isInt() && item["timesLeft"].isInt() && item["hasAuth"].isBool() &&
                item["convertStatus"].isString())
        << item.toStyledString();
    // length must be a JSON string made only of digits, not a number.
    ASSERT_TRUE(item["length"].isString() && IsDigits(item["length"].asString())) << "length is a string";
    int type = item["lessonType"].asInt();
    lesson_types.insert(type);
    convert_states.insert(item["convertStatus"].asString());
    if (type == 2 && item["contentType"].asString() == "swf") swf_courseware = true;
    if (type == 4 && !item.isMember("threewinType")) three_screen_without_type = true;
    if (item.isMember("threewinType")) threewin.insert(item["threewinType"].asString());
    // Entry 15 is the lesson with slave content 16. Entry 21 is the lesson without permission used
    // by the refusal tests below.
    if (item["id"].asInt() == 15) {
      EXPECT_EQ(item["slaveContentId"].asInt(), 16);
      EXPECT_EQ(item["slaveContentLength"].asString(), "3");
    }
    if (item["id"].asInt() == 21) {
      EXPECT_FALSE(item["hasAuth"].asBool());
    }
  }
  EXPECT_EQ(lesson_types, (std::set<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(convert_states, (std::set<std::string>{"todo", "doing", "done", "failed"}));
  EXPECT_EQ(threewin, (std::set<std::string>{"document", "doubleVideo"}));
  EXPECT_TRUE(swf_courseware && three_screen_without_type && chapter && section);
}

TEST_F(DemoCourseData, SnapshotClassAndUnknownCourses) {
  // A courseId of 0 is accepted when a snapshot id is given.
  Json::Value snapshot = GetJson("/course.do?action=getCourseDetail&courseId=0&snapshotId=501&refresh=true");
  EXPECT_TRUE(snapshot["success"].asBool());
  EXPECT_NE(snapshot["overviewInfo"]["courseTitle"].asString().find("快照"), std::string::npos);
  EXPECT_EQ(snapshot["courseContentList"]["list"].size(), 3u);

  // The list task sends both ids: the snapshot id wins when it is not 0.
  Json::Value both = GetJson("/course.do?action=getCourseDetail&courseId=101&snapshotId=501");
  EXPECT_EQ(both["overviewInfo"]["courseTitle"], snapshot["overviewInfo"]["courseTitle"]);

  // Course 301 is a group: it has child courses instead of a content list. A snapshot child is
  // identified by snapShotId and has no id; an ordinary child has an id.
  Json::Value group = GetJson("/course.do?action=getCourseDetail&courseId=301&snapshotId=0");
  EXPECT_TRUE(group["success"].asBool());
  EXPECT_FALSE(group.isMember("courseContentList"));
  const Json::Value& children = group["childrenCourseList"]["list"];
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]["snapShotId"].asInt(), 501);
  EXPECT_FALSE(children[0].isMember("id"));
  EXPECT_EQ(children[1]["id"].asInt(), 102);
  EXPECT_TRUE(children[1]["courseTitle"].isString());

  Json::Value unknown = GetJson("/course.do?action=getCourseDetail&courseId=999&snapshotId=0");
  EXPECT_FALSE(unknown["success"].asBool());
  // Only an unknown course is required to have a status other than "normal"; its exact value is
  // not checked.
  EXPECT_NE(unknown["status"].asString(), "normal");
  EXPECT_EQ(HttpGet(school_.Url("/course.do?action=nothing")).status, 404);
}

TEST_F(DemoCourseData, UnicodeEscapeSwitchWritesTheSameValueInAscii) {
  std::string path = "/course.do?action=getCourseDetail&courseId=101&snapshotId=0";
  HttpReply plain = HttpGet(school_.Url(path));
  // The switch is set by a separate request between the two fetches, so both fetches ask for the
  // same course.
  HttpGet(school_.Url("/_demo/json?unicodeEscapes=on"));
  HttpReply escaped = HttpGet(school_.Url(path));
  for (char c : escaped.body) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_NE(escaped.body.find("\\u"), std::string::npos);
  EXPECT_EQ(escaped.JsonBody(), plain.JsonBody());
}

TEST_F(DemoCourseData, PlayPermissionChecksTheDigestOverThePasswordAsItAppearedInTheSignInAddress) {
  // A browser signs in with the password percent-encoded; the client captures that text.
  ASSERT_FALSE(SignIn(school_.HttpPort(), "lisi", "p@ss word&1").empty());
  // Because the captured sign-in text is the percent-encoded form, the digest is built over that
  // form.
  Json::Value granted = ClientGet(PermissionPath("lisi", "p%40ss%20word%261", 11, 101));
  ASSERT_TRUE(granted["success"].asBool()) << granted.toStyledString();
  ASSERT_TRUE(granted["uuid"].isString());
  EXPECT_TRUE(IsDigits(granted["uuid"].asString())) << granted["uuid"].asString();
  EXPECT_TRUE(granted["showPlayLogo"].asBool());
  EXPECT_EQ(granted["playLogoPath"].asString(), school_.Url("/media/logo.png"));
  EXPECT_TRUE(granted["playLogoLocation"].isInt());
  EXPECT_EQ(HttpGet(granted["playLogoPath"].asString()).status, 200);

  // A different clientkey with its own matching digest is still granted.
  Json::Value again = ClientGet(PermissionPath("lisi", "p%40ss%20word%261", 11, 101, "oc", "99"));
  EXPECT_NE(again["uuid"].asString(), granted["uuid"].asString()) << "every grant is a new viewing";

  // Refused: the decoded password, another clientkey than the digest's, a user who never signed in.
  std::string wrong_key = PermissionPath("lisi", "p%40ss%20word%261", 11, 101);
  // 17 is the length of "clientkey=1234567" (10 + 7). The digest in the path still covers
  // "1234567", so it no longer matches the sent key.
  wrong_key.replace(wrong_key.find("clientkey=1234567"), 17, "clientkey=7654321");
  for (const std::string& path :
       {PermissionPath("lisi", "p@ss word&1", 11, 101), wrong_key, PermissionPath("zhangsan", "123456", 11, 101)}) {
    Json::Value refused = ClientGet(path);
    EXPECT_FALSE(refused["success"].asBool()) << path;
    EXPECT_TRUE(refused["message"].isString());
    EXPECT_FALSE(refused.isMember("uuid"));
  }
}

TEST_F(DemoCourseData, PlayPermissionForTheGbkUserAndPerFile) {
  ASSERT_FALSE(SignIn(school_.HttpPort(), "学员甲", "xueyuan1").empty());
  struct Case {
    int file, course;
    const char* type;
    bool granted;
  };
  // Each row gives a file, a course, a type and whether a grant is expected. File 15 is the lesson
  // with slave content. "sc" is the type for a snapshot course.
  const Case cases[] = {
      {11, 101, "oc", true},   {51, 501, "sc", true},  {31, 102, "oc", true},
      {15, 101, "oc", true},   {11, 102, "oc", false},  // not in that course
      {51, 501, "oc", false},                           // a snapshot course asked as an ordinary one
      {21, 101, "oc", false},                           // no permission
      {22, 101, "oc", false},                           // not converted
      {24, 101, "oc", false},                           // conversion failed
      {20, 101, "oc", false},                           // unsupported lesson type
      {999, 101, "oc", false},
  };
  for (const Case& c : cases) {
    Json::Value reply = ClientGet(PermissionPath("学员甲", "xueyuan1", c.file, c.course, c.type));
    EXPECT_EQ(reply["success"].asBool(), c.granted) << c.file << " " << reply.toStyledString();
    // Only course 101 shows a play logo, so grants for other courses must leave it off.
    if (c.granted && c.course != 101) {
      EXPECT_FALSE(reply["showPlayLogo"].asBool());
    }
  }
}

TEST_F(DemoCourseData, DownloadLinksPointAtTheNamedDataCentre) {
  Json::Value centres = GetJson("/idcParams.do?action=getAllIdcParams")["result"]["list"];
  ASSERT_EQ(centres.size(), 3u);
  for (const Json::Value& centre : centres) {
    std::string code = centre["idc"].asString();
    Json::Value video = GetJson("/player.do?action=getLink&id=11&username=zhangsan&type=oc&idc=" + code);
    ASSERT_TRUE(video["success"].asBool()) << code;
    std::string path = video["path"].asString();
    // Each link must start with that centre's idcURL and keep the service's query after the file
    // name. A video link carries no swfPath.
    EXPECT_EQ(path.rfind(centre["idcURL"].asString(), 0), 0u) << path;
    EXPECT_NE(path.find("?courseId=101"), std::string::npos) << "the service's query after the file";
    EXPECT_FALSE(video.isMember("swfPath"));
  }
  Json::Value fallback = GetJson("/player.do?action=getLink&id=11&username=zhangsan&type=oc&idc=");
  Json::Value unknown = GetJson("/player.do?action=getLink&id=11&username=zhangsan&type=oc&idc=zz");
  // Both an empty idc and an unknown code fall back to "sh".
  EXPECT_EQ(fallback["idc"].asString(), "sh");
  EXPECT_EQ(unknown["idc"].asString(), "sh");

  // Document 14 gets only page links under swfPath, three of them, and no path.
  Json::Value document = GetJson("/player.do?action=getLink&id=14&username=zhangsan&type=oc&idc=bj");
  EXPECT_FALSE(document.isMember("path"));
  ASSERT_EQ(document["swfPath"].size(), 3u);
  EXPECT_NE(document["swfPath"][2].asString().find("/media/doc/14/page3.swf"), std::string::npos);

  // With isThreeWin, lesson 15 returns its own video in path and the pages of slave content 16 in
  // swfPath.
  Json::Value lesson = GetJson("/player.do?action=getLink&id=15&username=zhangsan&type=oc&idc=gz&isThreeWin=true");
  EXPECT_NE(lesson["path"].asString().find("/media/video/lesson-b.flv"), std::string::npos);
  ASSERT_EQ(lesson["swfPath"].size(), 3u);
  EXPECT_NE(lesson["swfPath"][0].asString().find("/media/doc/16/page1.swf"), std::string::npos);

  // The addresses serve their files (the default centre is the fast one); the query is ignored.
  HttpReply video_file = HttpGet(fallback["path"].asString());
  EXPECT_EQ(video_file.status, 200);
  // The served bytes must equal the media file on disk. This also shows the trailing ?courseId
  // query does not change what is served.
  EXPECT_EQ(video_file.body, ReadBinaryFile(std::string(ORIN_DEMO_MEDIA_DIR) + "video/lesson-a.flv"));
  HttpReply fetched = HttpGet(lesson["swfPath"][1].asString());
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, ReadBinaryFile(std::string(ORIN_DEMO_MEDIA_DIR) + "doc/16/page2.swf"));

  // 21 has no permission, 20 is the unsupported lesson type and 999 is unknown. An unknown user is
  // refused as well.
  for (int refused : {21, 23, 20, 999}) {
    Json::Value reply =
        GetJson("/player.do?action=getLink&id=" + std::to_string(refused) + "&username=zhangsan&type=oc&idc=bj");
    EXPECT_FALSE(reply["success"].asBool()) << refused;
    EXPECT_TRUE(reply["message"].isString());
  }
  EXPECT_FALSE(GetJson("/player.do?action=getLink&id=11&username=nobody&type=oc&idc=bj")["success"].asBool());
}

TEST_F(DemoCourseData, LearnProgressTakesRawJsonWithABareUuidAndStoresEveryRequest) {
  ASSERT_FALSE(SignIn(school_.HttpPort(), "学员甲", "xueyuan1").empty());
  // The uuid comes from a real grant for file 14, which the stored report later marks as
  // uuidIssued.
  std::string uuid = ClientGet(PermissionPath("学员甲", "xueyuan1", 14, 101))["uuid"].asString();
  ASSERT_TRUE(IsDigits(uuid));
  std::string gbk_user = Utf8ToGbk("学员甲");
  // Exactly as the upload composes it: raw JSON in the query, the uuid without quotes.
  Json::Value accepted =
      ClientGet("/studyProgressForClient.do?username=" + gbk_user +
                "&result=[{\"id\":14,\"type\":\"oc\",\"uuid\":" + uuid + ",\"studyTime\":7,\"isPdf\":true}]");
  EXPECT_TRUE(accepted["success"].asBool()) << accepted.toStyledString();

  // The refused requests are: a quoted uuid, malformed JSON, an unknown user, and a request with
  // no result parameter.
  const std::vector<std::string> refused = {
      "/studyProgressForClient.do?username=" + gbk_user + "&result=[{\"id\":14,\"type\":\"oc\",\"uuid\":\"" + uuid +
          "\",\"studyTime\":7,\"isPdf\":true}]",
      "/studyProgressForClient.do?username=" + gbk_user + "&result=[{\"id\":14,\"type\":\"oc\",\"uuid\":,}]",
      "/studyProgressForClient.do?username=nobody&result=[{\"id\":11,\"type\":\"oc\",\"uuid\":1,\"studyTime\":1,"
      "\"isPdf\":false}]",
      "/studyProgressForClient.do?username=" + gbk_user,
  };
  for (const std::string& target : refused) {
    Json::Value reply = ClientGet(target);
    EXPECT_FALSE(reply["success"].asBool()) << target;
    EXPECT_TRUE(reply["message"].isString());
  }

  Json::Value stored = GetJson("/_demo/progress");
  // The progress log holds every request in arrival order: the accepted one first, then the four
  // refusals (1 + 4 = 5).
  ASSERT_EQ(stored.size(), 1u + refused.size());
  const Json::Value& first = stored[0];
  EXPECT_TRUE(first["accepted"].asBool());
  EXPECT_EQ(first["username"].asString(), "学员甲");
  ASSERT_EQ(first["reports"].size(), 1u);
  EXPECT_EQ(first["reports"][0]["uuid"].asString(), uuid);
  EXPECT_TRUE(first["reports"][0]["uuidIssued"].asBool());
  EXPECT_EQ(first["reports"][0]["studyTime"].asInt(), 7);
  EXPECT_TRUE(first["reports"][0]["isPdf"].asBool());
  for (Json::ArrayIndex i = 1; i < stored.size(); ++i) EXPECT_FALSE(stored[i]["accepted"].asBool());

  std::string persisted = ReadBinaryFile(school_.DataFolder() + "progress.jsonl");
  // The file must end up with exactly one newline-terminated line, matching the single accepted
  // report.
  EXPECT_EQ(std::count(persisted.begin(), persisted.end(), '\n'), 1) << "only accepted reports are kept";
}

TEST_F(DemoCourseData, DataCentreListAndVersionServerAddress) {
  Json::Value reply = GetJson("/idcParams.do?action=getAllIdcParams");
  EXPECT_TRUE(reply["success"].asBool());
  const Json::Value& list = reply["result"]["list"];
  ASSERT_EQ(list.size(), 3u);
  std::set<std::string> names;
  // Entry i must have the address school_.CentreUrl(i, "/"), so the list order is part of what is
  // checked.
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    EXPECT_TRUE(list[i]["idc"].isString() && list[i]["idcFullname"].isString());
    names.insert(list[i]["idcFullname"].asString());
    EXPECT_EQ(list[i]["idcURL"].asString(), school_.CentreUrl(i, "/"));
  }
  EXPECT_EQ(names.size(), 3u) << "display names are distinct keys";

  Json::Value version = GetJson("/liveCourse.do?action=getLiveServerIdc");
  EXPECT_TRUE(version["port"].isString());
  // The port is sent as a string holding the process's UDP port, not as a number.
  EXPECT_EQ(version["port"].asString(), std::to_string(school_.UdpPort()));
  EXPECT_EQ(version["idcList"].asString(), "127.0.0.1");
  // An unknown action and a missing action both return 404.
  EXPECT_EQ(HttpGet(school_.Url("/liveCourse.do?action=other")).status, 404);
  EXPECT_EQ(HttpGet(school_.Url("/idcParams.do")).status, 404);
}

}  // namespace
}  // namespace orin::test
