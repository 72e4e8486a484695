/*
 * Keeps the most recent kCapacity request records in a deque under lock_. Each record is paired
 * with a sequence number, which Since uses as a cursor.
 */
#include "request_log.h"

namespace orin::demo {

void CRequestLog::Add(RequestRecord record) {
  std::lock_guard<std::mutex> guard(lock_);
  // next_seq_ survives both Clear and eviction, so a test that passes its last seen number to
  // Since gets only newer records.
  records_.emplace_back(next_seq_++, std::move(record));
  // Once the log is full the oldest record is dropped, so a reader that polls too rarely misses
  // records.
  if (records_.size() > kCapacity) records_.pop_front();
}

Json::Value CRequestLog::Since(long long after) const {
  std::lock_guard<std::mutex> guard(lock_);
  Json::Value list(Json::arrayValue);
  for (const auto& [seq, record] : records_) {
    if (seq <= after) continue;
    Json::Value item(Json::objectValue);
    item["seq"] = static_cast<Json::Int64>(seq);
    item["server"] = record.server;
    item["method"] = record.method;
    item["target"] = record.target;
    item["rawNonAscii"] = record.raw_non_ascii;
    item["host"] = record.host;
    item["cookie"] = record.cookie;
    item["userAgent"] = record.user_agent;
    item["referer"] = record.referer;
    item["range"] = record.range;
    item["status"] = record.status;
    if (!record.note.empty()) item["note"] = record.note;
    list.append(item);
  }
  return list;
}

void CRequestLog::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  records_.clear();
}

}  // namespace orin::demo
