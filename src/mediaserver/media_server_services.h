#pragma once
// What the media server needs from the rest of the client, handed to it at construction: the
// signed-in user and download options of the application context, the download slots, the
// learning-progress tracker, the course database's downloads and resume points, the check that a
// download address belongs to the service, the download engine and the folder of the player
// pages. A test gives the server its own instances instead of the process-wide ones.
//
// Every method may be called from any of the server's threads.
#include <string>

#include "app/active_downloads.h"
#include "common/records.h"
#include "course/fetch_engine.h"

namespace orin {

class IMediaServerServices {
 public:
  virtual ~IMediaServerServices() = default;

  // Signed-in user and download options.
  virtual int UserId() = 0;
  virtual std::string UserName() = 0;
  // The configured web host with its port (lesson XML is fetched from there).
  virtual std::string WebHostWithPort() = 0;
  virtual AppOptionsRecord DownloadOptions() = 0;
  // The cache folder used when the options name none (ends with "/").
  virtual std::string DefaultCacheFolder() = 0;

  // Download slots: see CAppContext::AddActiveDownload.
  virtual int ActiveDownloadCount() = 0;
  virtual void AddActiveDownload(DownloadPair& pair, bool displaceOldest) = 0;

  // A play status reported by a player page, for the learning-progress tracker.
  virtual void ReportStatus(int courseId, int fileId, const std::string& status) = 0;
  // Where the signed-in user left a file as a player page reports it: the second of a video, the
  // page of a document (-1: the other one stays as stored).
  virtual void RememberResumePoint(int courseId, int fileId, int second, int page) = 0;

  // The user's download record of a file; false when there is none.
  virtual bool QueryDownload(const std::string& user, int courseId, int fileId, DownloadRecord& record) = 0;

  // True when `url` may be fetched for a player: an address of the service, never the media
  // server itself on `mediaServerPort`.
  virtual bool IsServiceAddress(const std::string& url, int mediaServerPort) = 0;

  // The download engine media requests go to.
  virtual IFetchEngine* FetchEngine() = 0;
  // The folder of the player pages ("Flash/" in the program folder; ends with "/").
  virtual std::string FlashFolder() = 0;
};

// The process-wide services: the application context, the course database, the service origins,
// the engine of GetFetchEngine() and the program folder. Lives until the process ends.
IMediaServerServices& ProcessMediaServerServices();

}  // namespace orin
