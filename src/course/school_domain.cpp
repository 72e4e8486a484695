/*
 * Looks up the signed-in user's school type and stores it. DomainUrl builds the request with an
 * escaped user name. LookUp sends it, repeating whole rounds while the host does not resolve.
 * ReadSchoolType turns a successful JSON reply into a SchoolTypeRecord, which the course database
 * then saves. Every failure returns false before SaveSchoolType, so nothing is written.
 */
#include "course/school_domain.h"

#include <chrono>
#include <thread>

#include "app/app_context.h"
#include "net/http_client.h"
#include "net/json_reply.h"
#include "net/service_request.h"
#include "storage/course_db.h"

namespace orin {
namespace {

// A user name is placed into the address as it is, except for the bytes that would end the
// request line or change the query's meaning.
std::string EscapeQueryValue(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char c : value) {
    // Only control bytes, DEL and the five listed characters are escaped; bytes from 0x80 up pass
    // unchanged. Example: "a b&c" gives "a%20b%26c": ' ' is 0x20, so kHex[2] and then kHex[0]
    // follow the '%'.
    if (c < 0x20 || c == 0x7F || c == ' ' || c == '#' || c == '%' || c == '&' || c == '+') {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 0x0F];
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

}  // namespace

CSchoolDomainLookUp::CSchoolDomainLookUp(CCourseDB& db) : db_(db) {}

std::string CSchoolDomainLookUp::DomainUrl(const std::string& hostWithPort, std::string_view userName) {
  return "http://" + hostWithPort + "/openApi/getDomainByUser?userName=" + EscapeQueryValue(userName);
}

bool CSchoolDomainLookUp::ReadSchoolType(std::string_view body, const std::string& userName, SchoolTypeRecord& record) {
  CJsonReply reply;
  if (!reply.ParseBody(body)) return false;
  bool success = false;
  if (!reply.GetBool("success", success) || !success) return false;

  SchoolTypeRecord read;
  read.username = userName;
  // A reply without "isFreeMode" counts as the free offering, and the organisation fields are then
  // not read.
  read.isFree = true;
  reply.GetBool("isFreeMode", read.isFree);
  reply.GetString("domain", read.url);
  if (!read.isFree) {
    reply.GetString("orgCompanyName", read.orgName);
    reply.GetInt("orgId", read.orgID);
  }
  // The caller's record changes only here, after "success" was true.
  record = read;
  return true;
}

bool CSchoolDomainLookUp::LookUp() const {
  CAppContext& context = GetContext();
  const std::string userName = context.UserName();
  if (userName.empty()) return false;  // nobody to look up, nothing could be stored
  const std::string url = DomainUrl(context.WebHostWithPort(), userName);
  const std::string cookie = context.ServiceCookie();

  CHttpClient client;
  bool answered = false;
  // Only a host-not-found error starts another round; an answer, or any other error, ends the
  // loop. With three rounds, the worst case adds two 500 ms pauses to the attempts.
  for (int round = 0; round < kUnresolvedHostRounds; ++round) {
    if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kUnresolvedHostPauseMs));
    answered = RequestWithRetries(client, url, cookie);
    if (answered || client.ErrorCode() != kErrorHostNotFound) break;
  }
  if (!answered || client.StatusCode() != 200 || client.Body().empty()) return false;

  SchoolTypeRecord record;
  if (!ReadSchoolType(client.Body(), userName, record)) return false;
  return db_.SaveSchoolType(record);
}

bool LookUpSchoolDomain() { return CSchoolDomainLookUp(GetCourseDB()).LookUp(); }

}  // namespace orin
