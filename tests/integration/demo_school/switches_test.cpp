// Fault switches (slow, cut, chunked, without length, status, refusal, rate), their matching and
// limits, the request log and the reset.
#include <gtest/gtest.h>

#include <chrono>

#include "demo_http.h"
#include "support/demo_school_process.h"

namespace orin::test {
namespace {

// The course detail reply is the baseline body that the fault modes below are compared against.
const char kDetail[] = "/course.do?action=getCourseDetail&courseId=102&snapshotId=0";

class DemoSwitches : public ::testing::Test {
 protected:
  // The normal body is recorded before any switch is set, and it must be over 100 bytes so that a
  // 40-byte cut really shortens it.
  void SetUp() override {
    ASSERT_TRUE(school_.Started()) << school_.Error();
    normal_ = HttpGet(school_.Url(kDetail)).body;
    ASSERT_GT(normal_.size(), 100u);
  }
  // Every switch is a GET under /_demo/ whose reply is parsed as JSON.
  Json::Value Switch(const std::string& query) { return HttpGet(school_.Url("/_demo/" + query)).JsonBody(); }
  // A raw socket exchange shows the reply head, the framing and an early close, which libcurl
  // would decode or report as an error; it waits at most 5000 ms.
  RawReply Raw(const std::string& target) {
    return RawExchange(school_.HttpPort(), ClientRequest(school_.HttpPort(), target), 5000);
  }

  // Each test builds its own process, so switches set in one test never reach another.
  DemoSchoolProcess school_{ORIN_DEMO_SCHOOL_EXE};
  std::string normal_;
};

TEST_F(DemoSwitches, SlowRepliesWaitAndThenAnswerNormally) {
  ASSERT_TRUE(Switch("fault?mode=slow&ms=700&match=getCourseDetail")["success"].asBool());
  auto started = std::chrono::steady_clock::now();
  HttpReply reply = HttpGet(school_.Url(kDetail));
  auto waited = std::chrono::steady_clock::now() - started;
  // The recorded wait must be at least the 700 ms in the rule, and the body that follows must be
  // unchanged.
  EXPECT_GE(waited, std::chrono::milliseconds(700));
  EXPECT_EQ(reply.body, normal_);
}

TEST_F(DemoSwitches, CutRepliesAnnounceTheWholeLengthAndCloseEarly) {
  Switch("fault?mode=cut&bytes=40&match=getCourseDetail");
  RawReply raw = Raw(kDetail);
  EXPECT_TRUE(raw.closed_by_peer);
  // The head still announces the full length while only 40 bytes follow, so a client can tell that
  // the reply was cut.
  EXPECT_NE(raw.Head().find("Content-Length: " + std::to_string(normal_.size()) + "\r\n"), std::string::npos)
      << raw.Head();
  EXPECT_EQ(raw.Body(), normal_.substr(0, 40));
  // A rule without count is used up by its first match, so the next request gets the whole body.
  EXPECT_NE(HttpGet(school_.Url(kDetail)).body.size(), 40u) << "applies once by default";

  // With bytes=0 the connection closes right after the head, with no body bytes at all.
  Switch("fault?mode=cut&bytes=0&match=getCourseDetail");
  EXPECT_EQ(Raw(kDetail).Body(), "") << "cut right after the head";
}

TEST_F(DemoSwitches, ChunkedAndLengthlessRepliesCarryTheSameBody) {
  Switch("fault?mode=chunked&match=getCourseDetail");
  RawReply chunked = Raw(kDetail);
  EXPECT_NE(chunked.Head().find("Transfer-Encoding: chunked"), std::string::npos) << chunked.Head();
  EXPECT_EQ(chunked.Head().find("Content-Length"), std::string::npos);
  // The Raw call above used up the one-shot rule, so the rule is set again before libcurl reads
  // the chunked reply.
  Switch("fault?mode=chunked&match=getCourseDetail");
  EXPECT_EQ(HttpGet(school_.Url(kDetail)).body, normal_) << "decoded by libcurl";

  Switch("fault?mode=nolength&match=getCourseDetail");
  RawReply until_close = Raw(kDetail);
  // With neither Content-Length nor chunked framing, the body ends only when the server closes the
  // connection.
  EXPECT_TRUE(until_close.closed_by_peer);
  EXPECT_EQ(until_close.Head().find("Content-Length"), std::string::npos) << until_close.Head();
  EXPECT_EQ(until_close.Head().find("Transfer-Encoding"), std::string::npos);
  EXPECT_EQ(until_close.Body(), normal_);
}

TEST_F(DemoSwitches, StatusAndRefusalReplies) {
  Switch("fault?mode=status&match=getCourseDetail");
  HttpReply failed = HttpGet(school_.Url(kDetail));
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "demo fault 500\n");

