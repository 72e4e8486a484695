/*
 * Sends each stored learning-progress report of a user to the service, one request per report.
 * UploadLearnProgress reads the reports and builds each address with LearnProgressUrl. SendReport
 * makes up to three attempts through RequestWithRetries and tells the loop whether to go on.
 * HandleReply deletes a report from the database only on a reply with "success": true. The stop
 * check is read before the loop, before each report and after each failed attempt.
 */
#include "net/learn_progress_upload.h"

#include <vector>

#include "app/app_context.h"
#include "common/format_text.h"
#include "common/log.h"
#include "net/http_client.h"
#include "net/json_reply.h"
#include "storage/course_db.h"

namespace orin {
namespace {

// Whether the upload goes on with the next report after one report's request.
enum class ReportOutcome { GoOn, EndUpload };

bool Stopped(const StopCheck& stopRequested) { return stopRequested && stopRequested(); }

void LogRequestFailure(const CHttpClient& client, const std::string& url) {
  if (client.ErrorCode() == kErrorHostNotFound) {
    Log("%s", client.ErrorText().c_str());
  } else {
    Log("Error : Request URL failed. [errorcode = %d] [URL = %s]", client.ErrorCode(), url.c_str());
  }
}

// Reads a 200 reply: an accepted report is deleted; a refusal is logged; anything else is passed
// over silently. The report stays unless it was accepted.
void HandleReply(CCourseDB& db, const LearnProgressRecord& report, const CHttpClient& client, const std::string& url) {
  CJsonReply reply;
  bool success = false;
  // A body that does not parse, or lacks a boolean "success", leaves the report stored and logs
  // nothing.
  if (!reply.ParseBody(client.Body()) || !reply.GetBool("success", success)) return;
  if (success) {
    db.DeleteLearnProgress(report);
    Log("Infor : Send a learn-progress successfully. [request = %s]", url.c_str());
    return;
  }
  std::string message;
  if (reply.GetString("message", message)) Log("Error : Response not expected. [errormessage = %s]", message.c_str());
}

ReportOutcome SendReport(CCourseDB& db, const LearnProgressRecord& report, const std::string& url,
                         const std::string& cookie, const StopCheck& stopRequested) {
  CHttpClient client;
  if (!RequestWithRetries(client, url, cookie, stopRequested)) {
    // Stopped after a failed attempt: the upload ends without the failure line.
    if (!Stopped(stopRequested)) LogRequestFailure(client, url);
    // The remaining reports are not tried, so each of them does not make three more attempts after
    // this one failed three times.
    return ReportOutcome::EndUpload;
  }
  if (client.StatusCode() != 200) {
    Log("Error : Request URL for sending learn-progresses failed. [statuscode = %d] [requestedlog = %s] [URL = %s]",
        client.StatusCode(), client.LogText().c_str(), url.c_str());
    // A non-200 status is logged and the loop moves to the next report; this one stays stored.
    return ReportOutcome::GoOn;
  }
  HandleReply(db, report, client, url);
  return ReportOutcome::GoOn;
}

}  // namespace

std::string LearnProgressUrl(const std::string& webHostWithPort, const std::string& userName,
                             const LearnProgressRecord& report) {
  // A page of -1 marks a time report. Page 5 sends studyTime 5 with isPdf true; page -1 with time
  // 120 sends studyTime 120 with isPdf false.
  const bool isDocument = report.page != -1;
  const int studyTime = isDocument ? report.page : report.time;
  return "http://" + webHostWithPort +
         FormatText(
             "/studyProgressForClient.do?username=%s&result=[{\"id\":%d,\"type\":\"%s\",\"uuid\":%s,"
             "\"studyTime\":%d,\"isPdf\":%s}]",
             userName.c_str(), report.fileid, report.type.c_str(), report.uuid.c_str(), studyTime,
             isDocument ? "true" : "false");
}

void UploadLearnProgress(CCourseDB& db, const std::string& userName, const StopCheck& stopRequested) {
  std::vector<LearnProgressRecord> reports;
  db.GetLearnProgresses(userName, reports);
  if (reports.empty() || Stopped(stopRequested)) return;

  // Host and cookie are read once, so every report in one run uses the same values.
  const std::string host = GetContext().WebHostWithPort();
  const std::string cookie = GetContext().ServiceCookie();
  for (const LearnProgressRecord& report : reports) {
    if (Stopped(stopRequested)) return;
    const std::string url = LearnProgressUrl(host, userName, report);
    if (SendReport(db, report, url, cookie, stopRequested) == ReportOutcome::EndUpload) return;
  }
}

}  // namespace orin
