#pragma once
// One accepted connection of the media server, with everything the server keeps about it: the
// descriptor, the request head received so far, the requested range and how far the response
// got. Its own lock guards its state, so a thread that holds the connection reads and changes it
// without the server's table.
//
// The server closes a connection by taking it out of its table and calling Close(): that shuts
// the descriptor down at once (every wait on it ends) and makes every later operation report
// false, the way a connection that is no longer in the table did. The descriptor itself is closed
// only when the last holder lets go, so a number the kernel hands out again can never be written
// to by a thread that still meant this connection.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/unique_fd.h"

namespace orin {

class CMediaConnection {
 public:
  // A connection carries at most this many media bytes; the player goes on with start=N.
  static constexpr uint32_t kMaxBytesPerConnection = 52428800;

  // What the next write of a response may do, read in one step.
  struct SendState {
    bool headSent = false;     // the first response (head and first chunk) was written
    bool startsAtZero = true;  // the range starts at offset 0 (no FLV header precedes the data)
    int64_t allowed = 0;       // media bytes the body may still carry
    bool complete = false;     // the response carried all it may
  };

  // `socket` is the number the rest of the program knows the connection by.
  CMediaConnection(int socket, unique_fd descriptor);
  CMediaConnection(const CMediaConnection&) = delete;
  CMediaConnection& operator=(const CMediaConnection&) = delete;

  int socket() const { return socket_; }
  // Open as long as this object lives; after Close() every wait on it ends at once.
  int fd() const { return descriptor_.get(); }

  // Shuts the descriptor down both ways and marks the connection closed. True the first time.
  bool Close();
  bool IsClosed() const;
  // True while the connection is open and its request was not taken: its head is still
  // incomplete, or does not parse.
  bool AwaitsRequest() const;

  // Each operation below returns false once the connection is closed, and then changes nothing.

  // Client thread. Appends received bytes to the request head; after the request was taken, or
  // beyond the size at which a head is refused, bytes are not kept.
  bool AppendRequestHead(const char* bytes, size_t count);
  bool GetRequestHead(std::string* head) const;
  // Marks the request as acted on; `alreadyTaken` tells whether it was before.
  bool TakeRequest(bool* alreadyTaken);
  bool SetRange(int64_t start, uint64_t end);

  // Engine threads. The state of the response for a body of `total` bytes of `fileType`.
  bool GetSendState(int64_t total, int fileType, SendState* state) const;
  // Counts `count` media bytes as written (this also marks the head as sent) and tells whether
  // the response is now complete.
  bool AddBytesSent(uint32_t count, int64_t total, bool* complete);

 private:
  int64_t AllowedLocked(int64_t total, int fileType) const;
  bool CompleteLocked(int64_t total) const;

  const int socket_;
  const unique_fd descriptor_;

  mutable std::mutex lock_;  // guards every field below
  bool closed_ = false;
  std::string requestHead_;    // code page 936 bytes as received
  bool requestTaken_ = false;  // the request was acted on; later bytes are not read as one
  bool headSent_ = false;
  int64_t rangeStart_ = 0;
  uint64_t rangeEnd_ = 0;
  uint32_t bytesSent_ = 0;  // media bytes: neither the HTTP head nor the FLV header
};

}  // namespace orin
