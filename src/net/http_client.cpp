/*
 * Carries out CHttpClient's single GET. Request calls Open (reset, parse the URL, resolve,
 * connect, send), then ReceiveHead, which grows receiveBuffer_ until FindReplyHead sees the blank
 * line. It then calls ParseHead and one body reader chosen by the head's mode. receiveBuffer_ with
 * buffered_ is the shared staging area: body bytes that arrive with the head stay there, and each
 * body reader takes them first before reading the socket. A failing step sets errorCode_ and/or
 * errorText_, and several also append to logText_. The Referer host is process-wide and guarded by
 * a mutex, so any thread may change it.
 */
#include "net/http_client.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "common/conversions.h"
#include "common/format_text.h"
#include "common/log.h"
#include "net/chunked_decoder.h"
#include "net/http_url.h"
#include "platform/socket_util.h"

#ifndef ORIN_DEFAULT_WEB_HOST
// Build-time defaults that a compiler definition can replace; the process-wide Referer host starts
// from them.
#define ORIN_DEFAULT_WEB_HOST "127.0.0.1"
#endif
#ifndef ORIN_DEFAULT_WEB_PORT
#define ORIN_DEFAULT_WEB_PORT 80
#endif

namespace orin {
namespace {

__attribute__((format(printf, 2, 3))) void AppendFormat(std::string& text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  text += FormatTextV(format, args);
  va_end(args);
}

std::mutex referer_lock;  // guards referer_host
std::string referer_host = ORIN_DEFAULT_WEB_PORT == 80
                               ? std::string(ORIN_DEFAULT_WEB_HOST)
                               : std::string(ORIN_DEFAULT_WEB_HOST) + ":" + std::to_string(ORIN_DEFAULT_WEB_PORT);

// A cookie string goes out unchanged, so it must not be able to end its header line.
bool IsSafeHeaderValue(const std::string& value) {
  // The three-character std::string holds CR, LF and NUL. A plain literal would end at the NUL and
  // never search for it.
  return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace

void CHttpClient::SetRefererHost(const std::string& hostWithPort) {
  std::lock_guard<std::mutex> hold(referer_lock);
  referer_host = hostWithPort;
}

std::string CHttpClient::RefererHost() {
  std::lock_guard<std::mutex> hold(referer_lock);
  return referer_host;
}

CHttpClient::CHttpClient() : receiveBuffer_(kInitialBufferSize, '\0'), bufferSize_(kInitialBufferSize) {}

CHttpClient::~CHttpClient() { Close(); }

// ---- Request --------------------------------------------------------------------------------

bool CHttpClient::Request(const std::string& url, const std::string& cookie) {
  // When either step fails, the socket has already been closed by the step itself.
  if (!Open(url, cookie)) return false;
  if (!ReceiveHead()) return false;

  uint32_t contentLength = 0;
  HttpBodyMode mode = ParseHead(contentLength);
  switch (mode) {
    case HttpBodyMode::Length: return ReceiveLengthBody(contentLength);
    case HttpBodyMode::Chunked: return ReceiveChunkedBody();
    case HttpBodyMode::UntilClose:
      AppendFormat(logText_, "Warning : HTTP Close Method, url = %s, response head : \r\n%s", url_.c_str(),
                   head_.c_str());
      return ReceiveUntilClose();
    case HttpBodyMode::NoBody:
      AppendFormat(logText_, "[request for url = %s, http code = %d, no body]", url_.c_str(), statusCode_);
      break;
    case HttpBodyMode::ByteRanges:
      AppendFormat(logText_,
                   "[request for url = %s, http body is {Content-Type: multipart/byteranges}\r\n, response head "
                   "is :\r\n%s\r\n]",
                   url_.c_str(), head_.c_str());
      break;
  }
  // NoBody and ByteRanges replies end here with false and an abortive close. Status, head and
  // cookies stay readable.
  CloseAbortively(socket_);
  return false;
}

// ---- Open -----------------------------------------------------------------------------------

void CHttpClient::ResetForRequest(const std::string& url) {
  logText_.clear();
  errorText_.clear();
  url_ = url;
  errorCode_ = 0;
  statusCode_ = 0;
  request_.clear();
  head_.clear();
  body_.clear();
  // After Close the buffer is empty, so this restores the 2048-byte start size. A buffer grown by
  // an earlier large head keeps its grown size.
  if (receiveBuffer_.empty()) receiveBuffer_.resize(kInitialBufferSize);
  std::fill(receiveBuffer_.begin(), receiveBuffer_.end(), '\0');
  bufferSize_ = static_cast<uint32_t>(receiveBuffer_.size());
  buffered_ = 0;
  cookies_.clear();
  contentLengthValid_ = true;
}

std::string CHttpClient::ComposeRequest(const std::string& hostOnWire, unsigned short port,
                                        const std::string& objectOnWire, const std::string& cookie) {
  std::string request = "GET " + objectOnWire + " HTTP/1.1\r\n";
  // Host always carries the port, 80 included, e.g. "Host: h:80".
  request += FormatText("Host: %s:%u\r\n", hostOnWire.c_str(), static_cast<unsigned>(port));
  request += "Accept: */*\r\n";
  request += "Referer: http://" + RefererHost() + "/index.do\r\n";
  request += "QL-Agent: OrinPlayerBrowser(quillonapp)\r\n";
  request += "User-Agent: OrinPlayerBrowser(quillonapp)\r\n";
  request += "Pragma: no-cache\r\n";
  request += "Cache-Control: no-cache\r\n";
  request += "Connection: Keep-Alive\r\n";
  // When called from Open, the cookie has already passed IsSafeHeaderValue.
  if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
  // The empty line ends the head; a GET sends no body.
  request += "\r\n";
  return request;
}

void CHttpClient::FailOpen() { CloseAbortively(socket_); }

bool CHttpClient::Open(const std::string& url, const std::string& cookie) {
  // A connection left open by the previous request is never reused.
  CloseAbortively(socket_);
  ResetForRequest(url);

  std::optional<HttpUrl> parsed = ParseHttpUrl(url);
  if (!parsed) {
    errorText_ = "The request URL is invalid!!";
    return false;
  }
  if (!IsSafeHeaderValue(cookie)) {
    errorText_ = "The request cookie is invalid!!";
    return false;
  }

  socket_.reset(CreateTcpSocket());
  if (!socket_) {
    errorCode_ = LastSocketError();
    errorText_ = FormatText("Build Socket Error, The Error = %d", errorCode_);
    return false;
  }
  // A failed receive time-out is only recorded, and the request goes on. errorCode_ -1 stays
  // behind unless a later failure overwrites it.
  if (!SetReceiveTimeout(socket_.get(), kSocketReceiveTimeoutMs)) {
    errorCode_ = -1;  // the result of the failing call; not fatal
    errorText_ = FormatText("Set recv time out, The Error = %d", errorCode_);
  }

  // The same code-page-936 host text is both resolved and written into the Host line.
  const std::string hostOnWire = ToCodePage936(parsed->host);
  in_addr address{};
  if (!ResolveIpv4(hostOnWire, &address)) {
    errorCode_ = LastSocketError();
    errorText_ = FormatText("请检查网络连接情况, The Error = %d", errorCode_);
    FailOpen();
    return false;
  }
  // s_addr is in network order, so its bytes in memory read as the dotted quad from left to right.
  const auto* octets = reinterpret_cast<const unsigned char*>(&address.s_addr);
  logText_ = FormatText("Infor : Requested host [IP ADDR = %d.%d.%d.%d, PORT = %d]. ", octets[0], octets[1], octets[2],
                        octets[3], parsed->port);

  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(parsed->port);
  target.sin_addr = address;
  int connectResult = ConnectWithLimit(target);
  if (connectResult != 0) {
    errorCode_ = connectResult;
    errorText_ = FormatText("Connected to host failed, The Error = %d", errorCode_);
    FailOpen();
    return false;
  }

  request_ = ComposeRequest(hostOnWire, parsed->port, ToCodePage936(parsed->object), cookie);
  // A short count means a wait or send step stopped before every byte went out.
  if (SendRequest() < request_.size()) {
    errorCode_ = LastSocketError();
    errorText_ = FormatText("Send request failed, The Error = %d", errorCode_);
    FailOpen();
    return false;
  }
  return true;
}

// A connect whose writability wait runs out is not failed here: the send step's own wait then
// decides whether the request goes out.
int CHttpClient::ConnectWithLimit(const sockaddr_in& address) {
  ConnectResult result = ConnectWithTimeout(socket_.get(), address, kConnectWaitMs);
  switch (result.failed_step) {
    case ConnectStep::None: return 0;
    case ConnectStep::SetNonBlocking:
      errorText_ = FormatText("Do Connect, but set non-blocking failed, code = %d", result.error);
      return result.error;
    // The connect call itself sets no errorText_; Open then writes its general connect failure
    // text with this code.
    case ConnectStep::Connect: return result.error;
    case ConnectStep::Wait:
      if (result.error == kWsaTimedOut) {
        logText_ += "do connect, but select time out";
        return 0;
      }
      errorText_ = FormatText("Do Connect, but select failed, code = %d", result.error);
      return result.error;
    case ConnectStep::SetBlocking:
      errorText_ = FormatText("Do Connect, but set blocking failed, code = %d", result.error);
      return result.error;
  }
  // Reached only for a failed_step value outside the listed cases.
  return result.error;
}

size_t CHttpClient::SendRequest() {
  size_t sent = 0;
  while (sent < request_.size()) {
    // Anything but 1 from the 3 s writability wait ends the loop and leaves a short count.
    if (WaitWritable(socket_.get(), kSendWaitMs) != 1) break;
    // A partial send is continued from its offset until the whole request is out.
    ssize_t count = SendSome(socket_.get(), request_.data() + sent, request_.size() - sent);
    if (count <= 0) break;
    sent += static_cast<size_t>(count);
  }
  return sent;
}

// ---- Receiving ------------------------------------------------------------------------------

// Up to three readiness waits; one receive after the first that reports data. 0 for a wait
// error, a peer close, a receive error or three silent waits.
int CHttpClient::ReceiveWithWaits(char* into, size_t count) {
  // Without a socket, the not-a-socket error is stored so callers reading LastSocketError see a
  // real code.
  if (!socket_) {
    SetLastSocketError(kWsaNotSocket);
    return 0;
  }
  for (int attempt = 0; attempt < kReceiveWaitTries; ++attempt) {
    int ready = WaitReadable(socket_.get(), kReceiveWaitMs);
    if (ready < 0) return 0;
    // A silent 3 s wait is tried again, so up to about 9 s can pass without data before giving up.
    if (ready == 0) continue;
    ssize_t received = ReceiveSomeBytes(socket_.get(), into, count);
    // Only one receive per call, however short; the callers loop.
    return received > 0 ? static_cast<int>(received) : 0;
  }
  return 0;
}

bool CHttpClient::GrowBuffer() {
  // Doubling from 2048 reaches 262144 (kMaxReplyHeadBytes) after seven growths. A full buffer of
  // that size is refused.
  if (bufferSize_ >= kMaxReplyHeadBytes) return false;
  receiveBuffer_.resize(static_cast<size_t>(bufferSize_) * 2, '\0');
  bufferSize_ = static_cast<uint32_t>(receiveBuffer_.size());
  return true;
}

void CHttpClient::DropBuffered(size_t count) {
  // count must not exceed buffered_. The rest moves to the front so the next receive appends after
  // it.
  size_t left = static_cast<size_t>(buffered_) - count;
  std::memmove(receiveBuffer_.data(), receiveBuffer_.data() + count, left);
  buffered_ = static_cast<int>(left);
}

bool CHttpClient::ReceiveHead() {
  for (;;) {
    // The buffer grows only when every byte is in use, so each receive has room.
    if (static_cast<uint32_t>(buffered_) == bufferSize_ && !GrowBuffer()) {
      // A head that never ends would otherwise take all memory.
      errorCode_ = kWsaNoBuffers;
      errorText_ = FormatText("Recv head, act recv failed, recvlen=%d, The Error = %d", buffered_, errorCode_);
      CloseAbortively(socket_);
      return false;
    }
    // Receives append after what is already buffered, so a head split over several packets is kept
    // together.
    int received = ReceiveWithWaits(receiveBuffer_.data() + buffered_, bufferSize_ - static_cast<uint32_t>(buffered_));
    if (received == 0) {
      errorCode_ = LastSocketError();
      errorText_ = FormatText("Recv head, act recv failed, recvlen=%d, The Error = %d", buffered_, errorCode_);
      CloseAbortively(socket_);
      return false;
    }
    buffered_ += received;
    // The whole buffer is searched again after each receive, so a CR LF CR LF split between two
    // receives is still found.
    ReplyHeadSpan span = FindReplyHead(std::string_view(receiveBuffer_.data(), static_cast<size_t>(buffered_)));
    if (span.complete) {
      // Noise before "HTTP" is skipped. head_ takes the head through its blank line, and the bytes
      // after it move to the front of the buffer.
      head_.append(receiveBuffer_.data() + span.begin, span.end - span.begin);
      DropBuffered(span.end);
      return true;
    }
  }
}

HttpBodyMode CHttpClient::ParseHead(uint32_t& contentLength) {
  HttpReplyHead parsed = ParseReplyHead(head_);
  statusCode_ = parsed.statusCode;
  // Assigning into the map lets a later Set-Cookie of the same name win.
  for (auto& [name, value] : parsed.cookies) cookies_[name] = value;
  contentLength = parsed.contentLength;
  contentLengthValid_ = parsed.contentLengthValid;
  return parsed.mode;
}

// Exactly Content-Length bytes make the body; anything after them is not part of this reply.
bool CHttpClient::ReceiveLengthBody(uint32_t contentLength) {
  // A Content-Length that cannot be parsed fails at once without reading; errorCode_ 0 marks it as
  // a head fault, not a socket error.
  if (!contentLengthValid_) {
    errorCode_ = 0;
    errorText_ = FormatText("Receive HTTP Content Failed!!! The Error = %d", errorCode_);
    AppendFormat(logText_, "Error : bad Content-Length in response head : \r\n%s", head_.c_str());
    AppendFormat(logText_, "Receive HTTP Content Failed!!! The Error = %d\n URL = %s\n", errorCode_, url_.c_str());
    return false;
  }
  // A zero length succeeds at once with an empty body.
  if (contentLength == 0) {
    logText_ += "Receive Content, but The Content Length Is Zero!!!";
    return true;
  }
  // Bytes that came with the head count toward the body, up to contentLength. With 300 buffered
  // and a length of 100, 100 are taken and the other 200 are dropped.
  size_t fromHead = std::min<size_t>(static_cast<size_t>(buffered_), contentLength);
  body_.assign(receiveBuffer_.data(), fromHead);
  DropBuffered(static_cast<size_t>(buffered_));
  while (body_.size() < contentLength) {
    // Each receive asks only for the bytes still missing, so body_ ends at exactly contentLength.
    size_t wanted = std::min<size_t>(bufferSize_, contentLength - body_.size());
    int received = ReceiveWithWaits(receiveBuffer_.data(), wanted);
    if (received == 0) {
      errorCode_ = LastSocketError();
      errorText_ = FormatText("Receive HTTP Content Failed!!! The Error = %d", errorCode_);
      AppendFormat(logText_, "Receive HTTP Content Failed!!! The Error = %d\n URL = %s\n", errorCode_, url_.c_str());
      return false;
    }
    body_.append(receiveBuffer_.data(), static_cast<size_t>(received));
  }
  return true;
}

bool CHttpClient::ReceiveChunkedBody() {
  // A fresh decoder for each reply. It consumes from the front of the buffer and appends decoded
  // bytes to body_.
  CChunkedDecoder decoder;
  for (;;) {
    CChunkedDecoder::Step step =
        decoder.Feed(std::string_view(receiveBuffer_.data(), static_cast<size_t>(buffered_)), body_);
    // Consumed bytes are dropped before any receive, so the next Feed starts at unread data.
    DropBuffered(step.consumed);
    if (step.sizeLineTookAll) Log("Test : after get chunk item len, buf len = %d", buffered_);
    switch (step.status) {
      case CChunkedDecoder::Status::Done: return true;
      case CChunkedDecoder::Status::BadSizeLine:
        errorCode_ = 0;
        errorText_ = FormatText("Receive HTTP Chunked Failed!!!The Error = %d", errorCode_);
        AppendFormat(logText_, "Error : bad chunk size line, url = %s", url_.c_str());
        return false;
      case CChunkedDecoder::Status::BadChunkEnd:
        Log("Error: receive chunk body, but not end with \"CRLFCRLF\", url = %s, body = %s", url_.c_str(),
            body_.c_str());
        return false;
      case CChunkedDecoder::Status::NeedMore: break;
    }
    // On NeedMore, the next receive is appended after the unconsumed rest so a chunk split between
    // receives is fed whole.
    int received = ReceiveWithWaits(receiveBuffer_.data() + buffered_, bufferSize_ - static_cast<uint32_t>(buffered_));
    if (received == 0) {
      errorCode_ = LastSocketError();
      errorText_ = FormatText("Receive HTTP Chunked Failed!!!The Error = %d", errorCode_);
      // Cut off between chunks, the chunks so far are accepted; cut off inside one, nothing is.
      if (!decoder.ExpectsSizeLine() || body_.empty()) return false;
      Log("Error: ### chunked, but not end with \"0CRLFCRLF\", url = %s, body = %s", url_.c_str(), body_.c_str());
      return true;
    }
    buffered_ += received;
  }
}

bool CHttpClient::ReceiveUntilClose() {
  // With no length and no chunking, the body runs until the peer closes or the waits run out. The
  // bytes buffered with the head start it.
  body_.assign(receiveBuffer_.data(), static_cast<size_t>(buffered_));
  DropBuffered(static_cast<size_t>(buffered_));
  for (;;) {
    int received = ReceiveWithWaits(receiveBuffer_.data(), bufferSize_);
    if (received == 0) break;
    body_.append(receiveBuffer_.data(), static_cast<size_t>(received));
  }
  // The loop can only end on a zero result, so an error is recorded even on success. The return
  // value depends only on whether any body arrived.
  errorCode_ = LastSocketError();
  errorText_ = FormatText("Receive HTTP close body Failed!!!The Error = %d", errorCode_);
  return !body_.empty();
}

// No readiness wait here: the socket's 30-second receive time-out bounds each try.
int CHttpClient::ReceiveSome(char* buffer, size_t capacity) {
  // At most 1024 bytes per call whatever the capacity, and those bytes are zeroed first.
  size_t limit = std::min(capacity, kReceiveSomeLimit);
  std::memset(buffer, 0, limit);
  ssize_t received = -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    received = ReceiveSomeBytes(socket_.get(), buffer, limit);
    if (received > 0) break;
    if (received < 0) {
      errorCode_ = LastSocketError();
      // Only a kWsaTimedOut error is retried, after a 500 ms pause. Another error ends the tries,
      // while a 0 result is tried again without a pause.
      if (errorCode_ != kWsaTimedOut) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  return static_cast<int>(received);
}

void CHttpClient::Close() {
  CloseAbortively(socket_);
  // shrink_to_fit releases the memory, leaving bufferSize_ 0 until the next request's reset
  // resizes the buffer.
  receiveBuffer_.clear();
  receiveBuffer_.shrink_to_fit();
  bufferSize_ = 0;
  buffered_ = 0;
  logText_.clear();
  url_.clear();
  cookies_.clear();
  body_.clear();
  head_.clear();
  request_.clear();
  errorText_.clear();
}

}  // namespace orin
