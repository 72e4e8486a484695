#pragma once
// The updater's download error codes and the texts its window shows for them.
#include <string>

namespace orin {

inline constexpr int kDownloadUrlUnparsed = -9999;
inline constexpr int kDownloadConnectFailed = -9998;
inline constexpr int kDownloadSendFailed = -9997;
inline constexpr int kDownloadHeadFailed = -9996;
inline constexpr int kDownloadUnsupportedBody = -9995;
inline constexpr int kDownloadBodyFailed = -9994;
inline constexpr int kDownloadBadStatus = -9993;
inline constexpr int kDownloadZeroLength = -9992;
inline constexpr int kDownloadWriteFailed = -9991;
inline constexpr int kDownloadCloseFailed = -9990;
inline constexpr int kDownloadInstallFailed = -9989;

// Any thread. The window's text for an error code ("无效错误码" for a code without one).
std::string DownloadErrorText(int errorCode);

}  // namespace orin
