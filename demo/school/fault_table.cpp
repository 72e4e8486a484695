/*
 * Parses, stores and hands out the rules of the demo's fault switch. FromQuery turns a query into
 * a Fault, checking each number against its range and filling in defaults. Add gives the rule the
 * next id and appends it under lock_, up to kMaxFaults. Take gives a caller the first rule that
 * matches and counts one use of it. List reports the rules as JSON under the same names the query
 * uses ("ms", "bytes", "code").
 */
#include "fault_table.h"

namespace orin::demo {
namespace {

struct ModeEntry {
  FaultMode mode;
  const char* name;
};

constexpr ModeEntry kModes[] = {
    {FaultMode::Slow, "slow"},         {FaultMode::Cut, "cut"},       {FaultMode::Chunked, "chunked"},
    {FaultMode::NoLength, "nolength"}, {FaultMode::Status, "status"}, {FaultMode::Refuse, "refuse"},
    {FaultMode::Rate, "rate"},
};

// A non-negative number parameter within [low, high]; `fallback` when missing.
bool ReadNumber(const CRawQuery& query, const char* name, long long low, long long high, long long fallback,
                long long* value, std::string* error) {
  // An absent parameter takes `fallback` as given; only values present in the query are
  // range-checked.
  if (!query.Has(name)) {
    *value = fallback;
    return true;
  }
  auto number = query.Integer(name);
  // A value that is not a number and one out of range get the same message: "code=700" gives
  // ""code" must be a number from 200 to 599".
  if (!number || *number < low || *number > high) {
    *error =
        std::string("\"") + name + "\" must be a number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  }
  *value = *number;
  return true;
}

}  // namespace

const char* CFaultTable::ModeName(FaultMode mode) {
  for (const ModeEntry& entry : kModes) {
    if (entry.mode == mode) return entry.name;
  }
  // "?" is returned for a mode that kModes does not list.
  return "?";
}

std::optional<Fault> CFaultTable::FromQuery(const CRawQuery& query, std::string* error) {
  Fault fault;
  // Text gives the UTF-8 reading, so the comparison below is exact and case-sensitive, and "Slow"
  // is refused.
  std::string mode = query.Text("mode");
  bool known = false;
  for (const ModeEntry& entry : kModes) {
    if (mode == entry.name) {
      fault.mode = entry.mode;
      known = true;
    }
  }
  if (!known) {
    *error = "\"mode\" must be one of slow, cut, chunked, nolength, status, refuse, rate";
    return std::nullopt;
  }
  fault.match = query.Bytes("match");  // compared with the raw target, so raw bytes as well
  fault.server = query.Bytes("server");
  long long delay, cut, status, rate, count;
  // The || chain stops at the first bad parameter, so *error names only that one. The defaults are
  // ms 2000 for slow and 0 otherwise, code 500, rate 65536 and count 1.
  if (!ReadNumber(query, "ms", 0, 60000, fault.mode == FaultMode::Slow ? 2000 : 0, &delay, error) ||
      !ReadNumber(query, "bytes", 0, 1LL << 40, 0, &cut, error) ||
      !ReadNumber(query, "code", 200, 599, 500, &status, error) ||
      !ReadNumber(query, "rate", 1, 1LL << 40, 65536, &rate, error) ||
      !ReadNumber(query, "count", 0, 1000000, 1, &count, error)) {
    return std::nullopt;
  }
  // "bytes" must appear in the query for cut, even though ReadNumber would already have filled in
  // 0.
  if (fault.mode == FaultMode::Cut && !query.Has("bytes")) {
    *error = "mode cut needs \"bytes\"";
    return std::nullopt;
  }
  fault.delay_ms = static_cast<int>(delay);
  fault.cut_bytes = cut;
  fault.status = static_cast<int>(status);
  fault.rate = rate;
  fault.remaining = static_cast<int>(count);
  return fault;
}

bool CFaultTable::Add(Fault fault, long long* id) {
  std::lock_guard<std::mutex> guard(lock_);
  if (faults_.size() >= kMaxFaults) return false;
  // next_id_ is not reset, not even by Clear, so ids stay unique for as long as the table exists.
  fault.id = next_id_++;
  *id = fault.id;
  faults_.push_back(fault);
  return true;
}

std::optional<Fault> CFaultTable::Take(const std::string& server, const std::string& target) {
  std::lock_guard<std::mutex> guard(lock_);
  // Rules are tried in the order they were added. An empty server or match acts as a wildcard, and
  // match is found as a substring of the raw target.
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!it->server.empty() && it->server != server) continue;
    if (!it->match.empty() && target.find(it->match) == std::string::npos) continue;
    Fault taken = *it;
    // The caller gets the copy made before the decrement. With count 2, the first Take returns
    // remaining 2 and leaves 1; the second returns 1 and erases the rule. A rule with remaining 0
    // is not decremented, so it stays until Clear. The function returns straight after erase, so
    // the iterator is not used again.
    if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
    return taken;
  }
  return std::nullopt;
}

void CFaultTable::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  faults_.clear();
}

Json::Value CFaultTable::List() const {
  std::lock_guard<std::mutex> guard(lock_);
  Json::Value list(Json::arrayValue);
  for (const Fault& fault : faults_) {
    Json::Value item(Json::objectValue);
    item["id"] = static_cast<Json::Int64>(fault.id);
    item["mode"] = ModeName(fault.mode);
    item["match"] = fault.match;
    item["server"] = fault.server;
    item["ms"] = fault.delay_ms;
    item["bytes"] = static_cast<Json::Int64>(fault.cut_bytes);
    item["code"] = fault.status;
    item["rate"] = static_cast<Json::Int64>(fault.rate);
    item["remaining"] = fault.remaining;
    list.append(item);
  }
  return list;
}

}  // namespace orin::demo
