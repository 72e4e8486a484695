#pragma once
// printf-style formatting into a std::string, checked by the compiler against its arguments.
#include <cstdarg>
#include <string>

namespace orin {

// Any thread.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

}  // namespace orin
