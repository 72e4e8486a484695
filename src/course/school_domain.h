#pragma once
// The school domain look-up: after a sign-in, asks the service whether the user belongs to the
// free offering or to a school with its own address, and stores the answer as the user's school
// type.
#include <string>
#include <string_view>

#include "common/records.h"

namespace orin {

class CCourseDB;

class CSchoolDomainLookUp {
 public:
  // While the host name does not resolve, the three attempts of a request are repeated this many
  // times in all, a short pause apart, and the look-up then fails: a missing network must not hold
  // the UI thread for ever.
  static constexpr int kUnresolvedHostRounds = 3;
  static constexpr int kUnresolvedHostPauseMs = 500;

  explicit CSchoolDomainLookUp(CCourseDB& db);

  // UI thread; blocks for the length of the requests. True when the service answered with
  // success and the user's school type was stored. A failure stores nothing, so the previous
  // school type stays.
  bool LookUp() const;

  // Any thread. The address for a user on the configured web host.
  static std::string DomainUrl(const std::string& hostWithPort, std::string_view userName);
  // Any thread. The record that a reply body gives for `userName`; false when the body is not a
  // JSON object or "success" is not true.
  static bool ReadSchoolType(std::string_view body, const std::string& userName, SchoolTypeRecord& record);

 private:
  CCourseDB& db_;
};

// UI thread. The look-up with the process-wide course database.
bool LookUpSchoolDomain();

}  // namespace orin
