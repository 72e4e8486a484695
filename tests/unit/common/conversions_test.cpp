#include "common/conversions.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace orin {
namespace {

using namespace std::string_literals;  // "...\0..."s keeps embedded NUL bytes

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Expected bytes of the GBK conversions come from glibc's command-line converter:
//   printf '%s' TEXT | iconv -f UTF-8 -t GBK | xxd -p        (and -f GBK -t UTF-8 for the reverse)
// Where that tool stops with "illegal input sequence" the expected text follows our rule instead:
// "?" for each character GBK cannot hold, U+FFFD (EF BF BD) for each GBK byte it refuses.
TEST(CodePage936, ConvertsToGbk) {
  const std::vector<TextCase> cases = {
      {"ascii", "GET /index.do HTTP/1.1", "GET /index.do HTTP/1.1"},
      {"chinese", "中文课程", "\xD6\xD0\xCE\xC4\xBF\xCE\xB3\xCC"},
      {"mixed", "北京 Beijing", "\xB1\xB1\xBE\xA9 Beijing"},
      {"euro", "€", "\x80"},
      {"pinyin_letter", "é", "\xA8\xA6"},
      {"punctuation", "·—", "\xA1\xA4\xA1\xAA"},
      {"hangul_emoji_not_in_gbk", "a한b😀c中", "a?b?c\xD6\xD0"},
      {"invalid_utf8_byte",
       "a\xFF"
       "b",
       "a?b"},
      {"cut_off_character_at_end", "a\xE4\xB8", "a?"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToCodePage936(c.input), c.expected) << c.name;
}

TEST(CodePage936, ConvertsFromGbk) {
  const std::vector<TextCase> cases = {
      {"chinese", "\xD6\xD0\xCE\xC4", "中文"},
      {"mixed", "\xB1\xB1\xBE\xA9 Beijing", "北京 Beijing"},
      {"euro", "\x80", "€"},
      {"compatibility_ideograph",
       "A\xFE"
       "B",
       "A\xEF\xA8\x8E"},
      {"invalid_byte", "\xFF", "\xEF\xBF\xBD"},
      {"lead_byte_at_end", "ab\x81", "ab\xEF\xBF\xBD"},
      {"bad_trail_keeps_ascii", "a\x81 b", "a\xEF\xBF\xBD b"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FromCodePage936(c.input), c.expected) << c.name;
}

TEST(CodePage936, RoundTripsLongTextAcrossThreads) {
  // Longer than one conversion buffer, and each thread has its own converter state.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "课程" + std::to_string(i) + " ";
  std::vector<std::thread> threads;
  std::vector<int> round_trips(4, 0);
  for (size_t t = 0; t < round_trips.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) round_trips[t] += FromCodePage936(ToCodePage936(text)) == text;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int count : round_trips) EXPECT_EQ(count, 50);
}

// Expected texts from Python's decoder, which replaces each maximal ill-formed subpart:
//   python3 -c "print(BYTES.decode('utf-8', 'replace').encode().hex())"
TEST(Utf8Repair, ReplacesEachIllFormedSequence) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<TextCase> cases = {
      {"plain", "plain", "plain"},
      {"chinese", "中文", "中文"},
      {"four_byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"last_before_surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"replacement_itself", fffd, fffd},
      {"nul_kept", "a\0b"s, "a\0b"s},
      {"lone_ff", "\xFF", fffd},
      {"stray_continuation",
       "a\x80"
       "b",
       "a" + fffd + "b"},
      {"overlong_two_byte", "\xC0\xAF", fffd + fffd},
      {"overlong_three_byte", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above_10ffff", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"cut_three_byte", "\xE4\xB8", fffd},
      {"cut_three_byte_then_ascii",
       "\xE4\xB8"
       "A",
       fffd + "A"},
      {"cut_four_byte", "\xF0\x9F\x98", fffd},
      {"lone_lead", "\xC2", fffd},
  };
  for (const auto& c : cases) EXPECT_EQ(RepairUtf8(c.input), c.expected) << c.name;
}

// Expected texts from Python: python3 -c "import base64; print(base64.b64encode(BYTES).decode())"
TEST(Base64, EncodesWithPadding) {
  const std::vector<TextCase> cases = {
      {"empty", "", ""},
      {"one_byte", "a", "YQ=="},
      {"two_bytes", "ab", "YWI="},
      {"three_bytes", "abc", "YWJj"},
      {"four_bytes", "abcd", "YWJjZA=="},
      {"binary", "\0\xFF\xFE\x80"s, "AP/+gA=="},
      {"utf8_name", "中文课程.flv", "5Lit5paH6K++56iLLmZsdg=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.input), c.expected) << c.name;
    EXPECT_EQ(Base64Encode(c.input.data(), c.input.size()), c.expected) << c.name;
  }
}

// Well-formed inputs: Python's base64.b64decode(TEXT).hex(). The others follow our decoding rules
// and were derived with the same tool on the equivalent text: a character outside the alphabet is
// an "A" (value 0), everything from the first "=" on is cut with the bytes it leaves, and a short
// last group is removed.
TEST(Base64, DecodesByTheFixedRules) {
  const std::vector<TextCase> cases = {
      {"three_bytes", "YWJj", "abc"},
      {"pad_at_fourth_gives_two", "YWI=", "ab"},
      {"pad_at_third_gives_one", "YQ==", "a"},
      {"padded_group_after_full", "YWJjZA==", "abcd"},
      {"utf8_name", "5Lit5paH6K++56iLLmZsdg==", "中文课程.flv"},
      {"binary", "AP/+gA==", "\0\xFF\xFE\x80"s},
      {"empty", "", ""},
      // Python: b64decode("YWAj") -- the "*" counts as "A".
      {"other_character_counts_as_zero", "YW*j", "a`#"},
      // Python: b64decode("YWAJ") -- the line feed takes a place in the group; "j" is a short group.
      {"line_feed_not_skipped", "YW\nJj", "a`\x09"},
      {"short_last_group_dropped", "YWJjZA", "abc"},
      {"single_character_dropped", "Y", ""},
      {"first_pad_ends_input", "YWI=YWJj", "ab"},
      {"pad_at_second_gives_none", "Y===", ""},
      {"pad_at_first_gives_none", "YWJj=AAA", "abc"},
      {"pad_only", "=", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.input), c.expected) << c.name;
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    bytes += static_cast<char>(i);
    std::string encoded = Base64Encode(bytes);
    EXPECT_EQ(encoded.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(Base64Decode(encoded), bytes) << "length " << bytes.size();
  }
}

// Python's quote_plus(TEXT, safe='') keeps "_.-~" while we escape every byte that is not an ASCII
// letter or digit; the expected texts are its output with those four replaced by %5F %2E %2D %7E.
TEST(UrlEncoding, KeepsOnlyLettersAndDigits) {
  const std::vector<TextCase> cases = {
      {"space_and_slash", "a b/c", "a+b%2Fc"},
      {"letters_digits", "Az09", "Az09"},
      {"chinese", "中文 课", "%E4%B8%AD%E6%96%87+%E8%AF%BE"},
      {"unreserved_marks_escaped", "_.-~", "%5F%2E%2D%7E"},
      {"query_separators", "x=1&y=2", "x%3D1%26y%3D2"},
      {"latin_letter", "é", "%C3%A9"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.input), c.expected) << c.name;
}

// Digests from coreutils: printf '%s' TEXT | md5sum, in upper case.
TEST(Md5, UpperCaseHexOfTheBytesUpToTheFirstNul) {
  const std::vector<TextCase> cases = {
      {"empty", "", "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"sentence", "The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
      {"utf8", "中文", "A7BAC2239FCDCB3A067903D8077C4A07"},
      {"stops_at_nul", "abc\0def"s, "900150983CD24FB0D6963F7D28E17F72"},
      {"leading_nul_is_empty", "\0abc"s, "D41D8CD98F00B204E9800998ECF8427E"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.input), c.expected) << c.name;
}

}  // namespace
}  // namespace orin
