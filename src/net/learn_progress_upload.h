#pragma once
// Delivering the stored learning-progress reports to the service: one request per report; a
// report the service accepted is deleted, every other one stays stored for a later upload.
#include <string>

#include "common/records.h"
#include "net/service_request.h"

namespace orin {

class CCourseDB;

// Any thread. The request address of one report: "http://" + web host (with its port) +
// "/studyProgressForClient.do?…" with the report as a one-element JSON array, sent as composed.
// studyTime is the page when the report has one, else the seconds; isPdf says which.
std::string LearnProgressUrl(const std::string& webHostWithPort, const std::string& userName,
                             const LearnProgressRecord& report);

// The upload task's thread. Sends every stored report of `userName`, in the order read, with the
// signed-in user's cookie, until done or `stopRequested` says so. Three failed attempts on one
// report end the whole upload; a refused or unreadable reply affects only its own report. Every
// outcome goes to the program log.
void UploadLearnProgress(CCourseDB& db, const std::string& userName, const StopCheck& stopRequested);

}  // namespace orin
