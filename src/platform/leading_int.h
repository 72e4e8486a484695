#pragma once
// The integer at the start of a text, read by one of the two rules the program's texts follow.
#include <cstdint>
#include <string_view>

namespace orin {

enum class IntRule {
  // C's atoi (and _wtoi): leading white space, an optional "+" or "-", then decimal digits up to
  // the first other character. Values beyond int saturate (where atoi itself is undefined).
  // Database cells, configuration and language files, HTTP status lines, page addresses.
  kAtoi,
  // The shell's StrToInt: an optional "-" and then decimal digits. Text that starts with
  // anything else (a blank, "+", a letter) gives 0; values beyond int wrap as 32-bit values do.
  // Command lines and the player's status texts, course details.
  kStrToInt,
};

// 0 when the text holds no digits where the rule wants them.
int LeadingInt(std::string_view text, IntRule rule);
// The atoi rule for 64-bit values (file lengths and byte offsets), saturating at the int64_t range.
int64_t LeadingInt64(std::string_view text);

}  // namespace orin
