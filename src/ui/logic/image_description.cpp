/*
 * Parses a skin image description into a file name and optional source and dest rectangles.
 * ParseImageDescription walks name='value' pairs and hands the source and dest values to
 * ParseRect. Every token is trimmed on both sides, so spaces, tabs and line breaks may stand
 * between any parts.
 */
#include "ui/logic/image_description.h"

#include <charconv>

namespace orin {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<ImageRect> ParseRect(std::string_view text) {
  int values[4];
  for (int i = 0; i < 4; ++i) {
    text = Trim(text);
    // from_chars skips no leading space and rejects a '+' (a '-' is read), which is why the text
    // is trimmed first.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), values[i]);
    if (error != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    text = Trim(text);
    if (i < 3) {
      if (text.empty() || text.front() != ',') return std::nullopt;
      text.remove_prefix(1);
    }
  }
  // Anything after the fourth number is refused, e.g. "1,2,3,4,5".
  if (!text.empty()) return std::nullopt;
  ImageRect rect{values[0], values[1], values[2], values[3]};
  // Equal edges pass, so a rectangle of zero width or height is accepted.
  if (rect.right < rect.left || rect.bottom < rect.top) return std::nullopt;
  return rect;
}

}  // namespace

std::optional<ImageDescription> ParseImageDescription(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  ImageDescription description;
  // With no '=' anywhere the whole trimmed text is the file name: "a.png" gives that file and no
  // rectangles.
  if (text.find('=') == std::string_view::npos) {
    description.file = std::string(text);
    return description;
  }
  while (!text.empty()) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = Trim(text.substr(0, equals));
    text.remove_prefix(equals + 1);
    text = Trim(text);
    if (text.empty() || (text.front() != '\'' && text.front() != '"')) return std::nullopt;
    const char quote = text.front();
    // The value runs to the next quote of the same kind; there is no escape, so a value cannot
    // contain its own quote character.
    const size_t close = text.find(quote, 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view value = text.substr(1, close - 1);
    text.remove_prefix(close + 1);
    text = Trim(text);
    // A repeated attribute overwrites the earlier one; unknown names must still be well quoted but
    // are ignored.
    if (name == "file") {
      description.file = std::string(value);
    } else if (name == "source" || name == "dest") {
      std::optional<ImageRect> rect = ParseRect(value);
      if (!rect) return std::nullopt;
      (name == "source" ? description.source : description.dest) = rect;
    }
  }
  // A text of only source and dest attributes has no file and is refused.
  if (description.file.empty()) return std::nullopt;
  return description;
}

}  // namespace orin