  // A 204 reply is checked through the raw socket, where the head and the empty body can both be
  // seen.
  Switch("fault?mode=status&code=204&match=getCourseDetail");
  RawReply empty = Raw(kDetail);
  EXPECT_EQ(empty.Head().rfind("HTTP/1.1 204 ", 0), 0u) << empty.Head();
  EXPECT_EQ(empty.Body(), "");

  // A refusal is a normal 200 reply with success false and a message, unlike the status mode,
  // which changes the HTTP status.
  Switch("fault?mode=refuse&match=getCourseDetail");
  Json::Value refused = HttpGet(school_.Url(kDetail)).JsonBody();
  EXPECT_TRUE(refused["success"].isBool() && !refused["success"].asBool());
  EXPECT_TRUE(refused["message"].isString());
  // The refusal was used once, so this request is answered normally.
  EXPECT_EQ(HttpGet(school_.Url(kDetail)).body, normal_);
}

TEST_F(DemoSwitches, RulesMatchTargetsAndServersAndCountTheirUses) {
  // The match text is percent-encoded action=statistic, and count=2 lets the rule apply to two
  // requests.
  Switch("fault?mode=status&code=503&match=action%3Dstatistic&count=2");
  EXPECT_EQ(HttpGet(school_.Url(kDetail)).status, 200) << "another target";
  EXPECT_EQ(HttpGet(school_.Url("/course.do?action=statistic")).status, 503);
  // One of the two uses has gone, so remaining reads 1.
  EXPECT_EQ(Switch("faults")[0]["remaining"].asInt(), 1);
  EXPECT_EQ(HttpGet(school_.Url("/course.do?action=statistic")).status, 503);
  EXPECT_NE(HttpGet(school_.Url("/course.do?action=statistic")).status, 503) << "used up";
  // A rule whose count reaches zero is removed from the table.
  EXPECT_EQ(Switch("faults").size(), 0u);

  // With count=0 the rule stays until it is cleared; the three rounds below check that it keeps
  // applying, and server=bj limits it to centre 0.
  Switch("fault?mode=status&code=500&server=bj&count=0");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(HttpGet(school_.CentreUrl(0, "/media/logo.png")).status, 500);
    EXPECT_EQ(HttpGet(school_.CentreUrl(2, "/media/logo.png")).status, 200);
    EXPECT_EQ(HttpGet(school_.Url("/media/logo.png")).status, 200);
  }
  // clear=1 empties the table, and the reply lists the remaining rules, which is none.
  EXPECT_EQ(Switch("faults?clear=1").size(), 0u);
  EXPECT_EQ(HttpGet(school_.CentreUrl(0, "/media/logo.png")).status, 200);

  // A match on raw bytes: the GBK user name of the client's request line.
  Switch("fault?mode=status&code=502&match=" + UrlComponent(Utf8ToGbk("学员甲")));
  EXPECT_EQ(HttpGet(school_.Url("/openApi/getDomainByUser?userName=" + UrlComponent("学员甲"))).status, 200)
      << "the UTF-8 form does not match";
  // The raw exchange sends the GBK bytes unencoded in the request line, which libcurl would not
  // do.
  RawReply gbk = Raw("/openApi/getDomainByUser?userName=" + Utf8ToGbk("学员甲"));
  EXPECT_EQ(gbk.Head().rfind("HTTP/1.1 502 ", 0), 0u) << gbk.Head();
}

TEST_F(DemoSwitches, MediaRepliesAreCutAndThrottledToo) {
  Switch("fault?mode=cut&bytes=1000&match=lesson-b");
  // The start parameter still yields a body that begins with FLV, and the cut leaves exactly 1000
  // bytes of it.
  RawReply cut = Raw("/media/video/lesson-b.flv?start=500");
  EXPECT_EQ(cut.Body().size(), 1000u);
  EXPECT_EQ(cut.Body().substr(0, 3), "FLV");

  // About 380 kB at 250 kB/s: the throttle stretches the reply over more than a second.
  Switch("fault?mode=rate&rate=250000&match=lesson-b");
  auto started = std::chrono::steady_clock::now();
  HttpReply slow = HttpGet(school_.Url("/media/video/lesson-b.flv"));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));
  EXPECT_EQ(slow.status, 200);
  EXPECT_EQ(slow.body, ReadBinaryFile(std::string(ORIN_DEMO_MEDIA_DIR) + "video/lesson-b.flv"));
}

