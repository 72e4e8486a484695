/*
 * Maps each download error code to the text the updater window shows; a code not listed gets the
 * default text.
 */
#include "updater/download_errors.h"

namespace orin {

std::string DownloadErrorText(int errorCode) {
  switch (errorCode) {
    case kDownloadUrlUnparsed: return "解析下载链接失败";
    case kDownloadSendFailed: return "发送下载请求失败";
    case kDownloadHeadFailed: return "接收下载响应头失败";
    case kDownloadUnsupportedBody: return "服务器未返回文件下载长度";
    case kDownloadBodyFailed: return "下载失败";
    case kDownloadBadStatus: return "服务器返回状态非OK";
    case kDownloadZeroLength: return "下载文件长度为0";
    case kDownloadWriteFailed: return "写入本地临时下载文件失败";
    case kDownloadCloseFailed: return "关闭本地临时下载文件失败";
    case kDownloadInstallFailed: return "安装更新失败";
    // The codes are the negative constants of the header, so zero, positive or unknown codes also
    // land here.
    default: return "无效错误码";  // connecting failed (-9998) has no text of its own either
  }
}

}  // namespace orin
