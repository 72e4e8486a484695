#include "ui/logic/main_wnd_rules.h"

#include "app/host_with_port.h"

namespace orin {

std::string BuiltInSiteRoot() { return "http://" + HostWithPort(ORIN_DEFAULT_WEB_HOST, ORIN_DEFAULT_WEB_PORT); }

std::string SiteTabAddress(std::string_view tabName) { return SiteTabAddress(tabName, BuiltInSiteRoot()); }

std::string SiteTabAddress(std::string_view tabName, const std::string& siteRoot) {
  if (tabName == "homepage") return siteRoot + "/";
  if (tabName == "mycoursepage") return siteRoot + "/kecheng";
  if (tabName == "mytrackspage") return siteRoot + "/login.do";
  return {};
}

MessageText DownloadErrorMessage(int windowsError, const TextLookup& text) {
  MessageText box;
  box.caption = text(105, "下载错误");
  if (windowsError == 112) {
    box.text = text(104, "磁盘空间不足！");
  } else {
    box.text = FillNumber(text(118, "写文件失败！错误码 ：%d"), windowsError);
  }
  return box;
}

std::string FillNumber(const std::string& text, long long value) {
  std::string filled = text;
  const size_t at = filled.find("%d");
  if (at != std::string::npos) filled.replace(at, 2, std::to_string(value));
  return filled;
}

std::string WithLineBreaks(std::string text) {
  for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
    text.replace(at, 2, "\n");
  }
  return text;
}

}  // namespace orin