TEST_F(DemoSwitches, BadRulesAreRefusedAndTheTableIsBounded) {
  // An unknown mode, a cut without bytes, a status code below 100, a negative delay and a count
  // that is not a number are each refused with 400.
  for (const char* query : {"fault?mode=explode", "fault?mode=cut", "fault?mode=status&code=99",
                            "fault?mode=slow&ms=-5", "fault?mode=slow&count=x"}) {
    HttpReply reply = HttpGet(school_.Url(std::string("/_demo/") + query));
    EXPECT_EQ(reply.status, 400) << query;
    EXPECT_FALSE(reply.JsonBody()["success"].asBool());
  }
  // 64 rules fill the table; the never- match texts ensure none of them touches a later request.
  for (int i = 0; i < 64; ++i)
    ASSERT_TRUE(Switch("fault?mode=slow&ms=1&match=never-" + std::to_string(i))["success"].asBool());
  // One more rule is refused and the table still holds 64, so its size has a fixed limit.
  EXPECT_EQ(HttpGet(school_.Url("/_demo/fault?mode=slow&match=one-too-many")).status, 400);
  EXPECT_EQ(Switch("faults").size(), 64u);
  // Slow rules with ms=1 are still in the table, yet the /_demo/ request answers at once with 200.
  EXPECT_EQ(HttpGet(school_.Url("/_demo/users")).status, 200) << "switches are never faulted";
}

TEST_F(DemoSwitches, RequestLogKeepsRawBytesHeadersAndStatus) {
  // The log is cleared first, so only the requests below are counted.
  Switch("requests?clear=1");
  std::string gbk = Utf8ToGbk("学员甲");
  RawExchange(school_.HttpPort(),
              ClientRequest(school_.HttpPort(), "/openApi/getDomainByUser?userName=" + gbk, "JSESSIONID=abc;"));
  HttpGet(school_.Url("/media/logo.png"), {"Range: bytes=0-9"});
  HttpGet(school_.CentreUrl(1, "/nothing"));
  // This switch request is not logged, which leaves three entries.
  HttpGet(school_.Url("/_demo/users"));

  Json::Value log = Switch("requests");
  ASSERT_EQ(log.size(), 3u) << "switch requests are not logged";
  EXPECT_EQ(log[0]["server"].asString(), "main");
  EXPECT_TRUE(log[0]["rawNonAscii"].asBool());
  // The raw GBK bytes are stored percent-encoded in the target, and rawNonAscii records that the
  // request line held them unencoded.
  EXPECT_EQ(log[0]["target"].asString(), "/openApi/getDomainByUser?userName=%D1%A7%D4%B1%BC%D7");
  EXPECT_EQ(log[0]["cookie"].asString(), "JSESSIONID=abc;");
  EXPECT_EQ(log[0]["host"].asString(), "127.0.0.1:" + std::to_string(school_.HttpPort()));
  EXPECT_EQ(log[0]["userAgent"].asString(), "OrinPlayerBrowser(quillonapp)");
  EXPECT_EQ(log[0]["status"].asInt(), 200);
  EXPECT_EQ(log[1]["range"].asString(), "bytes=0-9");
  // The Range header gives a 206 partial reply, and the range text is logged as it was sent.
  EXPECT_EQ(log[1]["status"].asInt(), 206);
  EXPECT_FALSE(log[1]["rawNonAscii"].asBool());
  EXPECT_EQ(log[2]["server"].asString(), "gz");
  EXPECT_EQ(log[2]["status"].asInt(), 404);
  // since returns the entries after the given sequence number, so only the gz request remains.
  EXPECT_EQ(Switch("requests?since=" + std::to_string(log[1]["seq"].asInt64())).size(), 1u);
}

TEST_F(DemoSwitches, ResetPutsEverySwitchBack) {
  // Each following switch changes one part of the state, so that reset must restore faults, users,
  // version, data centres and JSON output.
  Switch("fault?mode=status&count=0");
  Switch("user?username=lisi&state=out");
  Switch("version?latest=9.0.0.0&installerSize=10");
  Switch("dc?idc=gz&rate=1&state=down");
  Switch("json?unicodeEscapes=on");
  ASSERT_TRUE(Switch("reset")["success"].asBool());
  EXPECT_EQ(Switch("faults").size(), 0u);
  // The second entry of the users list is set back to normal after reset.
  EXPECT_EQ(Switch("users")[1]["state"].asString(), "normal");
  Json::Value version = Switch("version");
  EXPECT_EQ(version["latest"].asString(), "");
  // The default installer size is 512 * 1024 = 524288 bytes, the same size the installer test
  // expects.
  EXPECT_EQ(version["installerSize"].asInt(), 512 * 1024);
  Json::Value centres = Switch("dc");
  EXPECT_TRUE(centres[1]["up"].asBool());
  // The default centre rate is 48 * 1024 = 49152.
  EXPECT_EQ(centres[1]["rate"].asInt(), 48 * 1024);
  EXPECT_FALSE(Switch("json")["unicodeEscapes"].asBool());
  EXPECT_EQ(HttpGet(school_.Url(kDetail)).body, normal_);
  // Switch requests are not logged, so the one entry left is the course detail request made after
  // the reset.
  EXPECT_EQ(Switch("requests").size(), 1u) << "the log was emptied before that request";
}

}  // namespace
}  // namespace orin::test
