/*
 * Maps site tab names to addresses and addresses back to tabs, builds download error boxes through
 * a caller's text lookup, and fills language texts. Only SiteRoot reads the app context; every
 * other function takes the site root or the texts as arguments, which keeps them usable without
 * the running application.
 */
#include "ui/logic/main_wnd_rules.h"

#include "app/app_context.h"

namespace orin {
namespace {

constexpr std::string_view kCourseCentrePath = "/account/myCourseRedirect/toCourse";

}  // namespace

std::string SiteRoot() { return "http://" + GetContext().SiteHostWithPort(); }

std::string SiteTabAddress(std::string_view tabName) { return SiteTabAddress(tabName, SiteRoot()); }

std::string SiteTabAddress(std::string_view tabName, const std::string& siteRoot) {
  if (tabName == "homepage") return siteRoot + "/";
  if (tabName == "mycoursepage") return siteRoot + "/kecheng";
  if (tabName == "mytrackspage") return siteRoot + "/login.do";
  return {};
}

std::string SiteTabOfAddress(std::string_view address, const std::string& siteRoot) {
  const std::string_view base = address.substr(0, address.find_first_of("?#"));
  // The course centre, on the web host or on a school's own domain.
  const size_t hostStart = base.find("://");
  const size_t pathStart = hostStart == std::string_view::npos ? std::string_view::npos : base.find('/', hostStart + 3);
  // Judged by path alone, whatever the host; an address without "://" has no path here and skips
  // this check.
  if (pathStart != std::string_view::npos && base.substr(pathStart) == kCourseCentrePath) return "mycoursepage";
  if (siteRoot.empty() || base.size() < siteRoot.size() || base.substr(0, siteRoot.size()) != siteRoot) return {};
  // The site root has no trailing slash, so the path is whatever follows it, e.g. "/kecheng".
  const std::string_view path = base.substr(siteRoot.size());
  if (path.empty() || path == "/") return "homepage";
  if (path == "/kecheng") return "mycoursepage";
  if (path == "/login.do") return "mytrackspage";
  return {};
}

MessageText DownloadErrorMessage(int windowsError, const TextLookup& text) {
  MessageText box;
  box.caption = text(105, "下载错误");
  // 112 is the Windows code for a full disk.
  if (windowsError == 112) {
    box.text = text(104, "磁盘空间不足！");
  } else {
    box.text = FillNumber(text(118, "写文件失败！错误码 ：%d"), windowsError);
  }
  return box;
}

std::string FillNumber(const std::string& text, long long value) {
  std::string filled = text;
  // Only the first "%d" is replaced: "%d of %d" with 5 gives "5 of %d".
  const size_t at = filled.find("%d");
  if (at != std::string::npos) filled.replace(at, 2, std::to_string(value));
  return filled;
}

std::string WithLineBreaks(std::string text) {
  // The search resumes just after the inserted line break, so replaced text is not rescanned:
  // "a\\nb" becomes "a", a line break, "b".
  for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
    text.replace(at, 2, "\n");
  }
  return text;
}

}  // namespace orin
