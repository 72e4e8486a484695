#pragma once
// The paging control under the download list, without a window: which buttons it has, what they
// read for the page shown, where each sits, and which page a press on a button asks for. The
// first button is "上一页" (previous), the last "下一页" (next); between them the page numbers, with
// "..." standing for the pages left out once there are more than nine. Tested without a display.
#include <optional>
#include <string>
#include <vector>

namespace orin {

inline constexpr char kPreviousPageLabel[] = "上一页";
inline constexpr char kNextPageLabel[] = "下一页";
inline constexpr char kPageGapLabel[] = "...";

// Up to this many pages every page has its own button.
inline constexpr int kPagesShownWhole = 9;
// The outer buttons' width, the step between page buttons and a page button's width.
inline constexpr int kPageEndButtonWidth = 55;
inline constexpr int kPageButtonStep = 35;
inline constexpr int kPageButtonWidth = 29;
inline constexpr int kPageControlHeight = 26;

struct PageButtonRect {
  int left = 0;
  int right = 0;  // exclusive
};

// Any thread. The labels of every button (the outer two included) when `page` of `total` is shown.
// `total` below 1 counts as 1; `page` is clamped to 1..total.
std::vector<std::string> PageButtonLabels(int total, int page);

// The control's width for `total` pages: total × 35 + 115 up to nine pages, 430 beyond.
int PageControlWidth(int total);

// Where button `index` of `count` buttons sits, in a control `width` wide.
PageButtonRect PageButtonRectAt(int index, int count, int width);

// The button under x (control coordinates); -1 for none.
int PageButtonAt(int x, int count, int width);

// The page a press on button `index` asks for while `page` of `total` is shown, with the labels
// of that moment; none for "...", for "previous" on page 1, "next" on the last page, or an index
// outside the buttons.
std::optional<int> PageForPress(const std::vector<std::string>& labels, int index, int page, int total);

// The index of the button that carries `page`; -1 when none does.
int ButtonOfPage(const std::vector<std::string>& labels, int page);

// Pages needed for `courses` downloaded courses, 15 to a page: at least 1.
int PagesForCourses(int courses);

}  // namespace orin
