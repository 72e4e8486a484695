/*
 * Formats printf-style text into a std::string. It tries a 512-byte stack buffer first and formats
 * a second time, into an exactly sized string, only when the text is longer.
 */
#include "common/format_text.h"

#include <cstdio>

namespace orin {

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

std::string FormatTextV(const char* format, va_list args) {
  char small[512];  // most texts fit: one formatting pass
  va_list measure;
  // The measuring pass consumes its list, so it gets a copy and args stays unread for the second
  // pass.
  va_copy(measure, args);
  int length = std::vsnprintf(small, sizeof small, format, measure);
  va_end(measure);
  // A formatting error (negative) and an empty result both give an empty string.
  if (length <= 0) return {};
  if (static_cast<size_t>(length) < sizeof small) return std::string(small, static_cast<size_t>(length));
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace orin
