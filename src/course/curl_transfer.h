#pragma once
// One HTTP GET through libcurl, run on the calling thread and cancellable from any other thread
// at once (the transfer waits in curl_multi_poll, which Cancel wakes).
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "course/curl_handles.h"

namespace orin {

// What the response head says about the body.
struct TransferHead {
  long status = 0;
  int64_t rangeStart = -1;      // first byte of a 206 body (Content-Range), -1 when absent
  int64_t completeLength = -1;  // length of the whole file: Content-Range "/N", else Content-Length of a 200
  int64_t bodyLength = -1;      // Content-Length of this body, -1 when absent
};

class CCurlTransfer {
 public:
  // Return false to end the transfer (Perform then returns Refused).
  using HeadSink = std::function<bool(const TransferHead& head)>;
  using DataSink = std::function<bool(const char* data, size_t size)>;

  enum class Result {
    Done,       // the whole body arrived (as many bytes as its Content-Length said)
    Refused,    // a sink returned false
    Cancelled,  // Cancel was called
    Failed,     // the transfer failed; ErrorText says why
  };

  // `url` is UTF-8; it goes out in code page 936 like every request line of the client.
  explicit CCurlTransfer(const std::string& url);
  ~CCurlTransfer();
  CCurlTransfer(const CCurlTransfer&) = delete;
  CCurlTransfer& operator=(const CCurlTransfer&) = delete;

  // Before Perform. Asks for the bytes from `offset` on ("Range: bytes=offset-"); 0 asks for all.
  void SetRangeFrom(int64_t offset);

  // The calling thread. The head sink runs once, before the first body byte (also for an empty
  // body); the data sink once per piece of the body, in order.
  Result Perform(const HeadSink& onHead, const DataSink& onData);

  // Any thread, also before Perform: the transfer ends as soon as it can.
  void Cancel();

  // After Perform.
  const std::string& ErrorText() const { return errorText_; }
  // Nothing was received from the server (connect failed, no answer).
  bool NoResponse() const { return noResponse_; }
  int64_t BodyBytes() const { return bodyBytes_; }

  // The address as it goes on the wire: code page 936, with blanks and control bytes %-escaped.
  static std::string WireUrl(const std::string& url);

 private:
  static size_t OnHeaderLine(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  bool DeliverHead();

  CurlEasy easy_;
  CurlMulti multi_;
  std::mutex multi_lock_;  // keeps Cancel's wake-up away from the multi handle's destruction
  std::atomic<bool> cancelled_{false};

  const HeadSink* onHead_ = nullptr;
  const DataSink* onData_ = nullptr;
  TransferHead head_;
  bool headDelivered_ = false;
  bool refused_ = false;
  int64_t bodyBytes_ = 0;
  bool noResponse_ = true;
  std::string errorText_;
  char curlError_[CURL_ERROR_SIZE] = {};
};

}  // namespace orin
