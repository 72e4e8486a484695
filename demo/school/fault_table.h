#pragma once
// Fault switches for tests: rules that make the next matching replies slow, cut, chunked, without
// length, of another status, or a refusal. Bounded: at most kMaxFaults rules at once.
#include <json/value.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "raw_query.h"

namespace orin::demo {

enum class FaultMode { Slow, Cut, Chunked, NoLength, Status, Refuse, Rate };

struct Fault {
  long long id = 0;
  std::string match;   // bytes of the raw request target; empty matches every request
  std::string server;  // "main" or a data-centre code; empty: every server
  FaultMode mode = FaultMode::Slow;
  int delay_ms = 0;         // wait before answering (every mode)
  long long cut_bytes = 0;  // Cut: body bytes sent before the connection is closed
  int status = 500;         // Status: the status to answer (body "demo fault <status>", none for 204)
  long long rate = 0;       // Rate: body bytes per second
  int remaining = 1;        // replies it still applies to; 0 = until cleared
};

class CFaultTable {
 public:
  static constexpr size_t kMaxFaults = 64;

  // Reads a rule from the "/_demo/fault" query: mode, match, server, ms, bytes, code, rate,
  // count. Sets *error and returns nullopt for a bad rule.
  static std::optional<Fault> FromQuery(const CRawQuery& query, std::string* error);
  static const char* ModeName(FaultMode mode);

  // Any thread.
  // Adds the rule; false when the table is full.
  bool Add(Fault fault, long long* id);
  // The first rule matching this request, counted as used.
  std::optional<Fault> Take(const std::string& server, const std::string& target);
  void Clear();
  Json::Value List() const;

 private:
  mutable std::mutex lock_;  // guards faults_ and next_id_
  std::vector<Fault> faults_;
  long long next_id_ = 1;
};

}  // namespace orin::demo
