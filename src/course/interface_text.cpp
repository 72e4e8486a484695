/*
 * Prepares language-table texts for message boxes: two-character line-break escapes are expanded,
 * and one value is put into a pattern without printf.
 */
#include "course/interface_text.h"

#include "app/app_context.h"

namespace orin {

std::string BoxText(int number, std::string_view builtIn) {
  const std::string text = GetContext().TextOr(number, builtIn);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash followed by n becomes one line break, so "a", backslash, "n", "b" gives "a", a
    // break, "b"; a backslash at the very end is kept as it is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FillText(std::string_view pattern, std::string_view value) {
  size_t at = pattern.find("%s");
  if (at == std::string_view::npos) return std::string(pattern);
  std::string out(pattern.substr(0, at));
  out.append(value);
  out.append(pattern.substr(at + 2));
  return out;
}

}  // namespace orin
