#pragma once
// The address of the player movie that plays one course file: the program folder, one of the
// three movie templates with the file's parameters, then the play logo and the data centres.
// Pure functions; the movie names keep the ".swf" of the templates (the Flash window maps them to
// its pages).
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "course/file_links.h"
#include "net/idc_list.h"
#include "storage/course_file_item.h"

namespace orin {

struct MovieRequest {
  std::string programFolder;  // ends with "/"
  int mediaServerPort = -1;   // -1 when no server runs
  std::string userName;
  int start = 0;      // second to start a video at
  int lastPage = -1;  // page to open a document at
  PlayLogo logo;
  IdcTable idcUrls;  // display name -> base address, ordered by name
};

// Any thread. The whole movie address for `item` with `links`.
std::string BuildMovieAddress(const CourseFileItem& item, const FileLinks& links, const MovieRequest& request);

// Any thread. The data-centre part: "&defaultIdc=<name>" when an entry after the first has its
// base address in `mainAddress` (the first such entry), then "&idc=" with the encoded list text
// {"list":[{"idcFullname":"…","idcUrl":"…"},…]}.
std::string DataCentrePart(const IdcTable& idcUrls, std::string_view mainAddress);

// Any thread. A video address without the service's query: cut before the character that
// precedes "courseId=" (unchanged when it has none).
std::string CutCourseQuery(std::string_view address);

// Any thread. Rewrites the file server of a media address to `defaultServer`: unchanged when
// that is empty or already in the address; else the host is the text from "video." (or else
// after "http://") up to the next "/", and every occurrence of it is replaced. Unchanged when
// no such "/" follows.
std::string SubstituteFileServer(std::string_view address, std::string_view defaultServer);

}  // namespace orin
