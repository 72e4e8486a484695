#include "net/site_address.h"

#include "app/app_context.h"
#include "app/host_with_port.h"
#include "common/conversions.h"

namespace orin {
namespace {

enum class SiteHost { Web, SignIn };

struct SiteEntry {
  unsigned index;
  SiteHost host;
  const char* path;
};

constexpr SiteEntry kSiteTable[] = {
    {kSiteSignInPage, SiteHost::Web, "/orinplayer/toLogin"},
    {kSiteSignIn, SiteHost::SignIn, "/login.do"},
    {kSiteSignOut, SiteHost::SignIn, "/logout.do"},
    {kSiteCourseViewer, SiteHost::Web, "/viewer.do"},
    {kSiteCourseContent, SiteHost::Web, "/mineOptionalCourse.do?action=viewCourseContent"},
    {kSiteRoot, SiteHost::Web, ""},
    {kSiteMyCourses, SiteHost::Web, "/account/myCourseRedirect/toCourse"},
    {kSiteDownloadRequest, SiteHost::Web, "/course/download"},
    {kSiteSignInCheck, SiteHost::SignIn, "/check.do?action=checkIfOut"},
    {kSiteShowDownloadWnd, SiteHost::Web, "/skin/showdownloadwnd"},
};

// Linear search. An index absent from the table yields null, and BuildSiteAddress then returns an
// empty string.
const SiteEntry* FindEntry(unsigned index) {
  for (const SiteEntry& entry : kSiteTable) {
    if (entry.index == index) return &entry;
  }
  return nullptr;
}

// ":port" belongs to a host; alone it would make "http://:8080/…", which names no server.
std::string HostPart(const std::string& host, int port) { return host.empty() ? host : HostWithPort(host, port); }

}  // namespace

std::string BuildSiteAddress(unsigned index, const std::string& webHost, int webPort, const std::string& signInHost,
                             int signInPort) {
  const SiteEntry* entry = FindEntry(index);
  if (!entry) return {};
  const std::string host = entry->host == SiteHost::Web ? HostPart(webHost, webPort) : HostPart(signInHost, signInPort);
  return ToCodePage936("http://" + host + entry->path);
}

std::string GetSiteAddress(unsigned index) {
  // A local copy, so all four values come from one reading of the configuration.
  const AppConfig config = GetContext().Config();
  return BuildSiteAddress(index, config.webHost, config.webPort, config.signInHost, config.signInPort);
}

}  // namespace orin
