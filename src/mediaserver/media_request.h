#pragma once
// Reading the requests that the player pages send to the local media server. Pure functions:
// no sockets, no context; the server feeds them the bytes a connection has received.
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/course_file_item.h"

namespace orin {

// Bytes a request head may take before the connection is refused.
inline constexpr size_t kMaxRequestHeadBytes = 16 * 1024;

enum class HeadStatus {
  Incomplete,  // no blank line yet: wait for more bytes
  Complete,
  TooLarge,   // no blank line within kMaxRequestHeadBytes
  Malformed,  // a request line without two blanks: ignored
};

struct RequestHead {
  std::string method;
  std::string target;  // between the request line's first and second blank
  std::string host;    // the Host header's value, empty when there is none
};

// `received`: UTF-8 text of everything the connection sent so far.
HeadStatus ParseRequestHead(std::string_view received, RequestHead* head);

// True for "127.0.0.1:<port>" and "localhost:<port>" (any letter case), the only names under
// which a page of this computer reaches the server; anything else may be a rebound DNS name.
bool IsOwnHost(std::string_view host, int port);

// Request kinds by "fileType=": the file types of storage/course_file_item.h.

// "name=" searched (case-sensitive) in `target` from `from`; its value runs up to the next "&",
// or to the end of the target with `toEnd`. False when the name is missing, or when no "&"
// follows it and `toEnd` is false. `valueEnd` (may be null) receives the position of that "&"
// (the end of the target with `toEnd`).
bool ReadParameter(std::string_view target, std::string_view name, size_t from, bool toEnd, std::string* value,
                   size_t* valueEnd);

// The decimal number at the start of `text` (an optional sign, then digits), 0 when there is none.
int64_t LeadingNumber(std::string_view text);

// fileType of the target: its value up to the next "&" or the end, 0 when absent.
int RequestFileType(std::string_view target);

struct VideoRequest {
  int courseId = 0;
  int fileId = 0;
  std::string downloadUrl;  // never holds "&"
  int64_t start = 0;        // never negative
  uint64_t end = 0;
  std::string requestPath;  // the target from its second character up to "?"
};
bool ParseVideoRequest(std::string_view target, VideoRequest* request);

struct DocumentRequest {
  int slaveFileId = -1;  // -1 when not given
  int courseId = 0;
  int fileId = 0;
  std::string downloadUrl;  // runs to the end of the target
};
bool ParseDocumentRequest(std::string_view target, DocumentRequest* request);

struct LessonXmlRequest {
  int courseId = 0;
  int fileId = 0;
  std::string downloadPath;  // the value of "downloadUrl=", to the end of the target
};
bool ParseLessonXmlRequest(std::string_view target, LessonXmlRequest* request);
// The lesson XML's address on the web host: "http://" + hostWithPort + path, every
// "course.do&action" turned into "course.do?action".
std::string LessonXmlAddress(const std::string& hostWithPort, const std::string& downloadPath);

struct StatusReport {
  int courseId = 0;
  int fileId = 0;
  std::string text;  // "status=play", "page=4", or empty when the status is the last parameter
  // "position=N&" (our pages): the second the video stands at, kept as where the learner left it;
  // such a report has no text. -1 in every other report.
  int second = -1;
};
// False when the target is no "palyStatus.do?" report or misses a required parameter. A status
// comes before a page, a page before a position.
bool ParseStatusReport(std::string_view target, StatusReport* report);

}  // namespace orin
