/*
 * Adds up, per course, the disk bytes of the signed-in user's cache files named by the download
 * rows, and deletes a course's downloads. CacheUsageByCourse reads every download row, groups the
 * rows by course id in a map, finds each row's folder (the folder of its stored path, or the
 * user's cache folder when the path is empty) and adds the bytes that CacheBytesOf counts there
 * for that file. DeleteCourseDownloads picks the rows of one course and hands each file to the
 * download manager.
 */
#include "course/cache_usage.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "app/app_context.h"
#include "course/cache_file_name.h"

namespace orin {
namespace {

// Keeps the path up to and including its last "/": "/a/b/c.mp4" gives "/a/b/", which CacheBytesOf
// joins directly with each entry name. A path with no "/" gives an empty folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Bytes of the regular files in `folder` that are the user's cache files of the file.
int64_t CacheBytesOf(const std::string& folder, long userId, int fileId, bool threeScreens) {
  int64_t bytes = 0;
  DIR* dir = opendir(folder.c_str());
  // A missing or unreadable folder counts as no bytes.
  if (!dir) return 0;
  while (dirent* entry = readdir(dir)) {
    if (!IsCacheFileOf(entry->d_name, userId, fileId, threeScreens)) continue;
    struct stat info {};
    // A failed stat or an entry that is not a regular file, such as a folder with a matching name,
    // adds nothing.
    if (stat((folder + entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) bytes += info.st_size;
  }
  closedir(dir);
  return bytes;
}

}  // namespace

std::vector<CourseCacheUsage> CacheUsageByCourse(CCourseDB& db) {
  CAppContext& context = GetContext();
  const std::string user = context.UserName();
  const long userId = static_cast<long>(context.UserId());
  std::vector<DownloadRecord> rows;
  std::map<int, CourseCacheUsage> courses;
  // A failed query gives the same empty list as having no downloads.
  if (!db.GetDownloadPaths(user, rows)) return {};
  const std::string cacheFolder = CacheFolderOfUser();
  for (const DownloadRecord& row : rows) {
    CourseCacheUsage& usage = courses[row.courseid];
    // A new map entry still has course id 0, so the course's name is looked up only on its first
    // row.
    if (usage.courseId == 0) {
      usage.courseId = row.courseid;
      CourseFileItem course;
      if (db.GetCourseInfo(user, row.courseid, course)) usage.courseName = course.filename;
    }
    CourseFileItem file;
    // The lesson's ".xml" only counts for a document-slave lesson; a failed look-up counts the
    // file as not three-screen.
    const bool threeScreens =
        db.GetCourseFile(user, row.courseid, row.fileid, file) && file.slavefiletype == kDocumentSlave;
    const std::string folder = row.filepath.empty() ? cacheFolder : FolderOf(row.filepath);
    // Counts rows, including ones with no bytes on disk.
    ++usage.files;
    usage.bytes += CacheBytesOf(folder, userId, row.fileid, threeScreens);
  }
  std::vector<CourseCacheUsage> result;
  // The map yields ascending course ids, and stable_sort keeps that order among courses with equal
  // bytes.
  for (auto& [id, usage] : courses) result.push_back(std::move(usage));
  std::stable_sort(result.begin(), result.end(),
                   [](const CourseCacheUsage& a, const CourseCacheUsage& b) { return a.bytes > b.bytes; });
  return result;
}

int DeleteCourseDownloads(CDownloadManager& downloads, CCourseDB& db, int courseId) {
  const std::string user = GetContext().UserName();
  std::vector<DownloadRecord> rows;
  if (!db.GetDownloadPaths(user, rows)) return 0;
  int deleted = 0;
  for (const DownloadRecord& row : rows) {
    if (row.courseid != courseId) continue;
    CourseFileItem item;
    if (!db.GetCourseFile(user, row.courseid, row.fileid, item)) continue;
    if (downloads.DeleteFileDownload(item)) ++deleted;
  }
  return deleted;
}

}  // namespace orin
