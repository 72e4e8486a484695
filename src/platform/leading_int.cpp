#include "platform/leading_int.h"

#include <climits>
#include <cstdint>

namespace orin {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The C locale's isspace.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atoi's reading saturated at [low, high]; an unsigned accumulator holds the magnitude of `low`.
int64_t ReadAtoi(std::string_view text, int64_t low, int64_t high) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const uint64_t limit = negative ? 0u - static_cast<uint64_t>(low) : static_cast<uint64_t>(high);
  uint64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (magnitude > (limit - digit) / 10) return negative ? low : high;
    magnitude = magnitude * 10 + digit;
  }
  return negative ? static_cast<int64_t>(0u - magnitude) : static_cast<int64_t>(magnitude);
}

int ReadStrToInt(std::string_view text) {
  size_t i = 0;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  // Unsigned arithmetic wraps instead of overflowing; the result keeps the low 32 bits.
  uint32_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

}  // namespace

int LeadingInt(std::string_view text, IntRule rule) {
  return rule == IntRule::kAtoi ? static_cast<int>(ReadAtoi(text, INT_MIN, INT_MAX)) : ReadStrToInt(text);
}

int64_t LeadingInt64(std::string_view text) { return ReadAtoi(text, INT64_MIN, INT64_MAX); }

}  // namespace orin
