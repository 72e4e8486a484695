/*
 * Holds the rules of the download selection list: which course rows are greyed and why, how ticks
 * spread through a tree of rows, and the texts and images the list shows. The tree is a flat
 * vector in which each row names its parent's index, and a negative parent ends the chain. The
 * tick functions change only active rows, so greyed or deactivated rows keep their tick through
 * every change.
 */
#include "ui/logic/course_load_rules.h"

#include "ui/logic/download_list_rules.h"

namespace orin {
namespace {

constexpr int kConverted = 3;

// Chapters and sections are groups; every other item type is judged as a file.
bool IsGroup(const CourseFileItem& item) { return item.itemtype == kChapterItem || item.itemtype == kSectionItem; }
// A list row keeps its item without the subtree: the flag says whether it had one.
bool IsEmptyGroup(const CourseFileItem& item) { return IsGroup(item) && !item.hasChildren && item.children.empty(); }

// A lesson with a second video (slave file type 1) is the dual-video kind the player cannot show.
bool IsDualVideoOrFlash(const CourseFileItem& item) {
  return item.filetype == 4 || (item.filetype == kVideoFile && item.slavefiletype == kSecondVideoSlave);
}

}  // namespace

bool IsGreyedRow(const CourseFileItem& item) {
  // A group is greyed only when it is empty, and item types other than groups and lessons are
  // never greyed.
  if (IsGroup(item)) return IsEmptyGroup(item);
  if (item.itemtype != kLessonItem) return false;
  // A lesson is downloadable only when all of these hold; for example, a lesson whose dstate is
  // neither none nor failed is greyed.
  const bool downloadable = item.filetype != kFlashFile && !IsDualVideoOrFlash(item) &&
                            (item.dstate == kDownloadNone || item.dstate == kDownloadFailed) && item.hasPermission &&
                            item.convertState == kConverted && item.playtimeleft != 0;
  return !downloadable;
}

// Reasons are tested in priority order, so a lesson that lacks permission and is still converting
// reports the permission reason.
std::string GreyedReason(const CourseFileItem& item) {
  const std::string noInformation = "没有课件信息";
  if (item.itemtype != kLessonItem) return noInformation;
  if (item.filetype == kFlashFile) return "暂不支持该类型的课件";
  if (IsDualVideoOrFlash(item)) return "暂不支持双视频和Flash课件";
  if (!item.hasPermission || item.playtimeleft == 0) return "没有权限下载该课件";
  switch (item.convertState) {
    case 2: return "课件正在转换";
    case 4: return "课件转换失败";
    case 1: return "课件待转换";
    default: break;
  }
  // dstate values 1 to 4 share one message; anything else falls through to the no-information
  // text.
  if (item.dstate >= 1 && item.dstate <= 4) return "该课件已加入到下载列表";
  return noInformation;
}

bool ClickTick(std::vector<TickRow>& rows, int index) {
  // Returns false and changes nothing for an index out of range or an inactive row.
  if (index < 0 || index >= static_cast<int>(rows.size()) || !rows[static_cast<size_t>(index)].active) return false;
  const int tick = rows[static_cast<size_t>(index)].tick == kTicked ? kUnticked : kTicked;
  rows[static_cast<size_t>(index)].tick = tick;
  // Rows below: every row whose chain of parents reaches `index`.
  for (size_t row = 0; row < rows.size(); ++row) {
    if (!rows[row].active) continue;
    for (int up = rows[row].parent; up >= 0; up = rows[static_cast<size_t>(up)].parent) {
      if (up == index) {
        rows[row].tick = tick;
        break;
      }
    }
  }
  // Rows above, nearest first.
  for (int up = rows[static_cast<size_t>(index)].parent; up >= 0; up = rows[static_cast<size_t>(up)].parent) {
    bool anyActiveChild = false;
    bool allTicked = true;
    for (const TickRow& row : rows) {
      if (row.parent != up || !row.active) continue;
      anyActiveChild = true;
      allTicked = allTicked && row.tick == kTicked;
    }
    if (anyActiveChild && rows[static_cast<size_t>(up)].active) {
      rows[static_cast<size_t>(up)].tick = allTicked ? kTicked : kUnticked;
    }
  }
  return true;
}

std::vector<int> DeactivateEmptyGroups(std::vector<TickRow>& rows) {
  // A group is marked when any active file row lies below it, at any depth.
  std::vector<bool> holdsActiveFile(rows.size(), false);
  for (const TickRow& row : rows) {
    if (!row.file || !row.active) continue;
    for (int up = row.parent; up >= 0; up = rows[static_cast<size_t>(up)].parent) {
      holdsActiveFile[static_cast<size_t>(up)] = true;
    }
  }
  std::vector<int> changed;
  for (size_t index = 0; index < rows.size(); ++index) {
    // Active groups with no active file below them are deactivated, and their indices are returned
    // in ascending order.
    if (!rows[index].file && rows[index].active && !holdsActiveFile[index]) {
      rows[index].active = false;
      changed.push_back(static_cast<int>(index));
    }
  }
  return changed;
}

void TickAllActive(std::vector<TickRow>& rows, int tick) {
  for (TickRow& row : rows) {
    if (row.active) row.tick = tick;
  }
}

bool AllActiveTicked(const std::vector<TickRow>& rows) {
  bool anyActive = false;
  for (const TickRow& row : rows) {
    if (!row.active) continue;
    anyActive = true;
    if (row.tick != kTicked) return false;
  }
  // With no active row the answer is false, so an empty list never shows as all ticked.
  return anyActive;
}

std::string SpaceShortageText(int64_t needed, int64_t available) {
  // The shortfall shown is needed minus available, and all three sizes are formatted by
  // LengthText.
  return "缓存目录所在磁盘的空间不足，没有加入任何课件。\n所选课件需要 " + LengthText(needed) + "，可用 " +
         LengthText(available) + "，还差 " + LengthText(needed - available) +
         "。\n请取消勾选一些课件，删除已下载的课件，或在设置中换一个缓存目录。";
}

std::string TickBoxImage(int tick, bool greyed) {
  // A greyed row gets its own image whatever its tick.
  if (greyed) return "file='OrinPlayer.png' source='155,5,172,22'";
  return tick == kTicked ? "file='OrinPlayer.png' source='185,5,202,22'"
                         : "file='OrinPlayer.png' source='125,5,142,22'";
}

std::string LoadFileIcon(int fileType, bool greyed) {
  // File types 1 and 3 share one icon pair; each case has a normal and a greyed region of the same
  // image file.
  switch (fileType) {
    case 1:
    case 3: return greyed ? "file='OrinPlayer.png' source='330,0,358,28'" : "file='OrinPlayer.png' source='0,0,28,28'";
    case 2:
      return greyed ? "file='OrinPlayer.png' source='330,30,358,58'" : "file='OrinPlayer.png' source='60,0,88,28'";
    default:
      return greyed ? "file='OrinPlayer.png' source='420,30,448,58'" : "file='OrinPlayer.png' source='360,30,388,58'";
  }
}

}  // namespace orin
