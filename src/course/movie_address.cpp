/*
 * Builds the player movie address for one course file. BuildMovieAddress joins the program folder,
 * the template Template picks from the file's kind, the optional logo part and DataCentrePart's
 * part; CutCourseQuery and SubstituteFileServer clean the path the service returns. All of them
 * are string work with no shared state.
 */
#include "course/movie_address.h"

#include "common/conversions.h"
#include "common/format_text.h"

namespace orin {
namespace {

// The address after its last "/" (all of it without one).
std::string AfterLastSlash(std::string_view address) {
  size_t slash = address.rfind('/');
  return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}

// The address up to and including its last "/" (empty without one).
std::string UpToLastSlash(std::string_view address) {
  size_t slash = address.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(address.substr(0, slash + 1));
}

std::string Template(const CourseFileItem& item, const FileLinks& links, const MovieRequest& request,
                     const std::string& root) {
  const std::string& main = links.mainAddress;
  // The templates are tried in this order, so a file with a document slave gets the three-screen
  // movie even when its own type is video; any other file gets an empty template, leaving only the
  // folder and the appended parts.
  if (item.slavefiletype == kDocumentSlave) {
    return FormatText(
               "Flash/threeScreens.swf?mediaServerRoot=%s&videoName=%s&videoFileType=%d&pdfFileType=%d&"
               "xmlFileType=%d&courseId=%d&fileId=%d&&slaveFileId=%d&",
               root.c_str(), AfterLastSlash(main).c_str(), item.filetype, item.slavefiletype, kLessonXmlFile,
               item.courseid, item.fileid, item.slavefileid) +
           FormatText("start=%d&type=%s&currentUser=%s&lastPage=%d&docLength=%d&videoUrl=%s&pdfUrl=%s", request.start,
                      item.webtype.c_str(), request.userName.c_str(), request.lastPage, links.documentLength,
                      UrlEncode(main).c_str(), UrlEncode(UpToLastSlash(links.slaveAddress)).c_str());
  }
  if (IsVideoFile(item.filetype)) {
    return FormatText(
               "Flash/QuillonVideoPlayer.swf?mediaServerRoot=%s&fileName=%s&fileType=%d&start=%d&currentUser=%s&"
               "courseId=%d&fileId=%d",
               root.c_str(), AfterLastSlash(main).c_str(), item.filetype, request.start, request.userName.c_str(),
               item.courseid, item.fileid) +
           FormatText("&downloadUrl=%s", UrlEncode(main).c_str());
  }
  if (item.filetype == kDocumentFile) {
    return FormatText(
        "Flash/DocumentPlayer.swf?mediaServerRoot=%s&courseId=%d&fileId=%d&fileType=%d&lastPage=%d&length=%d&"
        "downloadUrl=%s",
        root.c_str(), item.courseid, item.fileid, item.filetype, request.lastPage, links.documentLength,
        UrlEncode(UpToLastSlash(main)).c_str());
  }
  return {};
}

}  // namespace

std::string BuildMovieAddress(const CourseFileItem& item, const FileLinks& links, const MovieRequest& request) {
  const std::string root = UrlEncode(FormatText("http://127.0.0.1:%d/", request.mediaServerPort));
  std::string address = request.programFolder + Template(item, links, request, root);
  // The logo part is added only when a logo is asked for and has a path.
  if (request.logo.show && !request.logo.path.empty()) {
    address += FormatText("&showPlayLogo=%s&playLogoPath=%s&playLogoLocation=%d", "true",
                          UrlEncode(request.logo.path).c_str(), request.logo.location);
  }
  return address + DataCentrePart(request.idcUrls, links.mainAddress);
}

std::string DataCentrePart(const IdcTable& idcUrls, std::string_view mainAddress) {
  std::string list = "{\"list\":[";
  std::string defaultIdc;
  bool first = true;
  for (const auto& [name, url] : idcUrls) {
    // The first entry is written without a leading comma and, through the continue, is never
    // picked as the default centre.
    if (first) {
      list += FormatText("{\"idcFullname\":\"%s\",\"idcUrl\":\"%s\"}", name.c_str(), url.c_str());
      first = false;
      continue;
    }
    list += FormatText(",{\"idcFullname\":\"%s\",\"idcUrl\":\"%s\"}", name.c_str(), url.c_str());
    // An empty base address would occur in every address; it names no centre.
    if (defaultIdc.empty() && !url.empty() && mainAddress.find(url) != std::string_view::npos) {
      defaultIdc = FormatText("&defaultIdc=%s", UrlEncode(name).c_str());
    }
  }
  list += "]}";
  return defaultIdc + FormatText("&idc=%s", UrlEncode(list).c_str());
}

std::string CutCourseQuery(std::string_view address) {
  size_t found = address.find("courseId=");
  if (found == std::string_view::npos) return std::string(address);
  return std::string(address.substr(0, found == 0 ? 0 : found - 1));
}

std::string SubstituteFileServer(std::string_view address, std::string_view defaultServer) {
  if (defaultServer.empty() || address.find(defaultServer) != std::string_view::npos) return std::string(address);
  size_t begin = address.find("video.");
  if (begin == std::string_view::npos) {
    begin = address.find("http://");
    if (begin == std::string_view::npos) return std::string(address);
    begin += 7;
  }
  size_t end = address.find('/', begin);
  // An empty host would be found at every position and the replacing loop below would never
  // advance, so that case returns the address unchanged.
  if (end == std::string_view::npos || end == begin) return std::string(address);
  const std::string host(address.substr(begin, end - begin));
  std::string out;
  size_t from = 0;
  for (size_t at = address.find(host); at != std::string_view::npos; at = address.find(host, from)) {
    out.append(address.substr(from, at - from));
    out.append(defaultServer);
    from = at + host.size();
  }
  out.append(address.substr(from));
  return out;
}

}  // namespace orin
