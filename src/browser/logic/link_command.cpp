#include "browser/logic/link_command.h"

#include "browser/logic/address_reading.h"

namespace orin {
namespace {

// The path of an absolute address: after "scheme://host", up to "?" or "#".
std::string_view PathOf(std::string_view address) {
  size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return {};
  size_t path = address.find('/', scheme + 3);
  if (path == std::string_view::npos) return {};
  std::string_view rest = address.substr(path);
  return rest.substr(0, rest.find_first_of("?#"));
}

bool IsSharePage(std::string_view address) {
  std::string_view path = PathOf(address);
  return path == LinkCommand::kMicroblogSharePath || path == LinkCommand::kMessengerSharePath;
}

}  // namespace

LinkCommand LinkCommand::FromAddress(std::string_view address) {
  LinkCommand command;
  if (IsSharePage(address)) {
    command.kind = Kind::SharePage;
    return command;
  }
  if (address.find(kViewerPath) != std::string_view::npos ||
      address.find(kCourseContentPath) != std::string_view::npos) {
    command.kind = Kind::Play;
    command.play = PlayRequest::FromAddress(address);
    return command;
  }
  if (address.find(kDownloadPath) != std::string_view::npos) {
    command.kind = Kind::DownloadSelection;
    size_t courseValueAt = std::string_view::npos;
    const int courseId = NumberAfterKey(address, "courseId", 0, &courseValueAt);
    // The snapshot id is looked for after the course id; without a course id, in the whole address.
    const int snapshotId =
        NumberAfterKey(address, "snapshotInfoId", courseValueAt == std::string_view::npos ? 0 : courseValueAt);
    if (snapshotId != 0) {
      command.snapshotId = snapshotId;
    } else {
      command.courseId = courseId;
    }
    return command;
  }
  return command;
}

}  // namespace orin
