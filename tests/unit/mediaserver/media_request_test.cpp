/*
 * Tests for the free parsing functions behind the media server: the HTTP request head, leading
 * numbers, query parameters, video, document and lesson-XML requests, playback status reports and
 * the own-host check. Most tests are tables run under SCOPED_TRACE, so a failing row names itself.
 * The rows pin down exact text rules. Parameter names are case-sensitive, most values must be
 * followed by "&", and video parameters must come in a fixed order. Some values run to the end of
 * the target and so may hold "&" or "?" themselves.
 */
#include "mediaserver/media_request.h"

#include <gtest/gtest.h>

namespace orin {
namespace {

// The rows show that a head is Complete only once the blank line arrives, and that only the first
// head is parsed when more bytes follow. Header names match in any case, as "hOsT" does, and the
// blanks around a value are trimmed. A request line without a version is Malformed. The size limit
// wins over completeness: 5 plus kMaxRequestHeadBytes bytes are TooLarge whether or not the blank
// line follows.
TEST(MediaRequest, HeadIsCompleteOnlyWithItsBlankLineAndWithinItsLimit) {
  struct Case {
    const char* name;
    std::string received;
    HeadStatus status;
    std::string target, host;
  } cases[] = {
      {"nothing", "", HeadStatus::Incomplete, "", ""},
      {"half a head", "GET /a?x=1 HTTP/1.1\r\nHost: 127.0.0.1:5\r\n", HeadStatus::Incomplete, "", ""},
      {"complete", "GET /a?x=1 HTTP/1.1\r\nHost: 127.0.0.1:5\r\n\r\n", HeadStatus::Complete, "/a?x=1", "127.0.0.1:5"},
      {"bytes after the blank line", "GET /b HTTP/1.1\r\nhOsT:  localhost:9 \r\n\r\nGET /c HTTP/1.1\r\n",
       HeadStatus::Complete, "/b", "localhost:9"},
      {"no host", "GET /b HTTP/1.1\r\n\r\n", HeadStatus::Complete, "/b", ""},
      {"request line with one blank", "GET /b\r\nHost: x y z\r\n\r\n", HeadStatus::Malformed, "", ""},
      {"too large", "GET /" + std::string(kMaxRequestHeadBytes, 'a'), HeadStatus::TooLarge, "", ""},
      {"complete but too large", "GET /" + std::string(kMaxRequestHeadBytes, 'a') + " HTTP/1.1\r\n\r\n",
       HeadStatus::TooLarge, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestHead head;
    EXPECT_EQ(ParseRequestHead(c.received, &head), c.status);
    // Fields are compared only for Complete rows, because the other statuses promise nothing about
    // what head holds.
    if (c.status == HeadStatus::Complete) {
      EXPECT_EQ(head.method, "GET");
      EXPECT_EQ(head.target, c.target);
      EXPECT_EQ(head.host, c.host);
    }
  }
}

TEST(MediaRequest, NumbersAndParameters) {
  // LeadingNumber reads an optional minus and decimal digits up to the first other character, and
  // gives 0 when no digit comes first.
  EXPECT_EQ(LeadingNumber("123&x"), 123);
  EXPECT_EQ(LeadingNumber("-7"), -7);
  EXPECT_EQ(LeadingNumber("abc"), 0);
  EXPECT_EQ(LeadingNumber(""), 0);
  EXPECT_EQ(LeadingNumber("99999999999999999999999"), 999999999999999999);  // saturates, never overflows
  // The number after "fileType=" is found anywhere in the target, and a missing name reads as 0.
  EXPECT_EQ(RequestFileType("/x?a=1&fileType=5&b"), 5);
  EXPECT_EQ(RequestFileType("/x?fileType=2"), 2);
  EXPECT_EQ(RequestFileType("/x?filetype=2"), 0);  // names are case-sensitive
  std::string value;
  size_t end = 0;
  // The arguments are the text, the name with its "=", the position to search from, whether the
  // value may end at the end of the text, and two outputs. Here "b=" sits at 4, its value "2" at
  // 6, and end is 7, the index of the closing "&".
  EXPECT_TRUE(ReadParameter("a=1&b=2&", "b=", 0, false, &value, &end));
  EXPECT_EQ(value, "2");
  EXPECT_EQ(end, 7u);
  EXPECT_FALSE(ReadParameter("a=1&b=2", "b=", 0, false, &value, &end));  // no "&" after it
  // With the fourth argument true, a value without a following "&" runs to the end of the text.
  EXPECT_TRUE(ReadParameter("a=1&b=2", "b=", 0, true, &value, &end));
  EXPECT_FALSE(ReadParameter("a=1&b=2&", "a=", 2, false, &value, &end));  // searched from position 2
}

TEST(MediaRequest, VideoParametersComeInOrderAndEachIsRequired) {
  // This target has every parameter in the expected order: courseId, fileId, downloadUrl, start,
  // end. The requestPath is the path without its leading "/" and without the query.
  const std::string good = "/v.flv?fileType=1&courseId=5&fileId=9&downloadUrl=http://h/v.flv&start=1000&end=5000";
  VideoRequest video;
  ASSERT_TRUE(ParseVideoRequest(good, &video));
  EXPECT_EQ(video.courseId, 5);
  EXPECT_EQ(video.fileId, 9);
  EXPECT_EQ(video.downloadUrl, "http://h/v.flv");
  EXPECT_EQ(video.start, 1000);
  EXPECT_EQ(video.end, 5000u);
  EXPECT_EQ(video.requestPath, "v.flv");

  // An address holding "&" is cut at it.
  ASSERT_TRUE(ParseVideoRequest("/v.flv?courseId=5&fileId=9&downloadUrl=http://h/v.flv?a=1&b=2&start=0&end=0", &video));
  EXPECT_EQ(video.downloadUrl, "http://h/v.flv?a=1");
  // A negative start reads as 0.
  ASSERT_TRUE(ParseVideoRequest("/v?courseId=5&fileId=9&downloadUrl=u&start=-4&end=-1", &video));
  EXPECT_EQ(video.start, 0);
  EXPECT_EQ(video.end, 0u);

  // Each bad target drops one parameter, moves one or lacks the "?". The row with start before
  // downloadUrl fails although every name is present, so order matters as well as presence.
  for (const char* bad : {
           "/v.flv?fileType=1&fileId=9&downloadUrl=u&start=0&end=0",             // no courseId
           "/v.flv?fileType=1&courseId=5&downloadUrl=u&start=0&end=0",           // no fileId
           "/v.flv?fileType=1&courseId=5&fileId=9&start=0&end=0",                // no downloadUrl
           "/v.flv?fileType=1&courseId=5&fileId=9&downloadUrl=u&end=0",          // no start
           "/v.flv?fileType=1&courseId=5&fileId=9&downloadUrl=u&start=0",        // no end
           "/v.flv?fileType=1&start=0&courseId=5&fileId=9&downloadUrl=u&end=0",  // start before downloadUrl
           "/v.flv#fileType=1&courseId=5&fileId=9&downloadUrl=u&start=0&end=0",  // no "?"
       }) {
    EXPECT_FALSE(ParseVideoRequest(bad, &video)) << bad;
  }
}

TEST(MediaRequest, DocumentAndLessonXmlParameters) {
  DocumentRequest document;
  // A document downloadUrl runs to the end of the target, so its own "?" and "&" stay in the
  // value.
  ASSERT_TRUE(ParseDocumentRequest("/?fileType=2&courseId=5&fileId=9&slaveFileId=3&downloadUrl=http://h/d/1/p.swf?a&b",
                                   &document));
  EXPECT_EQ(document.courseId, 5);
  EXPECT_EQ(document.fileId, 9);
  EXPECT_EQ(document.slaveFileId, 3);
  EXPECT_EQ(document.downloadUrl, "http://h/d/1/p.swf?a&b");  // runs to the end
  ASSERT_TRUE(ParseDocumentRequest("/?fileType=2&courseId=5&fileId=9&downloadUrl=u", &document));
  // Without slaveFileId the request still parses, and the field is set to -1.
  EXPECT_EQ(document.slaveFileId, -1);
  EXPECT_FALSE(ParseDocumentRequest("/?fileType=2&courseId=5&downloadUrl=u", &document));
  EXPECT_FALSE(ParseDocumentRequest("/?fileType=2&courseId=5&fileId=9", &document));

  LessonXmlRequest lesson;
  ASSERT_TRUE(ParseLessonXmlRequest("/?fileType=5&downloadUrl=/course.do&action=xml&courseId=12&id=34&x=1", &lesson));
  EXPECT_EQ(lesson.courseId, 12);
  EXPECT_EQ(lesson.fileId, 34);
  EXPECT_EQ(lesson.downloadPath, "/course.do&action=xml&courseId=12&id=34&x=1");
  EXPECT_EQ(LessonXmlAddress("web.example:8080", lesson.downloadPath),
            "http://web.example:8080/course.do?action=xml&courseId=12&id=34&x=1");
  EXPECT_FALSE(ParseLessonXmlRequest("/?fileType=5&downloadUrl=/x&courseId=12&id=34", &lesson));   // nothing after id
  EXPECT_FALSE(ParseLessonXmlRequest("/?fileType=5&courseId=12&id=34&", &lesson));                 // no downloadUrl
  // A courseId placed before downloadUrl is refused, so courseId is only looked for after it.
  EXPECT_FALSE(ParseLessonXmlRequest("/?courseId=12&fileType=5&downloadUrl=/x&id=34&", &lesson));  // courseId before it
}

TEST(MediaRequest, StatusReports) {
  // second defaults to -1, meaning the report carries no position.
  struct Case {
    const char* target;
    bool parsed;
    int courseId, fileId;
    const char* text;
    int second = -1;
  } cases[] = {
      {"/palyStatus.do?courseId=5&fileId=9&status=play&t=1", true, 5, 9, "status=play"},
      {"/palyStatus.do?courseId=5&fileId=9&status=end", true, 5, 9, ""},  // last parameter: empty
      {"/palyStatus.do?courseId=5&fileId=9&page=12&", true, 5, 9, "page=12"},
      {"/x/palyStatus.do?a=1&courseId=5&fileId=9&page=2&", true, 5, 9, "page=2"},
      {"/palyStatus.do?courseId=5&fileId=9&page=12", false, 0, 0, ""},  // page needs an "&" after it
      {"/palyStatus.do?courseId=5&fileId=9&position=95&", true, 5, 9, "", 95},
      {"/palyStatus.do?courseId=5&fileId=9&position=0&", true, 5, 9, "", 0},
      {"/palyStatus.do?courseId=5&fileId=9&page=3&position=95&", true, 5, 9, "page=3"},
      {"/palyStatus.do?courseId=5&fileId=9&position=95", false, 0, 0, ""},  // cut short
      {"/palyStatus.do?courseId=5&fileId=9&position=-4&", false, 0, 0, ""},
      {"/palyStatus.do?courseId=5&fileId=9&", false, 0, 0, ""},
      {"/palyStatus.do?fileId=9&status=play&", false, 0, 0, ""},
      {"/playStatus.do?courseId=5&fileId=9&status=play&", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    StatusReport report;
    ASSERT_EQ(ParseStatusReport(c.target, &report), c.parsed);
    if (!c.parsed) continue;
    EXPECT_EQ(report.courseId, c.courseId);
    EXPECT_EQ(report.fileId, c.fileId);
    EXPECT_EQ(report.text, c.text);
    EXPECT_EQ(report.second, c.second);
  }
}

TEST(MediaRequest, OwnHostNames) {
  EXPECT_TRUE(IsOwnHost("127.0.0.1:4000", 4000));
  EXPECT_TRUE(IsOwnHost("LOCALHOST:4000", 4000));
  EXPECT_FALSE(IsOwnHost("127.0.0.1:40000", 4000));
  EXPECT_FALSE(IsOwnHost("127.0.0.2:4000", 4000));
  EXPECT_FALSE(IsOwnHost("rebound.example:4000", 4000));
  EXPECT_FALSE(IsOwnHost("", 4000));
}

}  // namespace
}  // namespace orin
