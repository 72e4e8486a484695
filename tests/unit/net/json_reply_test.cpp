#include "net/json_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace orin {
namespace {

// The cut runs from the first '{' to the last '}'. It is empty when either brace is missing or
// when the last '}' comes before the first '{'. Leading bytes and trailing text fall away.
TEST(JsonReply, CutToTheOutermostBraces) {
  struct Case {
    const char* body;
    const char* cut;
  } cases[] = {
      {"{\"a\":1}", "{\"a\":1}"},
      {"callback({\"a\":{\"b\":2}});\r\n", "{\"a\":{\"b\":2}}"},
      {"\xEF\xBB\xBF {\"a\":1} trailing", "{\"a\":1}"},
      {"no braces", ""},
      {"} backwards {", ""},
      {"{ only open", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CutToOutermostBraces(c.body), c.cut) << c.body;
}

TEST(JsonReply, UnicodeEscapesBecomeUtf8) {
  struct Case {
    const char* name;
    std::string text;
    std::string decoded;
  } cases[] = {
      {"ascii", "\\u0041\\u0062", "Ab"},
      {"two bytes", "\\u00e9", "\xC3\xA9"},
      {"three bytes, either letter case", "\\u8BFE\\u7a0b", "课程"},
      {"surrogate pair", "\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", "a\\uD83Db",
       "a\xEF\xBF\xBD"
       "b"},
      {"high surrogate before another escape", "\\uD83D\\u0041",
       "\xEF\xBF\xBD"
       "A"},
      {"lone low surrogate", "\\uDE00", "\xEF\xBF\xBD"},
      {"quote, backslash and control stay escaped", "\\u0022\\u005C\\u000A\\u0000", "\\u0022\\u005C\\u000A\\u0000"},
      {"escaped backslash before u", "C:\\\\u0041", "C:\\\\u0041"},
      {"other escapes untouched", "\\n\\t\\\"\\/", "\\n\\t\\\"\\/"},
      {"too few digits", "\\u12", "\\u12"},
      {"not hexadecimal", "\\uZZZZ", "\\uZZZZ"},
      {"backslash at the end", "abc\\", "abc\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUnicodeEscapes(c.text), c.decoded) << c.name;
}

// No blanks are skipped around the object and an array is refused, so callers must pass text
// already cut to its braces. IsObject mirrors what Parse returned.
TEST(JsonReply, OnlyAnObjectTextIsTaken) {
  struct Case {
    const char* name;
    std::string text;
    bool taken;
  } cases[] = {
      {"object", "{\"success\":true}", true},      {"empty object", "{}", true}, {"leading blank", " {\"a\":1}", false},
      {"trailing line end", "{\"a\":1}\n", false}, {"array", "[1,2]", false},    {"broken", "{\"a\":}", false},
      {"unterminated text", "{\"a\":\"b}", false}, {"empty", "", false},
  };
  for (const Case& c : cases) {
    CJsonReply reply;
    EXPECT_EQ(reply.Parse(c.text), c.taken) << c.name;
    EXPECT_EQ(reply.IsObject(), c.taken) << c.name;
  }
}

// A hundred thousand nested arrays inside an object must make Parse return false, with no
// exception escaping and no object left behind.
TEST(JsonReply, DeepNestingFailsWithoutAnException) {
  std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  CJsonReply reply;
  EXPECT_FALSE(reply.Parse(deep));
  EXPECT_FALSE(reply.IsObject());
}

TEST(JsonReply, BodyGoesThroughCutDecodeAndRepair) {
  CJsonReply reply;
  ASSERT_TRUE(
      reply.ParseBody("garbage{\"name\":\"\\u8BFE\\u7A0B \\uD83D\\uDE00\",\"quote\":\"say \\u0022hi\\u0022\","
                      "\"raw\":\"\xFF\xFE\"}garbage"));
  std::string text;
  ASSERT_TRUE(reply.GetString("name", text));
  EXPECT_EQ(text, "课程 \xF0\x9F\x98\x80");
  ASSERT_TRUE(reply.GetString("quote", text));
  EXPECT_EQ(text, "say \"hi\"");
  ASSERT_TRUE(reply.GetString("raw", text));
  EXPECT_EQ(text, "\xEF\xBF\xBD\xEF\xBF\xBD");  // bytes that are not UTF-8 are repaired
}

// Each getter succeeds only for a present member of its own type, and on failure it leaves the out
// value as it was, as the "unchanged" text shows. GetInt refuses 8589934592, which is 2^33, and
// also refuses 1.5, while GetInt64 takes the large value.
TEST(JsonReply, TypedGettersFailOnMissingMembersAndOtherTypes) {
  CJsonReply reply;
  ASSERT_TRUE(reply.ParseBody(R"({"success":true,"message":"ok","count":3,"big":8589934592,"ratio":1.5,
      "result":{"list":[{"idc":"bj","idcURL":"http://a/"},"text",7]},"nothing":null,"课程":"名"})"));

  bool flag = false;
  EXPECT_TRUE(reply.GetBool("success", flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(reply.GetBool("message", flag));
  EXPECT_FALSE(reply.GetBool("count", flag));
  EXPECT_FALSE(reply.GetBool("missing", flag));

  std::string text = "unchanged";
  EXPECT_TRUE(reply.GetString("message", text));
  EXPECT_EQ(text, "ok");
  text = "unchanged";
  EXPECT_FALSE(reply.GetString("count", text));
  EXPECT_FALSE(reply.GetString("nothing", text));
  EXPECT_FALSE(reply.GetString("success", text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_TRUE(reply.GetString("课程", text));
  EXPECT_EQ(text, "名");

  int number = -1;
  EXPECT_TRUE(reply.GetInt("count", number));
  EXPECT_EQ(number, 3);
  EXPECT_FALSE(reply.GetInt("big", number));  // beyond 32 bits
  EXPECT_FALSE(reply.GetInt("ratio", number));
  EXPECT_FALSE(reply.GetInt("success", number));
  EXPECT_FALSE(reply.GetInt("message", number));
  int64_t wide = 0;
  EXPECT_TRUE(reply.GetInt64("big", wide));
  EXPECT_EQ(wide, 8589934592);

  CJsonReply result, list, element;
  EXPECT_FALSE(reply.GetObject("message", result));
  EXPECT_FALSE(reply.GetArray("result", list));
  ASSERT_TRUE(reply.GetObject("result", result));
  size_t size = 0;
  EXPECT_TRUE(result.GetArraySize("list", size));
  EXPECT_EQ(size, 3u);
  EXPECT_FALSE(reply.GetArraySize("result", size));
  ASSERT_TRUE(result.GetArray("list", list));
  EXPECT_EQ(list.Size(), 3u);
  EXPECT_EQ(result.Size(), 0u);  // an object is no array

  ASSERT_TRUE(list.GetElement(0, element));
  EXPECT_TRUE(element.IsObject());
  EXPECT_TRUE(element.GetString("idcURL", text));
  EXPECT_EQ(text, "http://a/");
  EXPECT_TRUE(list.GetElementString(1, text));
  EXPECT_EQ(text, "text");
  EXPECT_FALSE(list.GetElementString(2, text));
  // Elements of any type can be taken as nodes.
  ASSERT_TRUE(list.GetElement(2, element));
  EXPECT_FALSE(element.IsObject());
  EXPECT_FALSE(element.GetString("idc", text));  // member look-up on a number fails quietly
  // Index 3 is one past the end of the three-element list.
  EXPECT_FALSE(list.GetElement(3, element));
  EXPECT_TRUE(result.GetArrayElement("list", 0, element));
  EXPECT_FALSE(result.GetArrayElement("list", 99, element));
  EXPECT_FALSE(list.GetString("idc", text));  // an array has no members
}

// The array node taken out of a reply that is then destroyed must still answer.
TEST(JsonReply, NodesOutliveTheReplyTheyCameFrom) {
  CJsonReply list;
  {
    CJsonReply reply;
    ASSERT_TRUE(reply.Parse(R"({"swfPath":["a.swf","b.swf"]})"));
    ASSERT_TRUE(reply.GetArray("swfPath", list));
  }
  std::string first;
  ASSERT_TRUE(list.GetElementString(0, first));
  EXPECT_EQ(first, "a.swf");
}

TEST(JsonReply, AnEmptyReplyAnswersNothing) {
  CJsonReply reply;
  std::string text;
  bool flag;
  EXPECT_FALSE(reply.IsObject());
  EXPECT_FALSE(reply.Has("a"));
  EXPECT_FALSE(reply.GetString("a", text));
  EXPECT_FALSE(reply.GetBool("a", flag));
  EXPECT_EQ(reply.Size(), 0u);
  // A failed parse leaves the object empty again.
  ASSERT_TRUE(reply.Parse("{\"a\":\"b\"}"));
  EXPECT_FALSE(reply.Parse("{broken}"));
  // The member from the earlier successful parse is gone.
  EXPECT_FALSE(reply.GetString("a", text));
}

}  // namespace
}  // namespace orin
