/*
 * Runs one HTTP GET per CCurlTransfer by adding a single easy handle to a private multi handle and
 * driving it on the calling thread in Perform. libcurl calls OnHeaderLine for each response header
 * line, which fills head_, and OnBody for each piece of the body. OnBody first passes head_ to the
 * head sink once, through DeliverHead, and then hands the bytes to the data sink. Cancel sets an
 * atomic flag and wakes curl_multi_poll, so both Perform's loop and OnBody notice it. Options, any
 * range included, belong before Perform, which adds the easy handle to the multi handle.
 */
#include "course/curl_transfer.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "common/conversions.h"

namespace orin {
namespace {

constexpr long kBufferSize = 256 * 1024;
constexpr long kConnectTimeoutMs = 10000;
// A transfer that moves less than one byte per second for this long has stalled.
constexpr long kStallSeconds = 60;
constexpr int kPollMs = 1000;  // only a bound: Cancel wakes the poll at once

// curl_global_init must run once before any handle is made and is not thread-safe; call_once lets
// constructors on several threads race here while only the first one runs it.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Only `text` is folded to lower case, so every `prefix` passed must already be lower case; header
// names may arrive in any case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Strips blanks and tabs in front, and blanks and a header line's CR/LF ending behind.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// A non-negative decimal number filling `text`, else -1.
int64_t ParseCount(std::string_view text) {
  // Eighteen digits at most keep the value below 10^18, inside int64_t, so the loop cannot
  // overflow; a sign, a blank or empty text gives -1.
  if (text.empty() || text.size() > 18) return -1;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "bytes 100-199/1000" or "bytes */1000".
void ParseContentRange(std::string_view value, TransferHead& head) {
  if (!StartsWithNoCase(value, "bytes")) return;
  value = Trim(value.substr(5));
  size_t slash = value.find('/');
  if (slash == std::string_view::npos) return;
  head.completeLength = ParseCount(value.substr(slash + 1));
  std::string_view range = value.substr(0, slash);
  size_t dash = range.find('-');
  if (dash != std::string_view::npos) head.rangeStart = ParseCount(range.substr(0, dash));
}

}  // namespace

CCurlTransfer::CCurlTransfer(const std::string& url) {
  // When either handle cannot be made, no option is set and Perform reports Failed.
  InitCurlOnce();
  easy_.reset(curl_easy_init());
  multi_.reset(curl_multi_init());
  if (!easy_ || !multi_) return;
  curl_easy_setopt(easy_.get(), CURLOPT_URL, WireUrl(url).c_str());
  // NOSIGNAL keeps libcurl from using signals for its timeouts, as it must when transfers run on
  // several threads.
  curl_easy_setopt(easy_.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed: a 3xx response goes to the sinks like any other, with its status
  // in the head.
  curl_easy_setopt(easy_.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy_.get(), CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // Together with LOW_SPEED_TIME: once the rate stays below 1 byte per second for kStallSeconds,
  // libcurl aborts and Perform returns Failed.
  curl_easy_setopt(easy_.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy_.get(), CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(easy_.get(), CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(easy_.get(), CURLOPT_USERAGENT, "OrinPlayer");
  // libcurl writes into curlError_ and calls back with this pointer, so the object must stay where
  // it is while a transfer runs; copying is deleted.
  curl_easy_setopt(easy_.get(), CURLOPT_ERRORBUFFER, curlError_);
  curl_easy_setopt(easy_.get(), CURLOPT_HEADERFUNCTION, &CCurlTransfer::OnHeaderLine);
  curl_easy_setopt(easy_.get(), CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, &CCurlTransfer::OnBody);
  curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, this);
}

CCurlTransfer::~CCurlTransfer() {
  std::lock_guard<std::mutex> guard(multi_lock_);
  // The easy handle leaves the multi handle before either is released.
  if (multi_ && easy_) curl_multi_remove_handle(multi_.get(), easy_.get());
  easy_.reset();
  multi_.reset();
}

void CCurlTransfer::SetRangeFrom(int64_t offset) {
  if (!easy_) return;
  // Example: 1048576 sets the range "1048576-". An offset of 0 or below clears any range, so the
  // whole body is asked for.
  if (offset > 0) {
    std::string range = std::to_string(offset) + "-";
    curl_easy_setopt(easy_.get(), CURLOPT_RANGE, range.c_str());  // libcurl copies the text
  } else {
    curl_easy_setopt(easy_.get(), CURLOPT_RANGE, nullptr);
  }
}

void CCurlTransfer::Cancel() {
  // The flag is set before the lock, so Perform's loop and OnBody see it even while the wake-up
  // waits for the destructor to let go.
  cancelled_.store(true);
  std::lock_guard<std::mutex> guard(multi_lock_);
  if (multi_) curl_multi_wakeup(multi_.get());
}

std::string CCurlTransfer::WireUrl(const std::string& url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string wire;
  // Bytes at or below 0x20 (blank and control bytes) and 0x7F become %XX in upper-case hex, so a
  // blank becomes %20. Every other byte passes unchanged, the multibyte code page 936 ones
  // included.
  for (unsigned char c : ToCodePage936(url)) {
    if (c <= 0x20 || c == 0x7F) {
      wire += '%';
      wire += kHex[c >> 4];
      wire += kHex[c & 15];
    } else {
      wire += static_cast<char>(c);
    }
  }
  return wire;
}

size_t CCurlTransfer::OnHeaderLine(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CCurlTransfer*>(self);
  std::string_view line(data, size * count);
  // Any header line, even a status line, shows that the server answered.
  transfer->noResponse_ = false;
  if (StartsWithNoCase(line, "http/")) {
    transfer->head_ = TransferHead{};  // a new head (after a 100 Continue, say)
  } else if (StartsWithNoCase(line, "content-range:")) {
    // 14 and 15 are the lengths of "content-range:" and "content-length:"; the value after the
    // name is trimmed before it is parsed.
    ParseContentRange(Trim(line.substr(14)), transfer->head_);
  } else if (StartsWithNoCase(line, "content-length:")) {
    transfer->head_.bodyLength = ParseCount(Trim(line.substr(15)));
  }
  return size * count;
}

bool CCurlTransfer::DeliverHead() {
  // Only the first call reads the status and asks the head sink; later calls repeat its answer.
  if (headDelivered_) return !refused_;
  headDelivered_ = true;
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  head_.status = status;
  // A 200 without Content-Range carries the whole file, so its Content-Length is the file's
  // length; a 206 keeps the "/N" taken from Content-Range.
  if (status == 200 && head_.completeLength < 0) head_.completeLength = head_.bodyLength;
  // An empty head sink is skipped and counts as accepting the head.
  if (*onHead_ && !(*onHead_)(head_)) refused_ = true;
  return !refused_;
}

size_t CCurlTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CCurlTransfer*>(self);
  size_t bytes = size * count;
  // Returning CURL_WRITEFUNC_ERROR makes libcurl abort with a write error. The cancel check comes
  // first, so a cancelled transfer reports Cancelled rather than Refused.
  if (transfer->cancelled_.load()) return CURL_WRITEFUNC_ERROR;
  if (!transfer->DeliverHead()) return CURL_WRITEFUNC_ERROR;
  // The piece is counted even when the data sink then refuses it.
  transfer->bodyBytes_ += static_cast<int64_t>(bytes);
  if (*transfer->onData_ && !(*transfer->onData_)(data, bytes)) {
    transfer->refused_ = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

CCurlTransfer::Result CCurlTransfer::Perform(const HeadSink& onHead, const DataSink& onData) {
  if (!easy_ || !multi_) {
    errorText_ = "libcurl could not be initialised";
    return Result::Failed;
  }
  onHead_ = &onHead;
  onData_ = &onData;
  curl_multi_add_handle(multi_.get(), easy_.get());
  CURLcode code = CURLE_OK;
  bool finished = false;
  while (!finished) {
    // A cancel seen here leaves the loop at once; a cancel raised while a callback runs ends the
    // transfer through the write error instead.
    if (cancelled_.load()) break;
    int running = 0;
    CURLMcode step = curl_multi_perform(multi_.get(), &running);
    if (step != CURLM_OK) {
      errorText_ = curl_multi_strerror(step);
      return Result::Failed;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg == CURLMSG_DONE) {
        code = message->data.result;
        finished = true;
      }
    }
    // Nothing left running without a DONE message also ends the loop, so it cannot poll forever.
    if (!finished && running == 0) finished = true;
    if (!finished) curl_multi_poll(multi_.get(), nullptr, 0, kPollMs, nullptr);
  }
  // These are checked before `code` because a cancel or a refusal also leaves a libcurl error in
  // `code`, and that must not be reported as Failed.
  if (cancelled_.load()) return Result::Cancelled;
  if (refused_) return Result::Refused;
  if (code != CURLE_OK) {
    // libcurl's detailed message is preferred; the generic text for the code is the fallback.
    errorText_ = curlError_[0] ? curlError_ : curl_easy_strerror(code);
    return Result::Failed;
  }
  // An empty body never reached OnBody.
  if (!DeliverHead()) return Result::Refused;
  return Result::Done;
}

}  // namespace orin
