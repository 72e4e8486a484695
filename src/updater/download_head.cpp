/*
 * Parses a raw reply head line by line into a DownloadHead, then plans the body from it, the
 * offset asked for and any earlier total. The status comes from the first line; of the other
 * lines, only four header names are recognised, without letter case. PlanDownloadBody rejects
 * every status but 200 and 206 and refuses chunked or multipart bodies. For a 206 it checks that
 * the range joins the resume point.
 */
#include "updater/download_head.h"

#include <cctype>
#include <string>

#include "updater/download_errors.h"

namespace orin {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Decimal digits only, at most 18 of them (no overflow).
bool ReadNumber(std::string_view text, uint64_t* value) {
  // Eighteen digits stay below 10^18, inside uint64_t; on failure *value is left untouched.
  if (text.empty() || text.size() > 18) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = result;
  return true;
}

// "bytes first-last/total".
bool ReadContentRange(std::string_view value, DownloadHead* head) {
  if (!StartsWithNoCase(value, "bytes ")) return false;
  value = Trim(value.substr(6));
  const size_t dash = value.find('-');
  const size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return false;
  return ReadNumber(Trim(value.substr(0, dash)), &head->first) &&
         ReadNumber(Trim(value.substr(dash + 1, slash - dash - 1)), &head->last) &&
         ReadNumber(Trim(value.substr(slash + 1)), &head->total);
}

// The status line "HTTP/1.1 206 Partial Content".
int ReadStatus(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = line.substr(space + 1);
  uint64_t status = 0;
  size_t digits = 0;
  while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || !ReadNumber(rest.substr(0, digits), &status)) return 0;
  return static_cast<int>(status);
}

}  // namespace

DownloadHead ParseDownloadHead(std::string_view head) {
  DownloadHead parsed;
  size_t start = 0;
  bool statusLine = true;
  while (start < head.size()) {
    // A last line without CRLF runs to the end; start then passes the end and the loop stops.
    size_t end = head.find("\r\n", start);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(start, end - start);
    start = end + 2;
    if (statusLine) {
      parsed.status = ReadStatus(line);
      statusLine = false;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    // The lengths must match, so a longer name that only starts with a wanted one does not count.
    auto is = [&](std::string_view wanted) { return name.size() == wanted.size() && StartsWithNoCase(name, wanted); };
    if (is("Transfer-Encoding")) {
      // Any value other than exactly "identity", such as "gzip", counts as chunked.
      if (!(value.size() == 8 && StartsWithNoCase(value, "identity"))) parsed.chunked = true;
    } else if (is("Content-Type")) {
      if (StartsWithNoCase(value, "multipart/byteranges")) parsed.byteRanges = true;
    } else if (is("Content-Length")) {
      // A value that is not a number clears hasLength but leaves any earlier length.
      parsed.hasLength = ReadNumber(value, &parsed.length);
    } else if (is("Content-Range")) {
      parsed.hasRange = ReadContentRange(value, &parsed);
    }
  }
  return parsed;
}

BodyPlan PlanDownloadBody(const DownloadHead& head, uint64_t resumeOffset, uint64_t knownTotal) {
  BodyPlan plan;
  if (head.status != 200 && head.status != 206) {
    plan.error = kDownloadBadStatus;
    return plan;
  }
  if (head.chunked || head.byteRanges) {
    plan.error = kDownloadUnsupportedBody;
    return plan;
  }
  if (head.status == 206) {
    // A 206 that names an empty file is a zero-length error before any range check.
    if (head.hasRange && head.total == 0) {
      plan.error = kDownloadZeroLength;
      return plan;
    }
    // "bytes 100-199/1000" is usable, with 100 bytes; a last byte of 1000 out of 1000, or first
    // above last, is not.
    const bool rangeUsable = head.hasRange && head.first <= head.last && head.last < head.total;
    if (!rangeUsable) {
      plan.error = kDownloadUnsupportedBody;
      return plan;
    }
    const uint64_t rangeLength = head.last - head.first + 1;
    // A Content-Length must agree with the range's length.
    if (head.hasLength && head.length != rangeLength) {
      plan.error = kDownloadUnsupportedBody;
      return plan;
    }
    plan.length = rangeLength;
    plan.total = head.total;
    // A piece that does not continue the file, or a file that changed size since: start again.
    if (head.first != resumeOffset || (knownTotal != 0 && knownTotal != head.total)) {
      plan.error = kDownloadBodyFailed;
      plan.restart = true;
      return plan;
    }
    return plan;
  }
  // 200: the whole file, whatever range was asked for.
  if (!head.hasLength) {
    plan.error = kDownloadUnsupportedBody;
    return plan;
  }
  plan.length = head.length;
  plan.total = head.length;
  // A 200 after asking from offset 500 for a 1000-byte file gives length 1000, total 1000 and
  // restart, so the file is written again from 0.
  plan.restart = resumeOffset != 0;
  if (plan.length == 0) plan.error = kDownloadZeroLength;
  return plan;
}

}  // namespace orin
