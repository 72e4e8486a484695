/*
 * Parses the HTTP request head a connection received, and the query parameters of the player
 * pages' targets, into plain structs with no state of their own. ParseRequestHead splits out the
 * method, the target and the Host value. The Parse functions then pull named values in a fixed
 * order through ReadParameter, LeadingNumber and ClampToInt, each search starting where the
 * previous value ended. A missing parameter, or a missing "&" after one, makes a parse fail;
 * output is written only on success.
 */
#include "mediaserver/media_request.h"

#include <limits>

namespace orin {
namespace {

// Searched as it stands; ParseStatusReport reads parameters only after it.
constexpr std::string_view kStatusPage = "palyStatus.do?";

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Reads one parameter as a number; false when it is missing.
bool ReadNumber(std::string_view target, std::string_view name, size_t from, bool toEnd, int64_t* number,
                size_t* valueEnd) {
  std::string value;
  if (!ReadParameter(target, name, from, toEnd, &value, valueEnd)) return false;
  *number = LeadingNumber(value);
  return true;
}

// Numbers beyond int saturate: 3000000000 becomes 2147483647.
int ClampToInt(int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

HeadStatus ParseRequestHead(std::string_view received, RequestHead* head) {
  size_t blankLine = received.find("\r\n\r\n");
  if (blankLine == std::string_view::npos) {
    // AppendRequestHead keeps at most kMaxRequestHeadBytes, so a full buffer without a blank line
    // can never complete and is refused.
    return received.size() >= kMaxRequestHeadBytes ? HeadStatus::TooLarge : HeadStatus::Incomplete;
  }
  // The head, including its blank line, must fit within the limit.
  if (blankLine + 4 > kMaxRequestHeadBytes) return HeadStatus::TooLarge;
  // Keeps the last header line's CR LF, so every line in text ends with one and the find in the
  // loop below always succeeds.
  std::string_view text = received.substr(0, blankLine + 2);
  size_t lineEnd = text.find("\r\n");
  std::string_view requestLine = text.substr(0, lineEnd);
  size_t firstBlank = requestLine.find(' ');
  size_t secondBlank = firstBlank == std::string_view::npos ? firstBlank : requestLine.find(' ', firstBlank + 1);
  // "GET /x" has one blank and is Malformed, while "GET /x HTTP/1.1" gives method GET and target
  // /x.
  if (secondBlank == std::string_view::npos) return HeadStatus::Malformed;
  *head = RequestHead{};
  head->method = std::string(requestLine.substr(0, firstBlank));
  head->target = std::string(requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1));
  bool hostSeen = false;
  for (size_t start = lineEnd + 2; start < text.size();) {
    size_t end = text.find("\r\n", start);
    std::string_view line = text.substr(start, end - start);
    start = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || Lower(Trim(line.substr(0, colon))) != "host") continue;
    std::string value(Trim(line.substr(colon + 1)));
    // Two different Host headers name no host at all.
    head->host = hostSeen && value != head->host ? std::string() : value;
    hostSeen = true;
  }
  return HeadStatus::Complete;
}

bool IsOwnHost(std::string_view host, int port) {
  std::string wanted = ":" + std::to_string(port);
  std::string lower = Lower(host);
  return lower == "127.0.0.1" + wanted || lower == "localhost" + wanted;
}

bool ReadParameter(std::string_view target, std::string_view name, size_t from, bool toEnd, std::string* value,
                   size_t* valueEnd) {
  if (from > target.size()) return false;
  size_t found = target.find(name, from);
  if (found == std::string_view::npos) return false;
  size_t begin = found + name.size();
  size_t end = toEnd ? target.size() : target.find('&', begin);
  if (end == std::string_view::npos) return false;
  *value = std::string(target.substr(begin, end - begin));
  if (valueEnd) *valueEnd = end;
  return true;
}

int64_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Stops before a digit that could overflow and returns the digits read so far, so an overlong
    // number yields its shorter prefix instead of wrapping.
    if (value > (std::numeric_limits<int64_t>::max() - 9) / 10) return negative ? -value : value;  // saturate
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

int RequestFileType(std::string_view target) {
  size_t found = target.find("fileType=");
  if (found == std::string_view::npos) return 0;
  // 9 is the length of "fileType="; without a following "&" the value runs to the end.
  size_t begin = found + 9;
  size_t end = target.find('&', begin);
  return ClampToInt(LeadingNumber(target.substr(begin, end == std::string_view::npos ? end : end - begin)));
}

bool ParseVideoRequest(std::string_view target, VideoRequest* request) {
  VideoRequest parsed;
  int64_t number = 0;
  size_t at = 0;
  // The parameters must come in this order, each searched from the "&" that ended the previous
  // value; end= runs to the end of the target.
  if (!ReadNumber(target, "courseId=", 0, false, &number, &at)) return false;
  parsed.courseId = ClampToInt(number);
  if (!ReadNumber(target, "fileId=", at, false, &number, &at)) return false;
  parsed.fileId = ClampToInt(number);
  if (!ReadParameter(target, "downloadUrl=", at, false, &parsed.downloadUrl, &at)) return false;
  if (!ReadNumber(target, "start=", at, false, &number, &at)) return false;
  parsed.start = number < 0 ? 0 : number;
  if (!ReadNumber(target, "end=", at, true, &number, &at)) return false;
  parsed.end = number < 0 ? 0 : static_cast<uint64_t>(number);
  size_t question = target.find('?');
  if (question == std::string_view::npos || target.empty()) return false;
  // For "/play.flv?courseId=..." this gives "play.flv".
  parsed.requestPath = std::string(target.substr(1, question - 1));
  *request = std::move(parsed);
  return true;
}

bool ParseDocumentRequest(std::string_view target, DocumentRequest* request) {
  DocumentRequest parsed;
  int64_t number = 0;
  size_t at = 0;
  // Optional and searched from the start. With toEnd its value is the rest of the target, of which
  // LeadingNumber reads only the leading number.
  if (ReadNumber(target, "slaveFileId=", 0, true, &number, nullptr)) parsed.slaveFileId = ClampToInt(number);
  if (!ReadNumber(target, "courseId=", 0, false, &number, &at)) return false;
  parsed.courseId = ClampToInt(number);
  if (!ReadNumber(target, "fileId=", at, false, &number, &at)) return false;
  parsed.fileId = ClampToInt(number);
  if (!ReadParameter(target, "downloadUrl=", at, true, &parsed.downloadUrl, nullptr)) return false;
  *request = std::move(parsed);
  return true;
}

bool ParseLessonXmlRequest(std::string_view target, LessonXmlRequest* request) {
  LessonXmlRequest parsed;
  size_t urlAt = target.find("downloadUrl=");
  if (urlAt == std::string_view::npos) return false;
  parsed.downloadPath = std::string(target.substr(urlAt + 12));
  // courseId= and &id= are looked for inside the download path; 13 and 10 step past "downloadUrl="
  // and "courseId=" plus one. For example, "downloadUrl=/x.do?a&courseId=5&id=7&" gives courseId 5
  // and fileId 7, and both values need a following "&".
  size_t courseAt = target.find("courseId=", urlAt + 13);
  if (courseAt == std::string_view::npos) return false;
  int64_t number = 0;
  if (!ReadNumber(target, "courseId=", courseAt, false, &number, nullptr)) return false;
  parsed.courseId = ClampToInt(number);
  if (!ReadNumber(target, "&id=", courseAt + 10, false, &number, nullptr)) return false;
  parsed.fileId = ClampToInt(number);
  *request = std::move(parsed);
  return true;
}

std::string LessonXmlAddress(const std::string& hostWithPort, const std::string& downloadPath) {
  std::string address = "http://" + hostWithPort + downloadPath;
  static constexpr std::string_view kWrong = "course.do&action";
  for (size_t at = address.find(kWrong); at != std::string::npos; at = address.find(kWrong, at + 1)) {
    // Index 9 of the match is the "&" right after "course.do".
    address[at + 9] = '?';
  }
  return address;
}

bool ParseStatusReport(std::string_view target, StatusReport* report) {
  size_t page = target.find(kStatusPage);
  if (page == std::string_view::npos) return false;
  StatusReport parsed;
  int64_t number = 0;
  size_t at = 0;
  // Parameters count only after the page name, with courseId before fileId.
  if (!ReadNumber(target, "courseId=", page + kStatusPage.size(), false, &number, &at)) return false;
  parsed.courseId = ClampToInt(number);
  if (!ReadNumber(target, "fileId=", at, false, &number, &at)) return false;
  parsed.fileId = ClampToInt(number);
  size_t status = target.find("status=", at);
  if (status != std::string_view::npos) {
    size_t end = target.find('&', status);
    // Without a following "&", a status leaves text empty, while a page without one fails the
    // whole report.
    if (end != std::string_view::npos) parsed.text = std::string(target.substr(status, end - status));
  } else if (size_t pageAt = target.find("page="); pageAt != std::string_view::npos) {
    size_t end = target.find('&', pageAt);
    if (end == std::string_view::npos) return false;
    parsed.text = std::string(target.substr(pageAt, end - pageAt));
  } else {
    // The value must end with "&", as a page's does: a report cut short is not read.
    if (!ReadNumber(target, "position=", at, false, &number, nullptr) || number < 0) return false;
    parsed.second = ClampToInt(number);
  }
  *report = std::move(parsed);
  return true;
}

}  // namespace orin
