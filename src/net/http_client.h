#pragma once
// The program's own minimal HTTP/1.1 client: one GET per call over one blocking TCP socket, the
// reply read into memory. No redirects, proxies, TLS or connection reuse. It never throws: every
// outcome is a bool plus a status code, a Winsock-numbered error code, an error text and a
// diagnostic trail (logText) that callers copy into the program log.
//
// Callers build an object on their own stack, make up to three attempts of Request, read the
// results and let it go. All waits are bounded: connect 5 s, each send step 3 s, each receive three
// waits of 3 s, the socket's own receive time-out 30 s.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/http_reply_head.h"
#include "platform/unique_fd.h"

namespace orin {

class CHttpClient {
 public:
  static constexpr uint32_t kInitialBufferSize = 2048;
  static constexpr int kConnectWaitMs = 5000;
  static constexpr int kSendWaitMs = 3000;
  static constexpr int kReceiveWaitMs = 3000;
  static constexpr int kReceiveWaitTries = 3;
  static constexpr int kSocketReceiveTimeoutMs = 30000;
  static constexpr size_t kReceiveSomeLimit = 1024;

  // Any thread. The host (with ":port" when not 80) of the school's main web site, named in the
  // Referer header of every request. Defaults to the built-in web host; start-up sets the
  // configured one.
  static void SetRefererHost(const std::string& hostWithPort);
  static std::string RefererHost();

  CHttpClient();
  ~CHttpClient();
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  // The calling worker's thread; one object serves one thread at a time.
  // The whole exchange: Open, ReceiveHead, ParseHead and the body reader of the mode. True when a
  // body was read as the mode requires; a status other than 200 is then the caller's to report.
  bool Request(const std::string& url, const std::string& cookie);
  // Resets the per-request state, connects and sends the request. An empty cookie sends no
  // Cookie line.
  bool Open(const std::string& url, const std::string& cookie);
  // Receives until the end of the reply head; the bytes after it stay buffered.
  bool ReceiveHead();
  // Status, cookies and the body mode of the received head.
  HttpBodyMode ParseHead(uint32_t& contentLength);
  // One raw receive of at most 1024 bytes into `buffer` (which holds `capacity` bytes), up to
  // three tries; the count of the last try, 0 or negative when nothing arrived.
  int ReceiveSome(char* buffer, size_t capacity);
  // Abortive close of the socket; releases the buffer and empties every text and the cookies.
  void Close();

  // Any thread. The request bytes for a host and object already in code page 936.
  static std::string ComposeRequest(const std::string& hostOnWire, unsigned short port, const std::string& objectOnWire,
                                    const std::string& cookie);

  // Results of the last request.
  int StatusCode() const { return statusCode_; }
  int ErrorCode() const { return errorCode_; }
  const std::string& ErrorText() const { return errorText_; }
  const std::string& LogText() const { return logText_; }
  const std::string& Body() const { return body_; }
  const std::string& Head() const { return head_; }
  const std::string& RequestBytes() const { return request_; }
  const std::string& Url() const { return url_; }
  const std::map<std::string, std::string>& Cookies() const { return cookies_; }
  // Body bytes that arrived together with the head (before a body reader took them).
  int Buffered() const { return buffered_; }
  uint32_t BufferSize() const { return bufferSize_; }

 private:
  void ResetForRequest(const std::string& url);
  int ConnectWithLimit(const sockaddr_in& address);
  size_t SendRequest();
  int ReceiveWithWaits(char* into, size_t count);
  bool GrowBuffer();
  void DropBuffered(size_t count);
  void FailOpen();

  bool ReceiveLengthBody(uint32_t contentLength);
  bool ReceiveChunkedBody();
  bool ReceiveUntilClose();

  unique_fd socket_;
  int errorCode_ = 0;
  std::string errorText_;
  int statusCode_ = 0;
  std::string request_;
  std::string head_;
  std::string body_;
  std::map<std::string, std::string> cookies_;
  std::vector<char> receiveBuffer_;
  uint32_t bufferSize_ = 0;
  int buffered_ = 0;
  std::string logText_;
  std::string url_;
  bool contentLengthValid_ = true;  // of the last parsed head
};

}  // namespace orin
