/*
 * Performs a blocking GET (or HEAD) with libcurl, collecting the raw header block and the body
 * into an HttpReply through one shared write callback. HttpGet fills curl_code and status. Headers
 * scans that header block line by line, Header takes the first match, and JsonBody parses the
 * body, returning a null value when parsing fails.
 */
#include "support/http_get.h"

#include <curl/curl.h>
#include <json/reader.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>

namespace orin::test {
namespace {

// Serves as both the body and the header callback: it appends size*count bytes to the std::string
// passed as user data and returns that same count, which libcurl reads as all bytes handled.
size_t Append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Each byte goes through unsigned char, so bytes above 127 reach tolower as non-negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::vector<std::string> HttpReply::Headers(const std::string& name) const {
  std::vector<std::string> values;
  std::istringstream lines(head);
  std::string line;
  // A line matches when its lowercased prefix equals the lowercased name plus a colon, e.g.
  // "set-cookie:" matches "Set-Cookie: a=b"; the status line never matches a header name.
  std::string wanted = Lower(name) + ":";
  while (std::getline(lines, line)) {
    // Header lines end in CRLF and getline removes only the LF, so the CR is dropped here before
    // the value is taken.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Lower(line.substr(0, wanted.size())) != wanted) continue;
    std::string value = line.substr(wanted.size());
    // Leading spaces after the colon are trimmed, trailing ones are kept; an all-space value gives
    // npos here, and erase then clears it to "".
    value.erase(0, value.find_first_not_of(' '));
    values.push_back(value);
  }
  return values;
}

std::string HttpReply::Header(const std::string& name) const {
  auto values = Headers(name);
  return values.empty() ? "" : values.front();
}

Json::Value HttpReply::JsonBody() const {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  // On a parse error the error text is discarded and a default (null) Json::Value is returned.
  if (!reader->parse(body.data(), body.data() + body.size(), &value, &errors)) return Json::Value();
  return value;
}

HttpReply HttpGet(const std::string& url, const std::vector<std::string>& headers, bool head_only) {
  HttpReply reply;
  CURL* curl = curl_easy_init();
  // Without a handle no request is made, so status stays 0 and head and body stay empty.
  if (!curl) {
    reply.curl_code = CURLE_FAILED_INIT;
    return reply;
  }
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.head);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 60000L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // NOBODY turns the request into HEAD, so body stays empty.
  if (head_only) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  reply.curl_code = curl_easy_perform(curl);
  // Read even when perform failed; status stays 0 when no response code arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  // The header list is freed only after perform, because libcurl reads it during the transfer.
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace orin::test
