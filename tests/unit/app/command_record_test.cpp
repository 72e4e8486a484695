/*
 * Tests ParseCommandLine, which reads an &-separated key=value command into a CommandRecord and
 * returns a result code. The cases fix the required key order (courseId, username, id, lastTime,
 * lastPage, type) and a distinct code for each missing key. They also cover integer conversion and
 * how the optional action is read. Finally they show that present is cleared at the start of every
 * parse while the other fields keep earlier values.
 */
#include "app/command_record.h"

#include <gtest/gtest.h>

#include <string>

namespace orin {
namespace {

// Zeros for lastTime and lastPage are accepted as real values, unlike the -1 lastPage keeps when
// it is never reached.
TEST(ParseCommandLine, ReadsEveryItem) {
  CommandRecord record;
  ASSERT_EQ(ParseCommandLine("courseId=12&username=li&id=34&lastTime=0&lastPage=0&type=oc&action=download", record),
            kCommandOk);
  EXPECT_TRUE(record.present);
  EXPECT_EQ(record.courseId, 12);
  EXPECT_EQ(record.userName, "li");
  EXPECT_EQ(record.id, 34);
  EXPECT_EQ(record.lastTime, 0);
  EXPECT_EQ(record.lastPage, 0);
  EXPECT_EQ(record.type, "oc");
  EXPECT_EQ(record.action, kCommandDownload);
}

// action starts as download here to show that a command without an action key resets it to play.
TEST(ParseCommandLine, WithoutActionPlays) {
  CommandRecord record;
  record.action = kCommandDownload;
  ASSERT_EQ(ParseCommandLine("courseId=1&username=a&id=2&lastTime=3&lastPage=4&type=sc", record), kCommandOk);
  EXPECT_TRUE(record.present);
  EXPECT_EQ(record.action, kCommandPlay);
  EXPECT_EQ(record.lastTime, 3);
  EXPECT_EQ(record.lastPage, 4);
  EXPECT_EQ(record.type, "sc");  // the last value runs to the end of the text
}

// Key names are case-sensitive, and each key is looked for only after the one before it, so a key
// out of order counts as missing, e.g. username before courseId gives kCommandNoUserName.
TEST(ParseCommandLine, EachMissingKeyHasItsCode) {
  struct Case {
    const char* name;
    const char* text;
    int code;
  } cases[] = {
      {"empty", "", kCommandEmpty},
      {"no courseId", "username=a&id=2&lastTime=3&lastPage=4&type=oc", kCommandNoCourseId},
      {"courseId is case-sensitive", "courseid=1&username=a&id=2&lastTime=3&lastPage=4&type=oc", kCommandNoCourseId},
      {"no username", "courseId=1&id=2&lastTime=3&lastPage=4&type=oc", kCommandNoUserName},
      {"username before courseId", "username=a&courseId=1&id=2&lastTime=3&lastPage=4&type=oc", kCommandNoUserName},
      {"no id", "courseId=1&username=a&lastTime=3&lastPage=4&type=oc", kCommandNoId},
      {"id only before username", "courseId=1&id=2&username=a&lastTime=3&lastPage=4&type=oc", kCommandNoId},
      {"no lastTime", "courseId=1&username=a&id=2&lastPage=4&type=oc", kCommandNoLastTime},
      {"no lastPage", "courseId=1&username=a&id=2&lastTime=3&type=oc", kCommandNoLastPage},
      {"no type", "courseId=1&username=a&id=2&lastTime=3&lastPage=4", kCommandNoType},
      {"type before lastPage", "courseId=1&username=a&id=2&lastTime=3&type=oc&lastPage=4", kCommandNoType},
  };
  for (const Case& c : cases) {
    CommandRecord record;
    EXPECT_EQ(ParseCommandLine(c.text, record), c.code) << c.name;
    EXPECT_FALSE(record.present) << c.name;
  }
}

// Parsing stops at the first missing key: fields read before it keep their values, and later ones
// keep the record's initial values, -1 for lastPage and "" for type.
TEST(ParseCommandLine, StoresTheValuesFoundBeforeAFailure) {
  CommandRecord record;
  ASSERT_EQ(ParseCommandLine("courseId=9&username=wang&id=8&lastTime=7&type=oc", record), kCommandNoLastPage);
  EXPECT_FALSE(record.present);
  EXPECT_EQ(record.courseId, 9);
  EXPECT_EQ(record.userName, "wang");
  EXPECT_EQ(record.id, 8);
  EXPECT_EQ(record.lastTime, 7);
  EXPECT_EQ(record.lastPage, -1);
  EXPECT_EQ(record.type, "");
}

// abc gives 0, -5 keeps its sign, 12s reads the leading 12 and " 3" gives 0; empty username and
// type are still accepted.
TEST(ParseCommandLine, IntegersFollowStrToInt) {
  CommandRecord record;
  ASSERT_EQ(ParseCommandLine("courseId=abc&username=&id=-5&lastTime=12s&lastPage= 3&type=", record), kCommandOk);
  EXPECT_EQ(record.courseId, 0);
  EXPECT_EQ(record.userName, "");
  EXPECT_EQ(record.id, -5);
  EXPECT_EQ(record.lastTime, 12);
  EXPECT_EQ(record.lastPage, 0);
  EXPECT_EQ(record.type, "");
}

// Only the exact values download and playfile change the action.
TEST(ParseCommandLine, ActionRules) {
  const std::string base = "courseId=1&username=a&id=2&lastTime=3&lastPage=4&type=oc";
  CommandRecord record;
  ASSERT_EQ(ParseCommandLine(base + "&action=download", record), kCommandOk);
  EXPECT_EQ(record.action, kCommandDownload);

  // Any other value leaves the action of the previous command.
  ASSERT_EQ(ParseCommandLine(base + "&action=stream", record), kCommandOk);
  EXPECT_EQ(record.action, kCommandDownload);
  ASSERT_EQ(ParseCommandLine(base + "&action=Download", record), kCommandOk);
  EXPECT_EQ(record.action, kCommandDownload);
  ASSERT_EQ(ParseCommandLine(base + "&action=downloadx", record), kCommandOk);
  EXPECT_EQ(record.action, kCommandDownload);

  // The value ends at the next &, so playfile still matches with items after it.
  ASSERT_EQ(ParseCommandLine(base + "&action=playfile&extra=1", record), kCommandOk);
  EXPECT_EQ(record.action, kCommandPlay);

  record.action = kCommandDownload;
  ASSERT_EQ(ParseCommandLine(base + "&action=other", record), kCommandOk);
  EXPECT_EQ(record.action, kCommandDownload);
  // A missing action key sets play, unlike an unknown value, which keeps the previous action.
  ASSERT_EQ(ParseCommandLine(base, record), kCommandOk);  // absent: play
  EXPECT_EQ(record.action, kCommandPlay);
}

TEST(ParseCommandLine, EveryParseClearsPresentFirst) {
  CommandRecord record;
  ASSERT_EQ(ParseCommandLine("courseId=1&username=a&id=2&lastTime=3&lastPage=4&type=oc", record), kCommandOk);
  ASSERT_TRUE(record.present);
  // An empty command fails at once, yet present is still cleared.
  EXPECT_EQ(ParseCommandLine("", record), kCommandEmpty);
  EXPECT_FALSE(record.present);
  EXPECT_EQ(record.courseId, 1);  // the fields stay until overwritten
}

}  // namespace
}  // namespace orin
