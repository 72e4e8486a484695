/*
 * Fetches the service's data-centre list and turns it into a key-to-value table. Both public
 * requests go through RequestIdcTable, which builds the address from the context's web host, makes
 * up to three attempts with the user's cookie, and passes status and body to ReadIdcListReply.
 * That function's checks, in order, give the result codes. GetIdcUrls also records each listed
 * address as a service origin.
 */
#include "net/idc_list.h"

#include "app/app_context.h"
#include "net/http_client.h"
#include "net/json_reply.h"
#include "net/service_origins.h"

namespace orin {
namespace {

constexpr const char* kIdcListPath = "/idcParams.do?action=getAllIdcParams";

int RequestIdcTable(const char* keyMember, const char* valueMember, IdcTable& table, const StopCheck& stopRequested) {
  const std::string url = "http://" + GetContext().WebHostWithPort() + kIdcListPath;
  CHttpClient client;
  // A request that fails ends here with the client's error code, or kIdcRequestFailed when that
  // code is 0, and no reply is read.
  if (!RequestWithRetries(client, url, GetContext().ServiceCookie(), stopRequested)) return FailedRequestCode(client);
  return ReadIdcListReply(client.StatusCode(), client.Body(), keyMember, valueMember, table);
}

}  // namespace

int FailedRequestCode(const CHttpClient& client) {
  return client.ErrorCode() != 0 ? client.ErrorCode() : kIdcRequestFailed;
}

int ReadIdcListReply(int statusCode, std::string_view body, const char* keyMember, const char* valueMember,
                     IdcTable& table) {
  if (statusCode != 200) return kIdcListBadStatus;
  if (body.empty()) return kIdcListEmptyBody;
  CJsonReply reply;
  if (!reply.ParseBody(body)) return kIdcListNotJson;
  bool success = false;
  if (!reply.GetBool("success", success)) return kIdcListNoSuccess;
  if (!success) return kIdcListRefused;
  CJsonReply result;
  if (!reply.GetObject("result", result)) return kIdcListNoResult;
  CJsonReply list;
  if (!result.GetArray("list", list)) return kIdcListNoList;

  // With an empty array the caller's earlier entries stay, and the result is kIdcListOk if there
  // were any. With elements that are all skipped, the table ends empty and the result is
  // kIdcListEmpty.
  if (list.Size() > 0) table.clear();
  for (size_t i = 0; i < list.Size(); ++i) {
    CJsonReply entry;
    std::string key, value;
    if (!list.GetElement(i, entry) || !entry.IsObject()) continue;
    if (!entry.GetString(keyMember, key) || !entry.GetString(valueMember, value)) continue;
    table[key] = value;
  }
  return table.empty() ? kIdcListEmpty : kIdcListOk;
}

int GetIdcList(IdcTable& codes, const StopCheck& stopRequested) {
  return RequestIdcTable("idc", "idcFullname", codes, stopRequested);
}

int GetIdcUrls(IdcTable& urls, const StopCheck& stopRequested) {
  int result = RequestIdcTable("idcFullname", "idcURL", urls, stopRequested);
  // The service named these data centres: the media server may fetch course files from them.
  if (result == kIdcListOk) {
    for (const auto& [name, address] : urls) GetServiceOrigins().Add(address);
  }
  return result;
}

}  // namespace orin
