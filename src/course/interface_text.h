#pragma once
// Interface texts of message boxes as playback and downloads show them.
#include <string>
#include <string_view>

namespace orin {

// Any thread. Interface text `number`, or `builtIn` when the language table has none, with every
// two-character "\n" turned into a line break.
std::string BoxText(int number, std::string_view builtIn);

// Any thread. `pattern` with its first "%s" replaced by `value`. Only that one place is filled:
// a language file's text is never used as a printf format, so a stray "%d" in it cannot read
// arguments that are not there.
std::string FillText(std::string_view pattern, std::string_view value);

}  // namespace orin
