/*
 * Turns a download row's raw numbers into the list's column texts, button images and screen-reader
 * names, and picks the state an operate or play click moves a file to. StatusText and
 * FileRowAccessibleName are built from SpeedText, LengthText, SecondsLeft and TimeLeftText, so
 * changing one format changes every column that reuses it. No function here keeps state between
 * calls.
 */
#include "ui/logic/download_list_rules.h"

#include "common/format_text.h"

namespace orin {
namespace {

// Markers the plays field carries instead of a count; any other negative value is printed as its
// number.
constexpr int kUnlimitedPlays = -1;
constexpr int kNoPermissionPlays = -100;

}  // namespace

std::string PlaysLeftText(int playsLeft) {
  if (playsLeft == kUnlimitedPlays) return "无限次";
  if (playsLeft == kNoPermissionPlays) return "0";
  return std::to_string(playsLeft);
}

std::string LengthText(int64_t bytes) {
  // Integer division drops the remainder before formatting, so the kb text always ends in ".0":
  // 1500 bytes gives "1.0 kb". The switch is at 1000 KB, not 1024: 1023 KB already reads "1.0 M".
  const int64_t kilobytes = bytes / 1024;
  if (kilobytes < 1000) return FormatText("%.1f kb", static_cast<double>(kilobytes));
  return FormatText("%.1f M", static_cast<double>(kilobytes) / 1024.0);
}

std::string SizeText(const CourseFileItem& item) {
  if (item.filetype == kDocumentFile) return FormatText("%d 页", item.docpages);
  return LengthText(item.filelen);
}

std::string SpeedText(int64_t bytesPerSecond) {
  // Unlike LengthText the fraction is kept: 1536 bytes per second reads "1.50 kb/s".
  const double kilobytes = static_cast<double>(bytesPerSecond) / 1024.0;
  if (kilobytes < 1000) return FormatText("%.2f kb/s", kilobytes);
  return FormatText("%.2f M/S", kilobytes / 1024.0);
}

std::string StatusText(int state, int percent, int64_t bytesPerSecond) {
  switch (state) {
    case kDownloadRunning: return SpeedText(bytesPerSecond);
    case kDownloadFailed: return "";
    default: return FormatText("%d%%", percent);
  }
}

int64_t SecondsLeft(int64_t totalLength, int percent, int64_t bytesPerSecond) {
  if (bytesPerSecond <= 0 || totalLength <= 0) return -1;
  // The percent is all a row knows of the bytes received; any length a disk holds times 100 fits.
  const int64_t left = totalLength - totalLength * percent / 100;
  // A percent of 100 or more leaves nothing, so the row shows no time at all rather than a
  // negative one.
  if (left <= 0) return 0;
  // Rounds up so a last partial second still counts: 1000 bytes left at 300 bytes per second gives
  // (1000 + 299) / 300 = 4.
  return (left + bytesPerSecond - 1) / bytesPerSecond;
}

std::string TimeLeftText(int64_t seconds) {
  if (seconds < 0) return "";
  const int64_t hours = seconds / 3600;
  // Below an hour the minutes are not padded: 125 seconds reads "剩余 2:05", 3725 reads "剩余
  // 1:02:05".
  const int64_t minutes = seconds / 60 % 60;
  const int64_t rest = seconds % 60;
  if (hours > 0) {
    return FormatText("剩余 %lld:%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(minutes),
                      static_cast<long long>(rest));
  }
  return FormatText("剩余 %lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(rest));
}

int NextOperateState(int state, int active, int allowed) {
  switch (state) {
    case kDownloadNone:
    case kDownloadFailed:
    // A slot is free while fewer than `allowed` downloads run: with 2 running and 2 allowed a
    // click queues the file as waiting.
    case kDownloadPaused: return active < allowed ? kDownloadRunning : kDownloadWaiting;
    case kDownloadRunning:
    case kDownloadWaiting: return kDownloadPaused;
    default: return state;
  }
}

int PlayClickState(int state) { return state == kDownloadComplete ? kDownloadComplete : kDownloadRunning; }

std::string OperateButtonImage(int state, bool hot) {
  const char* left = nullptr;
  switch (state) {
    case kDownloadNone:
    case kDownloadPaused:
    case kDownloadFailed: left = "215"; break;
    case kDownloadRunning: left = "245"; break;
    case kDownloadWaiting: left = "305"; break;
    default: return "";
  }
  // Each image is 20 pixels wide, matching dest; the hot image lies 30 pixels lower. A running
  // button under the mouse cuts '245,64,264,83'.
  const std::string right = std::to_string(std::stoi(left) + 19);
  return FormatText("file='OrinPlayer.png' source='%s,%s,%s,%s' dest='0,8,20,28'", left, hot ? "64" : "34",
                    right.c_str(), hot ? "83" : "53");
}

std::string DeleteButtonImage(bool hot) {
  return hot ? "file='OrinPlayer.png' source='275,64,294,83' dest='0,8,20,28'"
             : "file='OrinPlayer.png' source='275,34,294,53' dest='0,8,20,28'";
}

std::string DownloadFileIcon(const CourseFileItem& item) {
  // Tested before the file type, so these rows get the Flash icon whatever their type.
  if (IsFlashOrDoubleVideo(item)) {
    return "file='OrinPlayer.png' source='394,34,413,53' dest='0,8,20,28'";
  }
  switch (item.filetype) {
    case kVideoFile:
    case kHighVideoFile: return "file='OrinPlayer.png' source='34,4,53,23' dest='0,8,20,28'";
    case kDocumentFile:
    // File type 4 shares the document icon.
    case 4: return "file='OrinPlayer.png' source='94,4,113,23' dest='0,8,20,28'";
    default: return "";
  }
}

std::string DownloadStateName(int state) {
  switch (state) {
    case kDownloadNone: return "未下载";
    case kDownloadRunning: return "正在下载";
    case kDownloadPaused: return "已暂停";
    case kDownloadWaiting: return "等待下载";
    case kDownloadComplete: return "已完成";
    case kDownloadFailed: return "下载失败";
    default: return "";
  }
}

std::string CourseRowAccessibleName(const std::string& courseName) { return "课程 " + courseName; }

std::string FileRowAccessibleName(const std::string& courseName, const CourseFileItem& item, int percent,
                                  int64_t bytesPerSecond) {
  // Parts are joined by full-width commas; the percent is read for every state.
  std::string name =
      courseName + "，" + item.filename + "，" + DownloadStateName(item.dstate) + FormatText("，%d%%", percent);
  if (item.dstate == kDownloadRunning) {
    // Time left is added only while downloading, and dropped when SecondsLeft cannot tell it
    // (TimeLeftText is then empty).
    const std::string left = TimeLeftText(SecondsLeft(item.filelen, percent, bytesPerSecond));
    if (!left.empty()) name += "，" + left;
  }
  return name;
}

}  // namespace orin
