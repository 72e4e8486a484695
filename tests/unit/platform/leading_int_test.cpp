// The two rules for reading the integer at the start of a text.
#include "platform/leading_int.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace orin {
namespace {

struct Case {
  const char* text;
  IntRule rule;
  int expected;
};

constexpr IntRule kAtoi = IntRule::kAtoi;
constexpr IntRule kStrToInt = IntRule::kStrToInt;

TEST(LeadingInt, ReadsByEachRule) {
  const Case cases[] = {
      // atoi / _wtoi: blanks, a sign, digits; saturates beyond int.
      {"", kAtoi, 0},
      {"80", kAtoi, 80},
      {"  \t 6789", kAtoi, 6789},
      {"\n\v\f\r5", kAtoi, 5},
      {"-1", kAtoi, -1},
      {"+42", kAtoi, 42},
      {"+8", kAtoi, 8},
      {"12abc", kAtoi, 12},
      {"42abc", kAtoi, 42},
      {"  -7&", kAtoi, -7},
      {"abc", kAtoi, 0},
      {"x1", kAtoi, 0},
      {"- 5", kAtoi, 0},
      {"+-5", kAtoi, 0},
      {"0x10", kAtoi, 0},
      {"007", kAtoi, 7},
      {"3.9", kAtoi, 3},
      {"2147483647", kAtoi, INT_MAX},
      {"2147483648", kAtoi, INT_MAX},
      {"-2147483648", kAtoi, INT_MIN},
      {"-2147483649", kAtoi, INT_MIN},
      {"99999999999999999999", kAtoi, INT_MAX},
      {"-99999999999999999999", kAtoi, INT_MIN},
      {"99999999999999999999999999", kAtoi, INT_MAX},
      {"-99999999999999999999999999", kAtoi, INT_MIN},
      // StrToInt: an optional "-" and digits only; wraps like a 32-bit value.
      {"12", kStrToInt, 12},
      {"-12", kStrToInt, -12},
      {"12abc", kStrToInt, 12},
      {"7&id=3", kStrToInt, 7},
      {"", kStrToInt, 0},
      {"abc", kStrToInt, 0},
      {" 5", kStrToInt, 0},
      {"+5", kStrToInt, 0},
      {"-", kStrToInt, 0},
      {"-x5", kStrToInt, 0},
      {"2147483647", kStrToInt, 2147483647},
      {"4294967295", kStrToInt, -1},
      {"2147483648", kStrToInt, INT_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LeadingInt(c.text, c.rule), c.expected)
        << '"' << c.text << "\" by " << (c.rule == kAtoi ? "atoi" : "StrToInt");
  }
}

// File lengths of 2 GiB and more read whole; beyond the 64-bit range the value saturates.
TEST(LeadingInt, ReadsSixtyFourBitLengthsByTheAtoiRule) {
  const struct {
    const char* text;
    int64_t expected;
  } cases[] = {
      {"2147483648", 2147483648LL},
      {" +5368709120 bytes", 5368709120LL},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},
      {"-99999999999999999999", INT64_MIN},
      {"", 0},
      {"x12", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingInt64(c.text), c.expected) << '"' << c.text << '"';
}

TEST(LeadingInt, StopsAtTheEndOfTheViewNotAtTheEndOfTheBuffer) {
  const std::string text = "12345";
  EXPECT_EQ(LeadingInt(std::string_view(text).substr(0, 2), kAtoi), 12);
  EXPECT_EQ(LeadingInt(std::string_view(text).substr(0, 3), kStrToInt), 123);
  // A NUL inside the text ends the digits as any other character does.
  EXPECT_EQ(LeadingInt(std::string_view("4\0"
                                        "2",
                                        3),
                       kAtoi),
            4);
}

}  // namespace
}  // namespace orin
