#pragma once
// How much room each downloaded course takes in the cache, for the settings window, and deleting
// a whole course's downloads from there.
#include <cstdint>
#include <string>
#include <vector>

#include "course/download_manager.h"
#include "storage/course_db.h"

namespace orin {

struct CourseCacheUsage {
  int courseId = 0;
  std::string courseName;
  int files = 0;      // stored downloads of the course
  int64_t bytes = 0;  // their cache files on disk, partial ones included
};

// Any thread. The signed-in user's downloaded courses, the largest first, each with the bytes its
// cache files (IsCacheFileOf, in each row's folder or the cache folder) take.
std::vector<CourseCacheUsage> CacheUsageByCourse(CCourseDB& db);

// UI thread. Deletes every stored download of the course through download management (its cache
// files, rows and list rows); the file that is playing stays. Returns how many were deleted.
int DeleteCourseDownloads(CDownloadManager& downloads, CCourseDB& db, int courseId);

}  // namespace orin
