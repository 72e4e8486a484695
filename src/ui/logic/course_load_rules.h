#pragma once
// The download selection list without a window: which rows are greyed and why, the tick boxes
// down and up the tree, what "select all" shows, and the images of a row. Tested without a display.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/course_file_item.h"

namespace orin {

// Tick states of a row: 0 ticked (to be downloaded), 1 not ticked (every row's first state).
inline constexpr int kTicked = 0;
inline constexpr int kUnticked = 1;

// Any thread. A greyed row cannot be ticked: a chapter or section without children, and every
// file that cannot be downloaded now (Flash courseware, a lesson with a second video, no
// permission or no plays left, not converted, already in the download list).
bool IsGreyedRow(const CourseFileItem& item);
// Why a row is greyed, as the error tip says it.
std::string GreyedReason(const CourseFileItem& item);

// One row of the list for the tick rules: its parent's index (-1 at the top), whether it can be
// ticked, and its tick state.
struct TickRow {
  int parent = -1;
  bool active = true;
  int tick = kUnticked;
  bool file = false;  // a lesson, not the course, a chapter or a section
};

// A course, chapter or section with no active file below it has nothing to tick: it becomes
// inactive too (greyed like the files it holds). Returns the rows that changed.
std::vector<int> DeactivateEmptyGroups(std::vector<TickRow>& rows);

// A click on the box of row `index` (nothing for a greyed row): it flips, every active row below
// it takes its state, and each row above it is ticked exactly when all its active children are
// (a row without active children keeps its state). True when anything changed.
bool ClickTick(std::vector<TickRow>& rows, int index);
// Every active row gets `tick` (select all and its undoing).
void TickAllActive(std::vector<TickRow>& rows, int tick);
// "Select all" is shown selected: no active row is unticked (false without active rows).
bool AllActiveTicked(const std::vector<TickRow>& rows);

// The box shown when the cache folder's file system lacks room for the ticked files: how much
// they need, how much is free and how much is missing (sizes as the download list writes them).
std::string SpaceShortageText(int64_t needed, int64_t available);
inline constexpr char kSpaceShortageCaption[] = "磁盘空间不足";

// The tick box image of a row (greyed rows have their own).
std::string TickBoxImage(int tick, bool greyed);
// The type icon of a file row (28 pixels), active or greyed.
std::string LoadFileIcon(int fileType, bool greyed);

}  // namespace orin
