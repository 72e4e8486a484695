#pragma once
// Room in the cache for the files about to be queued: the bytes each file's download takes (the
// lengths its download addresses announce) against the space left on the file system of the
// cache folder, so that a selection is queued whole or not at all.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/course_file_item.h"

namespace orin {

struct SpaceCheck {
  int64_t needed = 0;      // bytes of the files whose length could be told
  int64_t available = -1;  // bytes free for the program on the cache folder's file system; -1 unknown
  int unknown = 0;         // files whose length could not be told (not counted in `needed`)
  // Bytes missing; 0 when there is room or the free space cannot be told.
  int64_t Missing() const { return available < 0 || needed <= available ? 0 : needed - available; }
};

// Any thread. Bytes an unprivileged process may still write on the file system that holds
// `folder`, or its nearest existing parent when it does not exist yet; -1 when it cannot be told.
int64_t FreeSpace(const std::string& folder);

// Any thread; blocks on the service (the download-link request, then a HEAD request per
// address). Bytes of `item`'s download: its video and every movie of its document. -1 when the
// service gives no address or an address announces no length.
int64_t DownloadLength(const CourseFileItem& item);

// Any thread; blocks on the service. The room `files` need in `cacheFolder`.
SpaceCheck CheckSpace(const std::vector<CourseFileItem>& files, const std::string& cacheFolder);

}  // namespace orin
