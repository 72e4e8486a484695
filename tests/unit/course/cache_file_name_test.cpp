/*
 * Checks CacheFileName, which builds a file name from two numbers, a kind and a source path, and
 * IsSafeCacheName, which decides whether a name can stand as one file in the cache folder. Names
 * that would be too long are cut to kMaxCacheNameLength and marked with '~' so they stay distinct.
 */
#include "course/cache_file_name.h"

#include <gtest/gtest.h>

namespace orin {
namespace {

TEST(CacheFileName, NamesFollowTheKindAndNeverLeaveTheFolder) {
  struct Case {
    CacheNameKind kind;
    std::string source;
    std::string name;
  } cases[] = {
      {CacheNameKind::Video, "http://v.example/media/video/lesson-a.flv", "7_9_lesson-a.flv"},
      {CacheNameKind::Video, "lesson-a.flv", "7_9_lesson-a.flv"},
      {CacheNameKind::Video, "../../etc/passwd", "7_9_passwd"},
      {CacheNameKind::Video, "..", "7_9_.."},
      {CacheNameKind::Video, "a\\..\\..\\b.flv", "7_9_a_.._.._b.flv"},
      {CacheNameKind::Video, std::string("a\0b\n.flv", 8), "7_9_a_b_.flv"},
      {CacheNameKind::Video, "http://v.example/dir/", ""},
      {CacheNameKind::Video, "", ""},
      {CacheNameKind::DocumentPage, "http://h/docs/123/page.swf", "7_9_123_page.swf"},
      {CacheNameKind::DocumentPage, "/a/b/c.swf", "7_9_b_c.swf"},
      {CacheNameKind::DocumentPage, "/../../x.swf", "7_9_.._x.swf"},
      {CacheNameKind::DocumentPage, "page.swf", ""},
      {CacheNameKind::DocumentPage, "/page.swf", ""},
      {CacheNameKind::LessonXml, "../../anything", "7_9.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string name = CacheFileName(7, 9, c.kind, c.source);
    EXPECT_EQ(name, c.name);
    // An empty name means no name, so only non-empty results must pass IsSafeCacheName.
    if (!name.empty()) {
      EXPECT_TRUE(IsSafeCacheName(name));
    }
  }
}

TEST(CacheFileName, OverLongNamesAreShortenedKeepingTheirExtensionAndDifference) {
  std::string a = CacheFileName(7, 9, CacheNameKind::Video, std::string(400, 'a') + "1.flv");
  std::string b = CacheFileName(7, 9, CacheNameKind::Video, std::string(400, 'a') + "2.flv");
  // Both sources share 400 leading 'a's and differ only in "1" and "2", yet the cut names still
  // differ and keep ".flv".
  EXPECT_EQ(a.size(), kMaxCacheNameLength);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(a.size() - 4), ".flv");
  EXPECT_TRUE(IsSafeCacheName(a));
  // A cut never splits a UTF-8 character.
  std::string chinese;
  // 120 three-byte characters make 360 bytes, more than the limit allows, so the name must be cut.
  for (int i = 0; i < 120; ++i) chinese += "课";
  std::string cut = CacheFileName(7, 9, CacheNameKind::Video, chinese + ".flv");
  EXPECT_LE(cut.size(), kMaxCacheNameLength);
  size_t tag = cut.find('~');
  ASSERT_NE(tag, std::string::npos);
  EXPECT_EQ((tag - 4) % 3, 0u);  // "7_9_" then whole three-byte characters
}

TEST(CacheFileName, SafeNames) {
  EXPECT_TRUE(IsSafeCacheName("7_9_a.flv"));
  for (std::string bad :
       std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3), std::string(243, 'x')}) {
    EXPECT_FALSE(IsSafeCacheName(bad)) << bad;
  }
}

}  // namespace
}  // namespace orin
