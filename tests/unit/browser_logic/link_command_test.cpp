// Play, download and share links of the school's pages, and the address helpers they use.
#include "browser/logic/link_command.h"

#include <gtest/gtest.h>

#include "browser/logic/address_reading.h"
#include "browser/logic/command_request_rule.h"
#include "browser/logic/play_request.h"
#include "browser/logic/referrer_rule.h"

namespace orin {
namespace {

// One row of the play table: a label printed on failure, the address to read, and the three
// PlayRequest fields expected from it.
struct PlayCase {
  const char* name;
  const char* address;
  PlayRequest expected;
};

// PlayRequest::FromAddress takes the sub-course id over the snapshot id over the course id, but
// only a non-zero snapshot id sets the snapshot flag. For example, courseId 12, snapshotInfoId 7
// and subId 5 give id 5 with the flag still true. Missing or non-numeric values read as 0, a
// fragment mark ends a number, and only a key's first occurrence is read.
TEST(PlayRequestTest, ReadsIdFileAndSnapshotFlag) {
  const PlayCase cases[] = {
      {"course", "http://w/viewer.do?courseId=12&currentPlaying=34", {12, 34, false}},
      {"snapshot wins over course", "http://w/viewer.do?courseId=12&snapshotInfoId=7&currentPlaying=34", {7, 34, true}},
      {"sub course wins, flag stays",
       "http://w/viewer.do?courseId=12&snapshotInfoId=7&subId=5&currentPlaying=34",
       {5, 34, true}},
      {"sub course without snapshot", "http://w/viewer.do?courseId=12&subId=5&currentPlaying=0", {5, 0, false}},
      {"elective course page",
       "http://w/mineOptionalCourse.do?action=viewCourseContent&courseId=21&currentPlaying=8",
       {21, 8, false}},
      {"nothing known", "http://w/viewer.do", {0, 0, false}},
      {"number ends at the fragment", "http://w/viewer.do?courseId=12#currentPlaying=9", {12, 9, false}},
      {"zero snapshot is no snapshot",
       "http://w/viewer.do?courseId=0&snapshotInfoId=0&currentPlaying=3",
       {0, 3, false}},
      {"text instead of a number", "http://w/viewer.do?courseId=abc&currentPlaying=", {0, 0, false}},
      {"the first occurrence counts", "http://w/viewer.do?courseId=3&courseId=4", {3, 0, false}},
  };
  for (const PlayCase& c : cases) {
    PlayRequest read = PlayRequest::FromAddress(c.address);
    EXPECT_EQ(read.id, c.expected.id) << c.name;
    EXPECT_EQ(read.currentFileId, c.expected.currentFileId) << c.name;
    EXPECT_EQ(read.snapshot, c.expected.snapshot) << c.name;
  }
}

// One row of the classification table: the address, the expected kind, and the course and snapshot
// ids expected from it.
struct CommandCase {
  const char* name;
  const char* address;
  LinkCommand::Kind kind;
  int courseId;
  int snapshotId;
};

// For a download address, a non-zero snapshot id clears the course id, so courseId 12 with
// snapshotInfoId 9 gives 0 and 9. The snapshot id is read only after courseId or when courseId is
// absent. Share pages are known by their path, not by the same text in a query, and play links
// carry no ids.
TEST(LinkCommandTest, ClassifiesAddresses) {
  using Kind = LinkCommand::Kind;
  const CommandCase cases[] = {
      {"download of a course", "http://w/course/download?courseId=12&snapshotInfoId=0", Kind::DownloadSelection, 12, 0},
      {"download of a snapshot", "http://w/course/download?courseId=12&snapshotInfoId=9", Kind::DownloadSelection, 0,
       9},
      {"download, snapshot only", "http://w/course/download?courseId=0&snapshotInfoId=9", Kind::DownloadSelection, 0,
       9},
      {"snapshot before the course id is not read", "http://w/course/download?snapshotInfoId=9&courseId=12",
       Kind::DownloadSelection, 12, 0},
      {"download without a course id", "http://w/course/download?snapshotInfoId=4", Kind::DownloadSelection, 0, 4},
      {"download without anything", "http://w/course/download", Kind::DownloadSelection, 0, 0},
      {"play link", "http://w/viewer.do?courseId=1", Kind::Play, 0, 0},
      {"microblog share", "http://microblog.share.invalid/share/share.php?url=x", Kind::SharePage, 0, 0},
      {"messenger share", "http://messenger.share.invalid/widget/shareqq/index.html?url=x", Kind::SharePage, 0, 0},
      {"share path only in the query", "http://w/kecheng?back=/share/share.php", Kind::None, 0, 0},
      {"ordinary page", "http://w/kecheng", Kind::None, 0, 0},
      {"course centre", "http://w/account/myCourseRedirect/toCourse", Kind::None, 0, 0},
  };
  for (const CommandCase& c : cases) {
    LinkCommand command = LinkCommand::FromAddress(c.address);
    EXPECT_EQ(command.kind, c.kind) << c.name;
    EXPECT_EQ(command.courseId, c.courseId) << c.name;
    EXPECT_EQ(command.snapshotId, c.snapshotId) << c.name;
  }
  // A share page that is also a play address opens as a share page.
  EXPECT_EQ(LinkCommand::FromAddress("http://s/share/share.php?url=http://w/viewer.do%3FcourseId=1").kind,
            Kind::SharePage);
}

// An ordinary page passes, but a play address is blocked and handed to the callback once, with its
// address unchanged.
TEST(RequestRulesTest, CommandRequestsAreBlockedAndHandedOn) {
  std::vector<std::string> handed;
  // The callback checks the kind itself, so a wrong command handed on would fail here too.
  CCommandRequestRule rule([&](const LinkCommand& command, const std::string& address) {
    EXPECT_EQ(command.kind, LinkCommand::Kind::Play);
    handed.push_back(address);
  });
  RequestDecision plain;
  rule.Apply({"http://w/kecheng", "http://w", false, false}, plain);
  EXPECT_FALSE(plain.block);
  RequestDecision play;
  rule.Apply({"http://w/viewer.do?courseId=3", "http://w", false, false}, play);
  EXPECT_TRUE(play.block);
  EXPECT_EQ(handed, std::vector<std::string>{"http://w/viewer.do?courseId=3"});
}

// Only a request for the configured sign-in address gets the single Referer header: the web origin
// with a slash appended. Another path on the sign-in host, or the same path on the web host, gets
// none.
TEST(RequestRulesTest, SignInRequestsGetTheSiteAsReferrer) {
  CReferrerRule rule("http://login.host:81/login.do", "http://web.host:82");
  RequestDecision signIn;
  rule.Apply({"http://login.host:81/login.do?j_username=a", "", false, false}, signIn);
  ASSERT_EQ(signIn.headers.size(), 1u);
  EXPECT_EQ(signIn.headers[0].first, "Referer");
  EXPECT_EQ(signIn.headers[0].second, "http://web.host:82/");
  // Both requests write into one decision, so its empty header list shows that neither added
  // anything.
  RequestDecision other;
  rule.Apply({"http://login.host:81/logout.do", "", false, false}, other);
  rule.Apply({"http://web.host:82/login.do", "", false, false}, other);
  EXPECT_TRUE(other.headers.empty());
}

// OriginOf lowercases scheme and host and drops default ports, user info, path, query and
// fragment. It returns empty when there is no host. DecodeAddressText accepts escapes of UTF-8 or
// code page 936 bytes. Text with a broken escape comes back unchanged, plus sign included.
TEST(AddressReadingTest, OriginsHostsAndDecodedTexts) {
  EXPECT_EQ(OriginOf("http://127.0.0.1:8080/login.do?x=1"), "http://127.0.0.1:8080");
  EXPECT_EQ(OriginOf("HTTP://Web.Host:80/"), "http://web.host");
  EXPECT_EQ(OriginOf("https://web.host:443"), "https://web.host");
  EXPECT_EQ(OriginOf("http://user@web.host#x"), "http://web.host");
  EXPECT_EQ(OriginOf("/relative/path"), "");
  EXPECT_EQ(OriginOf("http://"), "");
  EXPECT_EQ(HostOf("http://Web.Host:81/a"), "web.host");

  EXPECT_EQ(DecodeAddressText("zhangsan"), "zhangsan");
  EXPECT_EQ(DecodeAddressText("%E5%AD%A6%E5%91%98%E7%94%B2"), "学员甲");
  EXPECT_EQ(DecodeAddressText("%D1%A7%D4%B1%BC%D7"), "学员甲");  // the same name in code page 936
  EXPECT_EQ(DecodeAddressText("50%"), "50%");
  EXPECT_EQ(DecodeAddressText("a%zz+b"), "a%zz+b");
  // The value ends at the next '&' and stays escaped; an absent key gives an empty string.
  EXPECT_EQ(TextAfterKey("x?j_password=p%40ss&y=1", "j_password="), "p%40ss");
  EXPECT_EQ(TextAfterKey("x?y=1", "j_password="), "");
}

}  // namespace
}  // namespace orin
