#pragma once
// Image descriptions of the skins: "file='OrinPlayer.png' source='274,4,294,24' dest='0,0,20,20'"
// names an image file, the rectangle cut from it and where the cut lands in the control (all
// rectangles as left,top,right,bottom). A bare file name is a description of the whole file.
// Window-free, tested without a display.
#include <optional>
#include <string>
#include <string_view>

namespace orin {

struct ImageRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct ImageDescription {
  std::string file;
  std::optional<ImageRect> source;  // none: the whole file
  std::optional<ImageRect> dest;    // none: the whole control
};

// Any thread. Empty for an empty text, a description without a file, a value without its
// closing quote or a rectangle that is not four integers with right ≥ left and bottom ≥ top.
// Unknown attributes are skipped.
std::optional<ImageDescription> ParseImageDescription(std::string_view text);

}  // namespace orin
