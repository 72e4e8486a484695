#pragma once
// Learning-progress reports the demo received ("/studyProgressForClient.do"): every request is
// kept in memory for tests ("/_demo/progress"); accepted ones are also appended to
// "progress.jsonl" in the data folder and read back at the next start.
#include <json/value.h>

#include <deque>
#include <mutex>
#include <string>

namespace orin::demo {

class CProgressStore {
 public:
  static constexpr size_t kCapacity = 10000;

  explicit CProgressStore(std::string data_folder);

  // Any thread. `entry` is the JSON object describing one request; a sequence number is added.
  void Add(Json::Value entry);
  Json::Value All() const;
  void Clear();

 private:
  void Load();

  std::string path_;
  mutable std::mutex lock_;  // guards entries_ and next_seq_
  std::deque<Json::Value> entries_;
  long long next_seq_ = 1;
};

}  // namespace orin::demo
