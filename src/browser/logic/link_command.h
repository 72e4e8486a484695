#pragma once
// What a page address asks of the client instead of being loaded: a share page for the system's
// browser, a course file to play, or a course to pick files from for download.
#include <string_view>

#include "browser/logic/play_request.h"

namespace orin {

struct LinkCommand {
  enum class Kind { None, SharePage, Play, DownloadSelection };

  // Share pages of the social services, recognised by their path on any host.
  static constexpr std::string_view kMicroblogSharePath = "/share/share.php";
  static constexpr std::string_view kMessengerSharePath = "/widget/shareqq/index.html";
  static constexpr std::string_view kViewerPath = "/viewer.do";
  static constexpr std::string_view kCourseContentPath = "/mineOptionalCourse.do?action=viewCourseContent";
  static constexpr std::string_view kDownloadPath = "/course/download";

  Kind kind = Kind::None;
  PlayRequest play;    // Play
  int courseId = 0;    // DownloadSelection: UM_OPEN_DOWNLOAD_SELECTION's wParam
  int snapshotId = 0;  // DownloadSelection: its lParam

  // Any thread. Share pages first, then play links, then download links; substring searches in
  // the full address, as the school's pages write them.
  static LinkCommand FromAddress(std::string_view address);
};

}  // namespace orin
