#pragma once
// The play permissions the demo granted ("/course.do?action=statistic"): each uuid with the user,
// course and file it was issued for. The progress reply marks reports whose uuid was issued here;
// the web site's learning record lists what each learner opened.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orin::demo {

struct PlayGrant {
  std::string uuid;
  std::string username;
  int course_id = 0;
  int file_id = 0;
};

class CPlayGrants {
 public:
  // Any thread.
  void Add(PlayGrant grant) {
    std::lock_guard<std::mutex> guard(lock_);
    std::string uuid = grant.uuid;
    grants_[uuid] = std::move(grant);
  }
  bool Issued(const std::string& uuid) const {
    std::lock_guard<std::mutex> guard(lock_);
    return grants_.count(uuid) > 0;
  }
  // The grants of one user, in uuid order (the order they were issued).
  std::vector<PlayGrant> OfUser(const std::string& username) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<PlayGrant> found;
    for (const auto& [uuid, grant] : grants_) {
      if (grant.username == username) found.push_back(grant);
    }
    return found;
  }

 private:
  mutable std::mutex lock_;                  // guards grants_
  std::map<std::string, PlayGrant> grants_;  // by uuid
};

}  // namespace orin::demo
