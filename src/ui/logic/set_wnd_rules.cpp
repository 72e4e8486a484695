/*
 * Pure helpers for the settings window: mapping a stored download count to a combo index,
 * normalising a chosen folder's text, and building the speed test's progress and result texts from
 * language-table lookups with built-in Chinese fallbacks.
 */
#include "ui/logic/set_wnd_rules.h"

#include <algorithm>

namespace orin {

// The count is clamped first, so 0 gives index 0 and 7 gives index 4.
int DownloadComboIndex(int count) { return std::clamp(count, 1, kMaxSimultaneousDownloads) - 1; }

std::string FolderText(std::string folder) {
  // An empty folder stays empty; "C:\dl" becomes "C:\dl/", while "C:\dl\" is left unchanged.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

std::string SpeedTestProgressText(int ticks, const TextLookup& text) {
  // The dots cycle with the ticks: ticks 0, 1 and 2 give one, two and three dots, and tick 3 gives
  // one dot again.
  return text(kTextSpeedTesting, "正在测速") + std::string(static_cast<size_t>(ticks % 3 + 1), '.');
}

std::string SpeedTestResultText(intptr_t wParam, intptr_t lParam, const std::string& nameAndCode,
                                const TextLookup& text) {
  if (wParam == 1) {
    // The last ":" splits the name from the code, so "East:Zone:ez" shows the name "East:Zone".
    const size_t colon = nameAndCode.rfind(':');
    const std::string name = colon == std::string::npos ? nameAndCode : nameAndCode.substr(0, colon);
    const std::string pattern = text(kTextFastestCentre, "最快的数据中心：%s");
    const size_t slot = pattern.find("%s");
    // Only the first "%s" is replaced; a translated pattern without one gets the name appended at
    // its end.
    return slot == std::string::npos ? pattern + name : pattern.substr(0, slot) + name + pattern.substr(slot + 2);
  }
  // Any lParam other than 0 to 3 is reported as a stopped test.
  switch (lParam) {
    case 0: return text(kTextSpeedNoNetwork, "网络不通，无法测速");
    case 1: return text(kTextSpeedAllZero, "所有数据中心都没有响应");
    case 2: return text(kTextSpeedNoName, "测速结果无效");
    case 3: return text(kTextSpeedListFailed, "获取数据中心列表失败");
    default: return text(kTextSpeedStopped, "测速已停止");
  }
}

std::string CentreCodeOf(const std::string& nameAndCode) {
  const size_t colon = nameAndCode.rfind(':');
  // "East:Zone:ez" gives "ez"; text ending in ":" gives an empty code.
  return colon == std::string::npos ? std::string() : nameAndCode.substr(colon + 1);
}

}  // namespace orin
