#pragma once
// Records exchanged with the course database. Texts are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

namespace orin {

struct UserRecord {
  std::string username;
  int rememberme = 0;  // 1: the user chose to be remembered
  std::string password;
};

// Download states of a row and of a CourseFileItem.
enum DownloadState : int {
  kDownloadNone = 0,
  kDownloadRunning = 1,
  kDownloadPaused = 2,
  kDownloadWaiting = 3,
  kDownloadComplete = 4,
  kDownloadFailed = 5,
};

struct DownloadRecord {
  std::string username;
  int courseid = 0;
  int fileid = 0;
  std::string filepath;
  int progress = 0;
  int64_t filelen = 0;  // bytes; files of 2 GiB and more are common for long videos
  int dstate = kDownloadNone;
  std::string downtime;  // empty: now
};

struct LearnProgressRecord {
  std::string uuid;
  int courseid = -1;
  int fileid = -1;
  int time = -1;  // seconds watched, -1 for a document
  int page = -1;  // page reached, -1 for a video
  std::string type;
  unsigned playStart = 0;  // tracker's play start (s), not stored
  unsigned lastStop = 0;   // tracker's last stop (s), not stored
};

struct SchoolTypeRecord {
  std::string username;
  bool isFree = false;
  int orgID = 0;
  std::string orgName;
  std::string url;
};

struct AppOptionsRecord {
  std::string username;
  int downloadnum = 2;
  std::string cachepath;
};

// The media addresses of one course file, kept from the service's last reply.
struct StoredLinksRecord {
  std::string username;
  int courseid = 0;
  int fileid = 0;
  std::string mainUrl;
  std::string slaveUrl;
  std::vector<std::string> documentUrls;  // every page of a document, in order
  int documentLength = 0;
};

// Where a user left a course file.
struct ResumePointRecord {
  std::string username;
  int courseid = 0;
  int fileid = 0;
  int second = -1;  // video second, -1 when none
  int page = -1;    // document page, -1 when none
};

}  // namespace orin
