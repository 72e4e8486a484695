/*
 * Tests ReadIniString and WriteIniString against files in a temporary folder. The read table fixes
 * the lookup rules: names match without case, blanks are trimmed, the first match wins, line
 * comments are skipped, matching quotes are stripped, and values are cut at 254 UTF-16 units
 * without ever splitting a character. The write tests check that one value changes while every
 * other byte stays, and where a missing key or section is placed. They also check which names and
 * values are refused, that the file is replaced by rename and written through a link to its
 * target, and that threads writing at once lose no key.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folders.h"

namespace orin {
namespace {

namespace fs = std::filesystem;

// One row of the read table. expected is a std::string because several rows build it at run time,
// and fallback defaults to empty.
struct ReadCase {
  const char* name;
  const char* file;  // nullptr: no file at all
  const char* section;
  const char* key;
  std::string expected;
  const char* fallback = "";
};

// Joins piece times times; a count of zero gives an empty string.
std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(IniFile, ReadFollowsTheProfileRules) {
  const std::string long_ascii = Repeat("a", 300);
  const std::string file_long_ascii = "[s]\nk=" + long_ascii + "\n";
  // "中" is one character in three bytes; "😀" is two UTF-16 units in four bytes.
  const std::string file_long_cjk = "[s]\nk=" + Repeat("中", 260) + "\n";
  // 253 ASCII units plus the two units of the emoji would make 255, one past the limit, so the
  // whole emoji is cut along with the b after it.
  const std::string file_emoji_edge = "[s]\nk=" + Repeat("a", 253) + "😀b\n";
  // 252 plus 2 is exactly 254, so the emoji stays and only the b is cut.
  const std::string file_emoji_fits = "[s]\nk=" + Repeat("a", 252) + "😀b\n";

  const ReadCase cases[] = {
      {"missing file", nullptr, "gateway", "host", ""},
      {"missing file keeps the fallback", nullptr, "gateway", "host", "dflt", "dflt"},
      {"missing section", "[other]\nhost=x\n", "gateway", "host", ""},
      {"missing key", "[gateway]\nport=80\n", "gateway", "host", "fb", "fb"},
      {"plain value", "[gateway]\nhost=example.test\n", "gateway", "host", "example.test"},
      {"section and key without case", "[GateWay]\nHOST=h1\n", "gateway", "Host", "h1"},
      {"blanks around names and value", "  [ gateway ]  \n\t host \t=  h 2 \t\n", "gateway", "host", "h 2"},
      {"empty value is empty, not the fallback", "[gateway]\nhost=\n", "gateway", "host", "", "fb"},
      {"blank value is empty", "[gateway]\nhost=   \n", "gateway", "host", "", "fb"},
      {"first of two sections wins", "[g]\nk=1\n[g]\nk=2\n", "g", "k", "1"},
      {"key only searched in the first section", "[g]\na=1\n[g]\nk=2\n", "g", "k", "fb", "fb"},
      {"first of two keys wins", "[g]\nk=1\nK=2\n", "g", "k", "1"},
      {"commented key is ignored", "[g]\n;k=1\n  ; k=3\nk=2\n", "g", "k", "2"},
      {"inline semicolon belongs to the value", "[g]\nk=a ; b\n", "g", "k", "a ; b"},
      {"key of another section is not taken", "[a]\nk=1\n[b]\nx=2\n", "b", "k", ""},
      {"keys before any section are ignored", "k=0\n[g]\nj=1\n", "g", "k", ""},
      {"line without equals is no key", "[g]\nk\nk=v\n", "g", "k", "v"},
      {"value keeps later equals signs", "[g]\nurl=http://h/p?a=1&b=2\n", "g", "url", "http://h/p?a=1&b=2"},
      {"matching quotes are dropped", "[g]\nk=\" spaced \"\n", "g", "k", " spaced "},
      {"unmatched quote stays", "[g]\nk=\"open\n", "g", "k", "\"open"},
      {"CR LF line ends", "[g]\r\nk=v\r\nj=w\r\n", "g", "j", "w"},
      {"no line end at the end", "[g]\nk=last", "g", "k", "last"},
      {"UTF-8 byte-order mark before the first section", "\xEF\xBB\xBF[g]\nk=v\n", "g", "k", "v"},
      {"UTF-8 value", "[g]\nk=北京 school\n", "g", "k", "北京 school"},
      {"bracket without its end is no section", "[g\nk=1\n[g]\nk=2\n", "g", "k", "2"},
      {"254 ASCII characters kept", file_long_ascii.c_str(), "s", "k", long_ascii.substr(0, 254)},
      {"254 CJK characters kept", file_long_cjk.c_str(), "s", "k", Repeat("中", 254)},
      {"a character is never split at the cut", file_emoji_edge.c_str(), "s", "k", Repeat("a", 253)},
      {"a surrogate pair counts twice", file_emoji_fits.c_str(), "s", "k", Repeat("a", 252) + "😀"},
  };

  test::TempFolders folders;
  for (const ReadCase& c : cases) {
    std::string path = folders.root() + "case.ini";
    // The previous row's file is removed first, so a row without text really finds no file.
    fs::remove(path);
    if (c.file) test::WriteFile(path, c.file);
    EXPECT_EQ(ReadIniString(path, c.section, c.key, c.fallback), c.expected) << c.name;
  }
}

class IniWrite : public ::testing::Test {
 protected:
  // Writes before as the whole file, makes one write that must succeed, and returns the resulting
  // file for comparison.
  std::string Write(const std::string& before, const char* section, const char* key, const char* value) {
    test::WriteFile(path_, before);
    EXPECT_TRUE(WriteIniString(path_, section, key, value));
    return test::ReadFile(path_);
  }

  test::TempFolders folders_;
  // path_ can use folders_ because members are initialised in declaration order.
  std::string path_ = folders_.root() + "OrinPlayer.ini";
};

TEST_F(IniWrite, ReplacesOneValueAndKeepsEveryOtherByte) {
  const std::string before =
      "; settings\r\n"
      "[gateway]\r\n"
      "host = a.test   \r\n"
      "\r\n"
      "[verServer]\r\n"
      "  IP =  old.host \r\n"
      "port=6789\r\n"
      "; trailing comment\r\n";
  // Section and key match without case. The line keeps its indentation, the key's spelling and the
  // blanks after the equals sign, drops its trailing blanks and keeps its CRLF ending.
  const std::string after = Write(before, "verserver", "ip", "new.host");
  EXPECT_EQ(after,
            "; settings\r\n"
            "[gateway]\r\n"
            "host = a.test   \r\n"
            "\r\n"
            "[verServer]\r\n"
            "  IP =  new.host\r\n"
            "port=6789\r\n"
            "; trailing comment\r\n");
  EXPECT_EQ(ReadIniString(path_, "verServer", "ip"), "new.host");
}

TEST_F(IniWrite, ReplacesAnEmptyAndAQuotedValue) {
  EXPECT_EQ(Write("[s]\nk=\nj=1\n", "s", "k", "v"), "[s]\nk=v\nj=1\n");
  // A quoted old value is replaced whole, quotes included, and the new value is written without
  // quotes.
  EXPECT_EQ(Write("[s]\nk = \"q\"\n", "s", "k", "v"), "[s]\nk = v\n");
  // Only the first k of the first [s] changes; the duplicate K and the second section's k stay as
  // they were.
  EXPECT_EQ(Write("[s]\nk=1\nK=2\n[S]\nk=3\n", "s", "k", "9"), "[s]\nk=9\nK=2\n[S]\nk=3\n");
}

TEST_F(IniWrite, AddsAMissingKeyAtTheEndOfItsSection) {
  // The new line goes right after the section's last key, before the blank line and comment that
  // lead into [b], and uses the file's CRLF ending.
  EXPECT_EQ(Write("[a]\r\nx=1\r\n\r\n; about b\r\n[b]\r\ny=2\r\n", "A", "port", "80"),
            "[a]\r\nx=1\r\nport=80\r\n\r\n; about b\r\n[b]\r\ny=2\r\n");
  EXPECT_EQ(Write("[a]\n[b]\n", "a", "k", "v"), "[a]\nk=v\n[b]\n");
  // A last line without an ending gets one before the new key is added.
  EXPECT_EQ(Write("[b]\ny=2", "b", "k", "v"), "[b]\ny=2\nk=v\n");
}

TEST_F(IniWrite, AddsAMissingSectionAtTheEnd) {
  // An appended section uses the line ending the file already has, and an empty file gets plain
  // newlines.
  EXPECT_EQ(Write("[a]\r\nx=1\r\n", "verServer", "port", "6789"), "[a]\r\nx=1\r\n[verServer]\r\nport=6789\r\n");
  EXPECT_EQ(Write("[a]\nx=1", "b", "k", "v"), "[a]\nx=1\n[b]\nk=v\n");
  EXPECT_EQ(Write("", "b", "k", "v"), "[b]\nk=v\n");
}

TEST_F(IniWrite, CreatesAMissingFile) {
  ASSERT_TRUE(WriteIniString(path_, "verServer", "ip", "h"));
  // A new file gets plain newlines and no byte-order mark.
  EXPECT_EQ(test::ReadFile(path_), "[verServer]\nip=h\n");
}

TEST_F(IniWrite, WritesUtf8AndReadsItBack) {
  Write("\xEF\xBB\xBF[语言]\nk=1\n", "语言", "名字", "北京 课程");
  // The leading byte-order mark is kept, and the non-ASCII section, key and value are stored as
  // UTF-8.
  EXPECT_EQ(test::ReadFile(path_), "\xEF\xBB\xBF[语言]\nk=1\n名字=北京 课程\n");
  EXPECT_EQ(ReadIniString(path_, "语言", "名字"), "北京 课程");
}

TEST_F(IniWrite, RefusesTextThatWouldBreakTheFile) {
  const std::string before = "[s]\nk=v\n";
  test::WriteFile(path_, before);
  // Each of these calls would put a line break, an equals sign, a closing bracket, an empty or
  // blank name, or a comment marker into the file. All of them fail, and the file stays byte for
  // byte as it was.
  EXPECT_FALSE(WriteIniString(path_, "s", "k", "two\nlines"));
  EXPECT_FALSE(WriteIniString(path_, "s", "k=j", "v"));
  EXPECT_FALSE(WriteIniString(path_, "s]", "k", "v"));
  EXPECT_FALSE(WriteIniString(path_, "", "k", "v"));
  EXPECT_FALSE(WriteIniString(path_, "s", " ", "v"));
  EXPECT_FALSE(WriteIniString(path_, "s", ";k", "v"));
  EXPECT_EQ(test::ReadFile(path_), before);
}

TEST_F(IniWrite, ReplacesThroughRenameKeepingModeAndLeavingNoTemporaryFile) {
  test::WriteFile(path_, "[s]\nk=v\n");
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  struct stat before {};
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  ASSERT_TRUE(WriteIniString(path_, "s", "k", "w"));
  struct stat after {};
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "the file is replaced, not rewritten in place";
  // The replacement keeps the 0600 permission bits of the file it replaces.
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  // Apart from the program and data folders of TempFolders, only the ini file may remain, so a
  // leftover temporary file would make the count 2.
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(folders_.root())) {
    if (entry.path().filename() != "program" && entry.path().filename() != "data") ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST_F(IniWrite, WritesThroughASymbolicLinkToItsTarget) {
  std::string target = folders_.root() + "real.ini";
  test::WriteFile(target, "[s]\nk=v\n");
  fs::create_symlink(target, path_);
  ASSERT_TRUE(WriteIniString(path_, "s", "k", "w"));
  // The link itself survives, and the new text lands in the file it points to.
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(test::ReadFile(target), "[s]\nk=w\n");
}

TEST_F(IniWrite, FailsInAMissingFolderWithoutCreatingIt) {
  std::string path = folders_.root() + "no/such/OrinPlayer.ini";
  EXPECT_FALSE(WriteIniString(path, "s", "k", "v"));
  // The write fails instead of creating the missing chain of folders.
  EXPECT_FALSE(fs::exists(folders_.root() + "no"));
}

TEST_F(IniWrite, ConcurrentWritersLoseNoKey) {
  test::WriteFile(path_, "[s]\n");
  std::vector<std::thread> writers;
  // Four threads each add ten different keys, and all 40 must be readable afterwards. So a
  // read-modify-write in one thread may not overwrite keys that another thread has just added.
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 10; ++i) {
        WriteIniString(path_, "s", "k" + std::to_string(t) + "_" + std::to_string(i), std::to_string(i));
      }
    });
  }
  for (auto& w : writers) w.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(ReadIniString(path_, "s", "k" + std::to_string(t) + "_" + std::to_string(i)), std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace orin
