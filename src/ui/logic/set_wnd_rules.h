#pragma once
// The settings window's rules without a window: the combo's item for a count, the folder text a
// chosen folder becomes, the speed test's progress and result texts and the chosen centre's code.
// Tested without a display.
#include <cstdint>
#include <string>

#include "ui/logic/main_wnd_rules.h"

namespace orin {

// Simultaneous downloads the combo offers: 1 to 5.
inline constexpr int kMaxSimultaneousDownloads = 5;

// Any thread. The combo's item for a stored count (counts outside 1..5 show the nearest item).
int DownloadComboIndex(int count);

// A chosen folder as the edit box shows it: with a trailing "/" unless it ends in "/" or "\".
std::string FolderText(std::string folder);

// Language texts of the speed test and of the cache list.
inline constexpr int kTextSpeedTesting = 300;     // "正在测速"
inline constexpr int kTextFastestCentre = 301;    // "最快的数据中心：%s"
inline constexpr int kTextSpeedNoNetwork = 302;   // "网络不通，无法测速"
inline constexpr int kTextSpeedAllZero = 303;     // "所有数据中心都没有响应"
inline constexpr int kTextSpeedNoName = 304;      // "测速结果无效"
inline constexpr int kTextSpeedListFailed = 305;  // "获取数据中心列表失败"
inline constexpr int kTextSpeedStopped = 306;     // "测速已停止"
inline constexpr int kTextCacheTotal = 307;       // "共 %s"
inline constexpr int kTextCacheEmpty = 308;       // "缓存中没有课件"
inline constexpr int kTextDeleteCourse = 309;     // "删除该课程的全部下载（%s）？"
inline constexpr int kTextDelete = 310;           // "删除"

// The progress text after `ticks` seconds: the testing text with one to three dots.
std::string SpeedTestProgressText(int ticks, const TextLookup& text);

// The text for the speed test's result message: wParam 1 with "name:code", else the failure in
// lParam (IdcSpeedFailure).
std::string SpeedTestResultText(intptr_t wParam, intptr_t lParam, const std::string& nameAndCode,
                                const TextLookup& text);

// The centre's code in "name:code": what follows the last ":" (a display name may hold one);
// empty without a ":".
std::string CentreCodeOf(const std::string& nameAndCode);

}  // namespace orin
