#pragma once
// The last requests every server of the demo received, for tests to inspect ("/_demo/requests").
#include <json/value.h>

#include <deque>
#include <mutex>
#include <string>

namespace orin::demo {

struct RequestRecord {
  std::string server;  // "main", a data-centre code, or "udp"
  std::string method;
  std::string target;          // as received, bytes outside printable ASCII written as "%XX"
  bool raw_non_ascii = false;  // the target held raw bytes outside ASCII (the client's GBK)
  std::string host;
  std::string cookie;
  std::string user_agent;
  std::string referer;
  std::string range;
  int status = 0;
  std::string note;  // what the demo made of it, where that is not obvious
};

class CRequestLog {
 public:
  static constexpr size_t kCapacity = 2000;

  // Any thread.
  void Add(RequestRecord record);
  // The records with a sequence number above `after`, oldest first.
  Json::Value Since(long long after) const;
  void Clear();

 private:
  mutable std::mutex lock_;  // guards records_ and next_seq_
  std::deque<std::pair<long long, RequestRecord>> records_;
  long long next_seq_ = 1;
};

}  // namespace orin::demo
