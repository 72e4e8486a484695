/*
 * Runs one data centre's speed test on its own thread. Run clears the results, asks the service
 * for the test file's address from this centre, and only when that gives kLinkOk and no stop is
 * requested does it download from that address and count bytes until the window ends. resultCode_
 * ends as a LinkResult or the HTTP client's failure code, and receivedBytes_ stays 0 whenever a
 * step fails. LinkUrl and ReadLinkReply are static, so they can be used without a thread.
 */
#include "net/test_idc_item_task.h"

#include <climits>

#include "app/app_context.h"
#include "common/format_text.h"
#include "common/log.h"
#include "net/http_client.h"
#include "net/idc_list.h"
#include "net/json_reply.h"
#include "platform/tick.h"

namespace orin {
namespace {

// Byte counts stop at INT_MAX rather than wrapping on a very fast link.
int AddSaturated(int count, int more) { return count > INT_MAX - more ? INT_MAX : count + more; }

}  // namespace

CTestIdcItemTask::CTestIdcItemTask(std::string code, int courseId, int fileId, std::string type, unsigned windowMs)
    : code_(std::move(code)), courseId_(courseId), fileId_(fileId), type_(std::move(type)), windowMs_(windowMs) {}

CTestIdcItemTask::~CTestIdcItemTask() { EndThread(false); }

std::string CTestIdcItemTask::LinkUrl(const std::string& webHostWithPort, int fileId, const std::string& userName,
                                      const std::string& type, const std::string& code) {
  return "http://" + webHostWithPort +
         FormatText("/player.do?action=getLink&id=%d&username=%s&type=%s&idc=%s", fileId, userName.c_str(),
                    type.c_str(), code.c_str());
}

// The checks run in order and the first that fails decides the code, so a 404 gives kLinkBadStatus
// whatever the body holds.
int CTestIdcItemTask::ReadLinkReply(int statusCode, const std::string& body, std::string& address) {
  if (statusCode != 200) return kLinkBadStatus;
  if (body.empty()) return kLinkEmptyBody;
  CJsonReply reply;
  if (!reply.ParseBody(body)) return kLinkNotJson;
  bool success = false;
  if (!reply.GetBool("success", success)) return kLinkNoSuccess;
  // A refusal leaves the address empty; the download then fails and counts nothing.
  if (!success) return kLinkOk;
  if (reply.GetString("path", address)) return kLinkOk;
  CJsonReply pages;
  // "path" is tried first; only without it does the first element of "swfPath" become the address.
  if (reply.GetArray("swfPath", pages)) {
    pages.GetElementString(0, address);
    return kLinkOk;
  }
  return kLinkNoAddress;
}

int CTestIdcItemTask::RequestTestAddress() {
  // A negative file id is refused before anything is sent.
  if (fileId_ < 0) return kLinkBadFileId;
  const CAppContext& context = GetContext();
  const std::string url = LinkUrl(context.WebHostWithPort(), fileId_, context.UserName(), type_, code_);
  CHttpClient client;
  // The retries get a check of StopRequested, so a stop from the owner can end them early.
  if (!RequestWithRetries(client, url, context.ServiceCookie(), [this] { return StopRequested(); })) {
    return FailedRequestCode(client);
  }
  return ReadLinkReply(client.StatusCode(), client.Body(), testAddress_);
}

void CTestIdcItemTask::MeasureDownload() {
  // The clock starts before the connection opens, so opening and reading the head use up part of
  // the window.
  const uint64_t start = TickCountMs();
  CHttpClient client;
  bool opened = false;
  for (int attempt = 0; attempt < kServiceRequestAttempts && !opened && !StopRequested(); ++attempt) {
    opened = client.Open(testAddress_, "") && client.ReceiveHead();
  }
  if (opened) {
    uint32_t contentLength = 0;
    client.ParseHead(contentLength);
    // A reply other than 200 counts no bytes and leaves resultCode_ at kLinkOk.
    if (client.StatusCode() == 200) CountBytes(client, start);
  } else {
    resultCode_ = FailedRequestCode(client);
  }
  if (!StopRequested() && !code_.empty()) {
    Log("~~~~IDC : %s, Recv Length = %d~~~~\r\nDLUrl=%s\r\n", code_.c_str(), receivedBytes_, testAddress_.c_str());
  }
  client.Close();
}

// Connection and head time count within the window, so every centre gets the same ten seconds.
void CTestIdcItemTask::CountBytes(CHttpClient& client, uint64_t start) {
  receivedBytes_ = client.Buffered();
  char buffer[kBufferSize];
  // Unsigned tick difference: with a 10000 ms window, the loop ends once 10000 ms have passed
  // since start.
  while (TickCountMs() - start < windowMs_ && !StopRequested()) {
    int received = client.ReceiveSome(buffer, sizeof buffer);
    // The reply ended or the connection failed: nothing more comes in this window, and asking
    // again would only spin.
    if (received <= 0) break;
    receivedBytes_ = AddSaturated(receivedBytes_, received);
  }
}

void CTestIdcItemTask::Run() {
  // The results are reset, so running the task again starts from zero.
  receivedBytes_ = 0;
  testAddress_.clear();
  resultCode_ = RequestTestAddress();
  if (resultCode_ != kLinkOk || StopRequested()) return;
  MeasureDownload();
}

}  // namespace orin
