#include "platform/leading_int.h"

#include <climits>
#include <cstdint>

namespace orin {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The C locale's isspace.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int ReadAtoi(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A wider accumulator holds INT_MAX + 1 (the magnitude of INT_MIN); anything beyond saturates.
  long long magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > static_cast<long long>(INT_MAX) + 1) break;
  }
  long long value = negative ? -magnitude : magnitude;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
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
  return rule == IntRule::kAtoi ? ReadAtoi(text) : ReadStrToInt(text);
}

}  // namespace orin
