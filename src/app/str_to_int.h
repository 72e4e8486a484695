#pragma once
#include <string_view>

namespace orin {

// The integer at the start of `text` as the shell's StrToInt reads it: an optional "-" and then
// decimal digits, read up to the first other character. Text that starts with anything else
// (a blank, "+", a letter) gives 0; digits beyond the range of int wrap as 32-bit values do.
int StrToInt(std::string_view text);

}  // namespace orin
