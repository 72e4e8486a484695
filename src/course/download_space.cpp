/*
 * Works out whether course files fit in the cache before they are queued. DownloadLength asks the
 * service for a file's download addresses, sends a HEAD request to each address and adds up the
 * lengths they announce. CheckSpace does this for each file in turn, then reads the free space of
 * the cache folder's file system once. Every step blocks on the network, so the calls belong off
 * the UI thread.
 */
#include "course/download_space.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "app/app_context.h"
#include "common/log.h"
#include "course/curl_handles.h"
#include "course/playback_launch.h"
#include "net/http_client.h"
#include "net/json_reply.h"
#include "net/service_request.h"

namespace orin {
namespace {

constexpr long kHeadTimeoutSeconds = 15;

// The length a media address announces to a HEAD request; -1 when it announces none.
int64_t AnnouncedLength(const std::string& address) {
  CurlEasy curl(curl_easy_init());
  if (!curl) return -1;
  curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, kHeadTimeoutSeconds);
  // Stops libcurl from using signals for its timeout, which matters because this may run on any
  // thread.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  if (curl_easy_perform(curl.get()) != CURLE_OK) return -1;
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // Only a final status of 200 counts, after up to five redirects; a 404, a 206 or a reply without
  // Content-Length all give -1.
  return status == 200 && length >= 0 ? static_cast<int64_t>(length) : -1;
}

// The addresses a download of `item` fetches, as the service names them; empty when it names none.
std::vector<std::string> DownloadAddresses(const CourseFileItem& item) {
  CAppContext& context = GetContext();
  const std::string url = CPlaybackLaunch::DownloadLinksUrl(item, context.UserName(), context.DataCentre());
  CHttpClient client;
  std::vector<std::string> addresses;
  CJsonReply reply;
  bool success = false;
  // No answer, a status other than 200, an unreadable body or a missing or false "success" all
  // give an empty list, which DownloadLength reports as -1.
  if (!RequestWithRetries(client, url, context.ServiceCookie()) || client.StatusCode() != 200 ||
      !reply.ParseBody(client.Body()) || !reply.GetBool("success", success) || !success) {
    return addresses;
  }
  std::string path;
  // The video's address has its file server substituted, while the "swfPath" movies are taken as
  // given; a path plus two movies gives three addresses.
  if (reply.GetString("path", path) && !path.empty()) addresses.push_back(CPlaybackLaunch::SubstituteFileServer(path));
  CJsonReply movies;
  if (reply.GetArray("swfPath", movies)) {
    for (size_t index = 0; index < movies.Size(); ++index) {
      std::string movie;
      if (movies.GetElementString(index, movie) && !movie.empty()) addresses.push_back(movie);
    }
  }
  return addresses;
}

}  // namespace

int64_t FreeSpace(const std::string& folder) {
  std::string probe = folder;
  while (!probe.empty()) {
    struct statvfs info {};
    if (statvfs(probe.c_str(), &info) == 0) {
      // Both fields are widened before multiplying so large volumes do not overflow; f_bavail
      // counts only blocks an unprivileged process may use.
      return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
    }
    // Only a missing path climbs to its parent; a permission or other error gives -1 at once.
    if (errno != ENOENT) return -1;
    // Up one folder ("/a/b/" → "/a/").
    while (!probe.empty() && probe.back() == '/') probe.pop_back();
    const size_t slash = probe.rfind('/');
    if (slash == std::string::npos) return -1;
    probe.resize(slash + 1);
  }
  return -1;
}

int64_t DownloadLength(const CourseFileItem& item) {
  const std::vector<std::string> addresses = DownloadAddresses(item);
  if (addresses.empty()) return -1;
  int64_t total = 0;
  for (const std::string& address : addresses) {
    const int64_t length = AnnouncedLength(address);
    // A single unknown address makes the whole file unknown rather than giving a partial sum.
    if (length < 0) {
      Log("Warning: the length of %s could not be told", address.c_str());
      return -1;
    }
    total += length;
  }
  return total;
}

SpaceCheck CheckSpace(const std::vector<CourseFileItem>& files, const std::string& cacheFolder) {
  SpaceCheck check;
  for (const CourseFileItem& file : files) {
    const int64_t length = DownloadLength(file);
    // Unknown files are counted apart and add nothing to `needed`, so Missing() can understate the
    // shortfall.
    if (length < 0) {
      ++check.unknown;
    } else {
      check.needed += length;
    }
  }
  check.available = FreeSpace(cacheFolder);
  return check;
}

}  // namespace orin
