#pragma once
// Records exchanged with the course database. Texts are UTF-8.
#include <string>

namespace orin {

struct UserRecord {
  std::string username;
  int rememberme = 0;  // 1: the user chose to be remembered
  std::string password;
};

struct DownloadRecord {
  std::string username;
  int courseid = 0;
  int fileid = 0;
  std::string filepath;
  int progress = 0;
  int filelen = 0;
  int dstate = 0;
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

}  // namespace orin
