/*
 * Lays out the course list's page control: the labels for a page, the control's width, each
 * button's rectangle and hit test, and the page a press leads to. PageButtonLabels produces the
 * list that PageForPress and ButtonOfPage read back, with previous and next always at the two
 * ends; PageButtonRectAt places buttons by index within the width PageControlWidth gives. A total
 * below 1 counts as one page throughout.
 */
#include "ui/logic/page_control_rules.h"

#include <algorithm>

namespace orin {
namespace {

constexpr int kCoursesPerPage = 15;
constexpr int kWideControlWidth = 430;
constexpr int kWideButtonCount = 11;

int ClampTotal(int total) { return std::max(total, 1); }

}  // namespace

std::vector<std::string> PageButtonLabels(int total, int page) {
  total = ClampTotal(total);
  page = std::clamp(page, 1, total);
  std::vector<std::string> labels{kPreviousPageLabel};
  auto number = [&labels](int n) { labels.push_back(std::to_string(n)); };
  // Past this many pages the list always holds 11 labels: previous, nine numbers or gaps, next.
  if (total <= kPagesShownWhole) {
    for (int n = 1; n <= total; ++n) number(n);
  } else if (page <= 4) {
    for (int n = 1; n <= 5; ++n) number(n);
    labels.push_back(kPageGapLabel);
    for (int n = total - 2; n <= total; ++n) number(n);
  } else if (page <= total - 4) {
    number(1);
    labels.push_back(kPageGapLabel);
    for (int n = page - 2; n <= page + 2; ++n) number(n);
    labels.push_back(kPageGapLabel);
    number(total);
  } else {
    for (int n = 1; n <= 3; ++n) number(n);
    labels.push_back(kPageGapLabel);
    for (int n = total - 4; n <= total; ++n) number(n);
  }
  labels.push_back(kNextPageLabel);
  return labels;
}

int PageControlWidth(int total) {
  total = ClampTotal(total);
  // The wide width holds the fixed 11 buttons whatever the total.
  return total <= kPagesShownWhole ? total * kPageButtonStep + 115 : kWideControlWidth;
}

PageButtonRect PageButtonRectAt(int index, int count, int width) {
  if (index <= 0) return {0, kPageEndButtonWidth};
  // The last index is pinned to the right edge; the other buttons are placed from the left by
  // index.
  if (index >= count - 1) return {width - kPageEndButtonWidth, width};
  const int left = kPageEndButtonWidth + kPageButtonStep * index - 30;
  return {left, left + kPageButtonWidth};
}

int PageButtonAt(int x, int count, int width) {
  for (int index = 0; index < count; ++index) {
    const PageButtonRect rect = PageButtonRectAt(index, count, width);
    // Edges are half-open (right excluded); where rectangles overlap the lower index wins.
    if (x >= rect.left && x < rect.right) return index;
  }
  return -1;
}

std::optional<int> PageForPress(const std::vector<std::string>& labels, int index, int page, int total) {
  total = ClampTotal(total);
  const int count = static_cast<int>(labels.size());
  if (index < 0 || index >= count) return std::nullopt;
  const std::string& label = labels[static_cast<size_t>(index)];
  if (label == kPageGapLabel) return std::nullopt;
  // Previous on the first page and next on the last lead nowhere.
  if (index == 0) return page > 1 ? std::optional<int>(page - 1) : std::nullopt;
  if (index == count - 1) return page < total ? std::optional<int>(page + 1) : std::nullopt;
  // Every other label is a page number.
  return std::stoi(label);
}

int ButtonOfPage(const std::vector<std::string>& labels, int page) {
  const std::string wanted = std::to_string(page);
  // The two ends are skipped; -1 when the page is hidden behind a gap.
  for (size_t index = 1; index + 1 < labels.size(); ++index) {
    if (labels[index] == wanted) return static_cast<int>(index);
  }
  return -1;
}

// Rounds up: 31 courses give (31 + 14) / 15 = 3 pages, and none still gives one page.
int PagesForCourses(int courses) { return std::max((courses + kCoursesPerPage - 1) / kCoursesPerPage, 1); }

}  // namespace orin
