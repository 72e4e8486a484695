#pragma once
// The service's list of data centres (code, display name, base address), in the two forms the
// client uses: code -> display name for the speed test, display name -> base address for the
// player. Both tables are ordered by key.
#include <map>
#include <string>
#include <string_view>

#include "net/service_request.h"

namespace orin {

using IdcTable = std::map<std::string, std::string>;

// Results of the list request. After three failed attempts the result is instead the HTTP
// client's error code (kErrorHostNotFound when the network is missing), or kIdcRequestFailed when
// the client had none to give.
enum IdcListResult : int {
  kIdcListOk = 0,
  kIdcListBadStatus = 1,
  kIdcListEmptyBody = 2,
  kIdcListNotJson = 3,
  kIdcListNoSuccess = 4,
  kIdcListRefused = 5,
  kIdcListNoResult = 6,
  kIdcListNoList = 7,
  kIdcListEmpty = 8,
};
// A request that failed without an error code of its own (an address that does not parse).
constexpr int kIdcRequestFailed = -1;

// The calling worker's thread. Asks the service (web host with its port, the signed-in user's
// cookie) for the list and fills `codes` ("idc" -> "idcFullname") or `urls` ("idcFullname" ->
// "idcURL"). `stopRequested` (optional) ends the attempts early.
int GetIdcList(IdcTable& codes, const StopCheck& stopRequested = {});
int GetIdcUrls(IdcTable& urls, const StopCheck& stopRequested = {});

// Any thread. Reads one reply of the list request into `table` with the members that make its
// key and value. When the list has elements the table is emptied first; elements lacking either
// member are skipped, a repeated key keeps the later value.
int ReadIdcListReply(int statusCode, std::string_view body, const char* keyMember, const char* valueMember,
                     IdcTable& table);

// The client's error code after three failed attempts, never 0.
int FailedRequestCode(const CHttpClient& client);

}  // namespace orin
