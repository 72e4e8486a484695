/*
 * Carries window messages between processes of one user over a Unix-domain stream socket, with
 * each connection holding exactly one fixed 24-byte WireMessage record. On the receiving side,
 * Listen binds and listens, then Serve starts a thread whose Run loop polls the listening socket
 * together with an eventfd that Stop writes to end the loop. ReadOne handles each accepted
 * connection in turn on that thread: it checks the peer's uid, reads the record within a time
 * limit, filters its id against the accepted list and posts it to the window of the class on the
 * message bus. On the sending side, Find connects and checks the listener's uid, and Post writes
 * the record and drops the connection.
 */
#include "platform/window_socket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/message_bus.h"

namespace orin {
namespace {

// One message on the wire. Both ends run on this machine, so the fields travel in host order.
struct WireMessage {
  // Compared with kMagic on receipt; a record whose first four bytes differ is dropped as garbled.
  char magic[4];
  uint32_t id;
  int64_t wParam;
  int64_t lParam;
};
// 4 + 4 + 8 + 8 = 24: wParam falls on offset 8, so both ends read the same layout straight from
// the raw bytes.
static_assert(sizeof(WireMessage) == 24, "the record has no padding");
constexpr char kMagic[4] = {'O', 'P', 'W', 'M'};

// Rejects an empty path, and any path whose length reaches sizeof sun_path, since no room would be
// left for the terminating NUL.
bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  // Copies the terminating NUL as well; the memset above already zeroed the rest of the address.
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Reads exactly `count` bytes within `limit_ms`; false on a time-out, an error or an early end.
bool ReadAll(int fd, void* buffer, size_t count, int limit_ms) {
  // One deadline covers the whole record rather than each read, so a peer sending a byte at a time
  // is still cut off after limit_ms in total.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  size_t done = 0;
  while (done < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    // The wait is recomputed on each pass, so it shrinks: with a 2000 ms limit and 1500 ms already
    // spent, the next poll waits at most 500 ms.
    int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // MSG_DONTWAIT keeps a readiness that vanished from blocking past the deadline; EAGAIN simply
    // returns to poll.
    ssize_t n = recv(fd, static_cast<char*>(buffer) + done, count - done, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // n == 0 means the peer closed before the record was complete.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// SO_PEERCRED reports the credentials the peer held when the connection was made; the length check
// rejects a reply that is not a full ucred.
bool PeerUserId(int fd, uid_t* uid) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) return false;
  *uid = credentials.uid;
  return true;
}

// --- receiving end ----------------------------------------------------------------------------

CWindowSocketServer::~CWindowSocketServer() { Stop(); }

int CWindowSocketServer::Listen(const std::string& path) {
  sockaddr_un address{};
  if (!FillAddress(path, &address)) return ENAMETOOLONG;
  unique_fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return errno;
  unlink(path.c_str());  // a socket file of an instance that ended; the caller holds the lock
  // bind fails with EADDRINUSE on a path that already exists, which is why the old file is
  // unlinked first.
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return errno;
  // The folder admits nobody else already; the socket itself says the same.
  if (chmod(path.c_str(), 0600) != 0 || listen(fd.get(), 16) != 0) {
    // errno is saved before unlink, which could overwrite it.
    int error = errno;
    unlink(path.c_str());
    return error;
  }
  // The descriptor is stored under stop_lock_ only once it listens, so Serve and Stop see either
  // no socket or a ready one.
  std::lock_guard<std::mutex> guard(stop_lock_);
  path_ = path;
  listen_fd_ = std::move(fd);
  return 0;
}

void CWindowSocketServer::Serve(const std::string& className, std::vector<uint32_t> accepted,
                                std::function<void(const std::string&)> log) {
  std::lock_guard<std::mutex> guard(stop_lock_);
  // Without a listening socket, or with the thread already running, nothing changes; a second
  // Serve keeps the first class name, list and log.
  if (!listen_fd_ || thread_.joinable()) return;
  stop_event_.reset(eventfd(0, EFD_CLOEXEC));
  if (!stop_event_) return;
  class_name_ = className;
  accepted_ = std::move(accepted);
  log_ = std::move(log);
  // The thread reads the members set just above. Stop joins it before resetting the descriptors it
  // polls.
  thread_ = std::thread([this] { Run(); });
}

// The order matters: signal and join the thread first, then close listen_fd_ and the eventfd, so
// Run never polls a closed descriptor. A second call finds nothing left to do.
void CWindowSocketServer::Stop() {
  std::lock_guard<std::mutex> guard(stop_lock_);
  if (thread_.joinable()) {
    uint64_t one = 1;
    if (write(stop_event_.get(), &one, sizeof one) < 0) {
      // An eventfd write fails only on overflow, which one write cannot cause.
    }
    thread_.join();
  }
  if (listen_fd_) {
    listen_fd_.reset();
    // The file is unlinked only while this object still holds its socket, so a repeated Stop
    // leaves alone any file another process made later at that path.
    unlink(path_.c_str());
  }
  stop_event_.reset();
}

void CWindowSocketServer::Run() {
  // Index 0 is the listening socket and index 1 the stop eventfd. The eventfd is never read, so
  // once written it stays readable.
  pollfd waits[2] = {{listen_fd_.get(), POLLIN, 0}, {stop_event_.get(), POLLIN, 0}};
  for (;;) {
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stop wins over pending connections: any event on the eventfd ends the loop, and queued
    // connections stay unread.
    if (waits[1].revents) return;
    if (!(waits[0].revents & POLLIN)) continue;
    unique_fd connection(accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // Connections are served one at a time on this thread, so a silent peer holds back the next
    // ones for up to kReadLimitMs. A failed accept is skipped.
    if (connection) ReadOne(connection.get());
  }
}

void CWindowSocketServer::ReadOne(int fd) {
  auto log = [this](const std::string& line) {
    if (log_) log_(line);
  };
  uid_t peer = 0;
  // The uid is checked before any byte is read. peer stays 0 in the log line when the credentials
  // cannot be read.
  if (!PeerUserId(fd, &peer) || peer != getuid()) {
    log("Error : a window message from another user is refused. [uid = " + std::to_string(peer) + "]");
    return;
  }
  WireMessage wire{};
  if (!ReadAll(fd, &wire, sizeof wire, kReadLimitMs) || std::memcmp(wire.magic, kMagic, sizeof kMagic) != 0) {
    log("Error : a window message arrived incomplete or garbled and is dropped");
    return;
  }
  // Only numbers listed in accepted_ pass; an empty list refuses every message.
  if (std::find(accepted_.begin(), accepted_.end(), wire.id) == accepted_.end()) {
    log("Error : window message " + std::to_string(wire.id) + " is not taken from other programs");
    return;
  }
  WindowHandle window = FindWindow(class_name_);
  if (!PostMessage(window, wire.id, static_cast<intptr_t>(wire.wParam), static_cast<intptr_t>(wire.lParam))) {
    log("Error : window message " + std::to_string(wire.id) + " found no window " + class_name_);
  }
}

// --- sending end ------------------------------------------------------------------------------

int CRemoteWindow::Find(const std::string& path) {
  // Any earlier connection is dropped first, so after a failed Find, Post returns ENOTCONN.
  fd_.reset();
  sockaddr_un address{};
  if (!FillAddress(path, &address)) return ENAMETOOLONG;
  unique_fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return errno;
  // A listener that accepts nothing (a client that hangs) must not hang this process: the
  // connect and the write give up after a while.
  timeval limit{kSendLimitMs / 1000, (kSendLimitMs % 1000) * 1000};
  // 3000 ms becomes {3 s, 0 µs}. On a Unix stream socket, SO_SNDTIMEO also bounds a blocking
  // connect to a full queue, which then fails with EAGAIN.
  setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  // Only EINTR retries the connect; ENOENT, ECONNREFUSED and every other error are returned as
  // they are.
  while (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINTR) return errno;
  }
  uid_t listener = 0;
  // The uid is that of the process that made the listening socket, so a socket at this path made
  // by another user gives EPERM, and fd is closed.
  if (!PeerUserId(fd.get(), &listener) || listener != getuid()) return EPERM;
  fd_ = std::move(fd);
  return 0;
}

// After one full record fd_ is closed, so a second Post without a new Find gives ENOTCONN. After a
// failed send fd_ stays open.
int CRemoteWindow::Post(uint32_t id, intptr_t wParam, intptr_t lParam) {
  if (!fd_) return ENOTCONN;
  WireMessage wire{};
  std::memcpy(wire.magic, kMagic, sizeof kMagic);
  wire.id = id;
  wire.wParam = wParam;
  wire.lParam = lParam;
  const char* data = reinterpret_cast<const char*>(&wire);
  size_t done = 0;
  while (done < sizeof wire) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE return instead of a SIGPIPE that would end
    // the process.
    ssize_t n = send(fd_.get(), data + done, sizeof wire - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // send returning 0 sets no errno, so it is reported as EPIPE.
    if (n <= 0) return n < 0 ? errno : EPIPE;
    done += static_cast<size_t>(n);
  }
  fd_.reset();  // one message per connection
  return 0;
}

}  // namespace orin
