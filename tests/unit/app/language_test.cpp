#include "app/language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folders.h"

namespace orin {
namespace {

namespace fs = std::filesystem;

// A program folder whose "Language" folder is a private one (not the build's shared files).
class LanguageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path language = fs::path(folders_.program()) / "Language";
    fs::remove(language);  // the link to the build's folder, not its target
    fs::create_directory(language);
  }
  void Write(const std::string& name, const std::string& bytes) {
    test::WriteFile(folders_.program() + "Language/" + name, bytes);
  }
  test::TempFolders folders_;
};

TEST(LanguageFileName, FollowsTheNumberTable) {
  struct Case {
    int number;
    const char* name;
  } cases[] = {{0, "SimpleChinese"}, {1, "English"},       {2, "Japanese"},      {3, "Korean"},        {4, "German"},
               {5, "French"},        {6, "SimpleChinese"}, {7, "SimpleChinese"}, {-1, "SimpleChinese"}};
  for (const Case& c : cases) EXPECT_EQ(CLanguage::FileName(c.number), c.name) << c.number;
}

TEST_F(LanguageFiles, PathIsInTheProgramFolder) {
  EXPECT_EQ(CLanguage::FilePath(1), folders_.program() + "Language/English");
}

TEST_F(LanguageFiles, LineRules) {
  Write("English",
        "# a line without an equals sign is ignored\n"
        "124 = Orin Player  \n"
        "abc=number zero\n"
        "5=first\n"
        "5=second\n"
        "6=a=b\n"
        "7\t=\ttabs\t\r\n"
        "8=two\\nlines\n"
        "9=\n"
        "  -3 =negative\n");
  CLanguage language(CLanguage::kEnglish);
  language.Load();
  EXPECT_EQ(language.Text(124), "Orin Player");
  EXPECT_EQ(language.Text(0), "number zero");
  EXPECT_EQ(language.Text(5), "second");       // a later line replaces
  EXPECT_EQ(language.Text(6), "a=b");          // split at the first "="
  EXPECT_EQ(language.Text(7), "tabs");         // CR LF and tabs trimmed
  EXPECT_EQ(language.Text(8), "two\\nlines");  // the pair stays for the callers to replace
  EXPECT_EQ(language.Text(9), "");
  EXPECT_EQ(language.Text(-3), "negative");
  EXPECT_EQ(language.Text(1), "");  // no entry
  EXPECT_EQ(language.Size(), 8u);
}

TEST_F(LanguageFiles, ByteOrderMarkIsSkippedAndInvalidBytesRepaired) {
  Write("SimpleChinese",
        "\xEF\xBB\xBF"
        "124=Orin播放器\n125=bad\xFF byte\n");
  CLanguage language;
  language.Load();
  EXPECT_EQ(language.Text(124), "Orin播放器");
  EXPECT_EQ(language.Text(125), "bad\xEF\xBF\xBD byte");
}

// A line is read in pieces of at most 255 characters, and each piece is a line of its own.
TEST_F(LanguageFiles, LongLinesAreReadInPiecesOf255Characters) {
  const std::string ascii_tail = std::string(253, 'a');
  std::string chinese_tail;
  for (int i = 0; i < 253; ++i) chinese_tail += "中";         // 3 bytes, one character
  const std::string exact = "3=" + std::string(253, 'b');     // exactly 255 characters
  Write("English", "1=" + ascii_tail + "7=tail\n" +           // second piece "7=tail"
                       "2=" + chinese_tail + "8=end\n" +      // counted in characters, not bytes
                       exact + "\n" +                         // the line end is a piece of its own
                       "4=" + std::string(300, 'c') + "\n");  // second piece has no "="
  CLanguage language(CLanguage::kEnglish);
  language.Load();
  EXPECT_EQ(language.Text(1), ascii_tail);
  EXPECT_EQ(language.Text(7), "tail");
  EXPECT_EQ(language.Text(2), chinese_tail);
  EXPECT_EQ(language.Text(8), "end");
  EXPECT_EQ(language.Text(3), std::string(253, 'b'));
  EXPECT_EQ(language.Text(4), std::string(253, 'c'));
  EXPECT_EQ(language.Size(), 6u);
}

TEST_F(LanguageFiles, MissingFileKeepsTheTextsAndAnEmptyFileClearsThem) {
  Write("English", "124=Orin Player\n");
  CLanguage language(CLanguage::kEnglish);
  language.Load();
  language.SetLanguage(CLanguage::kKorean);  // no such file
  EXPECT_EQ(language.Number(), CLanguage::kKorean);
  EXPECT_EQ(language.Text(124), "Orin Player");

  Write("Korean", "");
  language.Load();
  EXPECT_EQ(language.Text(124), "");
}

TEST_F(LanguageFiles, NumbersOutsideTheTableReadSimpleChinese) {
  Write("SimpleChinese", "124=Orin播放器\n");
  CLanguage language(CLanguage::kEnglish);
  language.SetLanguage(7);
  EXPECT_EQ(language.Text(124), "Orin播放器");
  language = CLanguage(CLanguage::kEnglish);
  language.SetLanguage(-2);
  EXPECT_EQ(language.Text(124), "Orin播放器");
}

// The files shipped in the build's "Language" folder.
TEST(ShippedLanguageFiles, SimpleChineseHoldsTheBuiltInTexts) {
  test::TempFolders folders;
  CLanguage language;
  language.Load();
  EXPECT_EQ(language.Text(107), "Orin播放器");
  EXPECT_EQ(language.Text(110), "请安装Flash Player ActiveX ！");
  EXPECT_EQ(language.Text(111), "未安装Flash");
  EXPECT_EQ(language.Text(113), "更新程序丢失，请重新安装！");
  EXPECT_EQ(language.Text(116), "您指定的保存路径无效！");
  EXPECT_EQ(language.Text(117), "无效路径");
  EXPECT_EQ(language.Text(119), "下载课件错误");
  EXPECT_EQ(language.Text(124), "Orin播放器");
  EXPECT_EQ(language.Text(125), "课件下载失败！\\n%s");
  EXPECT_EQ(language.Text(126), "下载失败");
  EXPECT_FALSE(language.Text(31).empty());
  EXPECT_FALSE(language.Text(49).empty());
  EXPECT_EQ(language.Text(109).rfind("暂不支持双视频和Flash课件\\n如需观看，请访问", 0), 0u);
}

TEST(ShippedLanguageFiles, EveryLanguageTranslatesEveryNumber) {
  test::TempFolders folders;
  CLanguage chinese;
  chinese.Load();
  ASSERT_GT(chinese.Size(), 0u);
  for (int number = CLanguage::kEnglish; number <= CLanguage::kFrench; ++number) {
    CLanguage other(number);
    other.Load();
    EXPECT_EQ(other.Size(), chinese.Size()) << CLanguage::FileName(number);
    for (int text : {31, 49, 104, 105, 107, 109, 110, 111, 112, 113, 116, 117, 119, 124, 125, 126, 132}) {
      EXPECT_FALSE(other.Text(text).empty()) << CLanguage::FileName(number) << " " << text;
      EXPECT_NE(other.Text(text), chinese.Text(text)) << CLanguage::FileName(number) << " " << text;
    }
    // Texts formatted with a reason keep their one "%s".
    for (int text : {125, 132}) EXPECT_NE(other.Text(text).find("%s"), std::string::npos);
  }
}

}  // namespace
}  // namespace orin
