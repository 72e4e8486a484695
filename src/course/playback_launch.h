#pragma once
// Playing a course file: the play-permission and download-link requests, the movie address, the
// hand-over to the Flash window and the bookkeeping around it (download row, learning progress,
// playing file). The windows are reached through IPlaybackWindows and the message bus.
//
// Everything runs on the UI thread; the requests block it (up to three attempts each).
#include <string>

#include "course/download_list_view.h"
#include "course/file_links.h"
#include "course/playback_windows.h"
#include "storage/course_db.h"
#include "storage/course_file_item.h"

namespace orin {

class CPlaybackLaunch {
 public:
  // Interface texts (number, built-in text).
  static constexpr int kFlashMissingText = 110;     // "请安装Flash Player ActiveX !"
  static constexpr int kFlashMissingCaption = 111;  // "未安装Flash"
  static constexpr int kPlayErrorCaption = 112;     // "播放课件错误"
  static constexpr int kQueryFailedText = 132;      // "查询uuid失败,Error=%s ！"

  // `windows` and `db` must outlive the object.
  CPlaybackLaunch(IPlaybackWindows& windows, CCourseDB& db);

  // UI thread. The download list whose element is marked playing; nullptr while there is none.
  void SetDownloadListView(IDownloadListView* view) { view_ = view; }

  // UI thread. Opens or reuses the play window for `item` of `course` and starts playback; false
  // for a file that cannot be played here (Flash courseware, double video) or when the movie was
  // not loaded.
  bool PlayFile(const CourseFileItem& course, const CourseFileItem& item);
  // UI thread. Requests, movie address, hand-over to the Flash window, bookkeeping.
  bool LoadMovie(const CourseFileItem& item);
  // UI thread. The permission request (when `checkPermission`) and then the download-link
  // request; false as soon as one fails (`links.errorText` says why).
  bool GetFileLinks(const CourseFileItem& item, FileLinks& links, bool checkPermission);
  bool QueryPlayPermission(const CourseFileItem& item, FileLinks& links);
  bool GetDownloadLinks(const CourseFileItem& item, FileLinks& links);

  // Any thread. The media address on the configured default file server.
  static std::string SubstituteFileServer(const std::string& address);

  // Any thread. The request addresses on the configured web host.
  static std::string PermissionUrl(const CourseFileItem& item, const std::string& userName,
                                   const std::string& passwordText, const std::string& clientKey);
  static std::string DownloadLinksUrl(const CourseFileItem& item, const std::string& userName,
                                      const std::string& dataCentre);

  // UI thread. Keeps the links the service gave for `item`, for playing it from the cache while
  // the service cannot be reached.
  void StoreLinks(const CourseFileItem& item, const FileLinks& links);
  // UI thread. The signed-in user's download of `item` is complete and its file is still there.
  bool CompleteInCache(const CourseFileItem& item);

 private:
  // The links stored when the file was last played or downloaded, for a file complete in the
  // cache while the service cannot be reached. False when there are none to use.
  bool LinksForOfflinePlay(const CourseFileItem& item, FileLinks& links);
  void ResumePosition(const CourseFileItem& item, int& start, int& lastPage);

  IPlaybackWindows& windows_;
  CCourseDB& db_;
  IDownloadListView* view_ = nullptr;
};

// A key for a viewing the service did not name (played without reaching it): decimal digits, as
// the service's own, unique within this computer.
std::string LocalViewingUuid();

}  // namespace orin
