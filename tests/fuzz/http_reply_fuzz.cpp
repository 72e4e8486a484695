// Feeds arbitrary reply bytes to the HTTP reply code: the pure head parser and chunked decoder
// (cut into segments chosen by the input itself), and the whole client over a loopback
// connection whose peer writes the bytes and closes. Invariants that must hold for any reply
// trap, so that the fuzzer reports them like a crash.
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz/fuzz_support.h"
#include "net/chunked_decoder.h"
#include "net/http_client.h"
#include "net/http_reply_head.h"
#include "platform/socket_util.h"

namespace {

using namespace orin;
using fuzz::Check;

// One reply per connection: the peer reads the request head, writes the reply and closes.
class LoopbackPeer {
 public:
  LoopbackPeer() {
    listener_ = ListenOnLoopback(0, 16);
    Check(listener_ != kInvalidSocket);
    port_ = LocalPort(listener_);
    thread_ = std::thread([this] { Serve(); });
    thread_.detach();  // lives as long as the fuzzing process
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/fuzz"; }

  void Offer(std::string_view reply) {
    std::unique_lock<std::mutex> hold(lock_);
    reply_.assign(reply.data(), reply.size());
    pending_ = true;
    done_ = false;
    changed_.notify_all();
  }

  void WaitDone() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return done_; });
  }

 private:
  void Serve() {
    for (;;) {
      int fd = AcceptConnection(listener_);
      if (fd == kInvalidSocket) continue;
      std::string reply;
      {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return pending_; });
        reply = reply_;
        pending_ = false;
      }
      std::string request;
      char chunk[2048];
      while (request.find("\r\n\r\n") == std::string::npos && WaitReadable(fd, 2000) == 1) {
        ssize_t n = ReceiveSomeBytes(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        request.append(chunk, static_cast<size_t>(n));
      }
      SendAll(fd, reply.data(), reply.size());
      CloseSocket(fd);
      std::unique_lock<std::mutex> hold(lock_);
      done_ = true;
      changed_.notify_all();
    }
  }

  int listener_ = kInvalidSocket;
  unsigned short port_ = 0;
  std::mutex lock_;  // guards reply_, pending_, done_
  std::condition_variable changed_;
  std::string reply_;
  bool pending_ = false;
  bool done_ = true;
  std::thread thread_;
};

void FuzzPureParsers(std::string_view data) {
  ReplyHeadSpan span = FindReplyHead(data);
  if (!span.complete) return;
  Check(span.begin < span.end && span.end <= data.size());
  std::string_view head = data.substr(span.begin, span.end - span.begin);
  Check(head.substr(0, 4) == "HTTP" && head.substr(head.size() - 4) == "\r\n\r\n");
  HttpReplyHead parsed = ParseReplyHead(head);
  int mode = static_cast<int>(parsed.mode);
  Check(mode >= 1 && mode <= 5);
  if (parsed.mode != HttpBodyMode::Length) Check(parsed.contentLengthValid && parsed.contentLength == 0);

  // The rest as a chunked body, in segments whose sizes come from the bytes themselves.
  std::string_view rest = data.substr(span.end);
  CChunkedDecoder decoder;
  std::string body;
  size_t at = 0;
  while (at < rest.size()) {
    size_t segment = 1 + static_cast<unsigned char>(rest[at]) % 7;
    segment = std::min(segment, rest.size() - at);
    CChunkedDecoder::Step step = decoder.Feed(rest.substr(at, segment), body);
    Check(step.consumed <= segment);
    Check(body.size() <= rest.size());
    if (step.status != CChunkedDecoder::Status::NeedMore) break;
    Check(step.consumed == segment);
    at += segment;
  }
}

void FuzzClient(LoopbackPeer& peer, std::string_view data) {
  peer.Offer(data);
  CHttpClient client;
  bool ok = client.Request(peer.Url(), "");
  const std::string& head = client.Head();
  if (!head.empty()) {
    Check(head.size() >= 8 && head.compare(0, 4, "HTTP") == 0);
    Check(head.compare(head.size() - 4, 4, "\r\n\r\n") == 0);
  }
  Check(client.BufferSize() <= kMaxReplyHeadBytes);
  Check(client.Body().size() <= data.size());
  if (ok) {
    HttpReplyHead parsed = ParseReplyHead(head);
    Check(parsed.mode == HttpBodyMode::Length || parsed.mode == HttpBodyMode::Chunked ||
          parsed.mode == HttpBodyMode::UntilClose);
    if (parsed.mode == HttpBodyMode::Length) {
      Check(parsed.contentLengthValid && client.Body().size() == parsed.contentLength);
    }
    if (parsed.mode == HttpBodyMode::UntilClose) Check(!client.Body().empty());
  }
  client.Close();
  peer.WaitDone();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseOwnFolders();  // the chunked reader writes to the program log
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static LoopbackPeer peer;
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  FuzzPureParsers(data);
  FuzzClient(peer, data);
  return 0;
}
