/*
 * Keeps progress reports in a bounded deque under lock_ and appends the accepted ones to a
 * JSON-lines file. The constructor reloads that file, so entries from earlier runs come first.
 */
#include "progress_store.h"

#include <cstdio>
#include <sstream>

#include "demo_files.h"
#include "demo_text.h"

namespace orin::demo {

// path_ is a plain concatenation, so data_folder must end with a path separator.
CProgressStore::CProgressStore(std::string data_folder) : path_(data_folder + "progress.jsonl") { Load(); }

void CProgressStore::Add(Json::Value entry) {
  std::lock_guard<std::mutex> guard(lock_);
  // The number is set before the entry is written, and Clear does not reset it. A failed append is
  // only reported on stderr; the entry is still kept in memory.
  entry["seq"] = static_cast<Json::Int64>(next_seq_++);
  if (entry.get("accepted", false).asBool() && !AppendToFile(path_, ToJson(entry) + "\n")) {
    std::fprintf(stderr, "demo school: cannot append to %s\n", path_.c_str());
  }
  entries_.push_back(std::move(entry));
  if (entries_.size() > kCapacity) entries_.pop_front();
}

Json::Value CProgressStore::All() const {
  std::lock_guard<std::mutex> guard(lock_);
  Json::Value list(Json::arrayValue);
  for (const Json::Value& entry : entries_) list.append(entry);
  return list;
}

void CProgressStore::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
}

void CProgressStore::Load() {
  auto text = ReadWholeFile(path_);
  if (!text) return;
  std::istringstream lines(*text);
  std::string line;
  // Reloaded entries are renumbered from 1 in file order, so their seq can differ from the one
  // that was written.
  while (std::getline(lines, line)) {
    auto entry = ParseJson(line);
    if (!entry || !entry->isObject()) continue;  // a line cut by a crash is passed over
    (*entry)["seq"] = static_cast<Json::Int64>(next_seq_++);
    (*entry)["fromEarlierRun"] = true;
    entries_.push_back(*entry);
    if (entries_.size() > kCapacity) entries_.pop_front();
  }
}

}  // namespace orin::demo
