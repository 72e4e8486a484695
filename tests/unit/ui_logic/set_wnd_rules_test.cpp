/*
 * Tests the settings window's text rules. These cover the download combo index, folder text with a
 * trailing separator, the centre code after the last colon, and speed test progress and result
 * texts. The text rules take a translator callback, so a translation can replace the built-in
 * wording.
 */
#include "ui/logic/set_wnd_rules.h"

#include <gtest/gtest.h>

namespace orin {
namespace {

// A translator that always returns the built-in text and ignores the text number.
std::string BuiltIn(int, std::string_view text) { return std::string(text); }

// The index is clamped to 0..4: 3 gives 2, 0 gives 0, 9 gives 4. A separator is added only when
// missing, and empty text stays empty. The centre code is the text after the last colon.
TEST(SetWndRules, ComboFolderAndCentreCode) {
  EXPECT_EQ(DownloadComboIndex(3), 2);
  EXPECT_EQ(DownloadComboIndex(1), 0);
  EXPECT_EQ(DownloadComboIndex(0), 0);
  EXPECT_EQ(DownloadComboIndex(9), 4);
  EXPECT_EQ(FolderText("/home/a/courses"), "/home/a/courses/");
  EXPECT_EQ(FolderText("/home/a/courses/"), "/home/a/courses/");
  EXPECT_EQ(FolderText("D:\\courses\\"), "D:\\courses\\");
  EXPECT_EQ(FolderText(""), "");
  EXPECT_EQ(CentreCodeOf("上海多线 Shanghai:sh"), "sh");
  EXPECT_EQ(CentreCodeOf("a:b:gz"), "gz");
  EXPECT_EQ(CentreCodeOf("no code"), "");
}

// Progress shows dots repeating every three steps: 0 gives one dot, 2 gives three, 3 gives one
// again. Each failure code from 0 to 4 has its own text.
TEST(SetWndRules, SpeedTestTexts) {
  EXPECT_EQ(SpeedTestProgressText(0, BuiltIn), "正在测速.");
  EXPECT_EQ(SpeedTestProgressText(2, BuiltIn), "正在测速...");
  EXPECT_EQ(SpeedTestProgressText(3, BuiltIn), "正在测速.");
  EXPECT_EQ(SpeedTestResultText(1, 0, "上海多线 Shanghai:sh", BuiltIn), "最快的数据中心：上海多线 Shanghai");
  const std::pair<intptr_t, const char*> failures[] = {{0, "网络不通，无法测速"},
                                                       {1, "所有数据中心都没有响应"},
                                                       {2, "测速结果无效"},
                                                       {3, "获取数据中心列表失败"},
                                                       {4, "测速已停止"}};
  for (const auto& [code, text] : failures) EXPECT_EQ(SpeedTestResultText(0, code, "", BuiltIn), text) << code;
  // A translation without its "%s" still names the centre.
  auto english = [](int number, std::string_view builtIn) {
    return number == kTextFastestCentre ? std::string("Fastest data centre: ") : std::string(builtIn);
  };
  EXPECT_EQ(SpeedTestResultText(1, 0, "Beijing:bj", english), "Fastest data centre: Beijing");
}

}  // namespace
}  // namespace orin
