/*
 * Implements the socket helpers by turning each failing system call's errno into a Windows Sockets
 * number with WinsockErrorFromErrno and storing it in a per-thread slot that LastSocketError
 * reads. Waits go through WaitFor, a poll loop. ConnectWithTimeout chains SetNonBlocking, connect,
 * WaitWritable and the socket's pending SO_ERROR, then restores blocking mode. Calls interrupted
 * by a signal are repeated rather than reported. Plain-number descriptors are closed through a
 * temporary unique_fd and set to kInvalidSocket.
 */
#include "platform/socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orin {
namespace {

// thread_local, so a failure on one thread never replaces the error another thread is about to
// read.
thread_local int last_socket_error = 0;

// Returns the converted number as well, so a caller can record it and put it in its result in one
// step.
int RecordErrno() {
  int error = WinsockErrorFromErrno(errno);
  last_socket_error = error;
  return error;
}

// EAI_SYSTEM leaves the real cause in errno, which is converted like any other system error.
int ResolverError(int gai_error) {
  switch (gai_error) {
    case EAI_FAIL: return kWsaNoRecovery;
    case EAI_MEMORY: return kWsaNoBuffers;
    case EAI_SYSTEM: return WinsockErrorFromErrno(errno);
    default:
      // EAI_NONAME, EAI_NODATA, EAI_ADDRFAMILY and EAI_AGAIN (no resolver reachable): the caller
      // tells a missing network by 11004, and each of these means the name gave no address.
      return kWsaNoData;
  }
}

// Returns 1 ready, 0 timed out (10060 recorded) or -1 failed. A negative timeout makes poll wait
// without limit. Hang-up and error conditions are reported by poll even when not asked for, so
// they count as ready.
int WaitFor(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  for (;;) {
    int ready = poll(&entry, 1, timeout_ms);
    if (ready > 0) return 1;
    if (ready == 0) {
      last_socket_error = kWsaTimedOut;
      return 0;
    }
    if (errno != EINTR) {
      RecordErrno();
      return -1;
    }
    // An interrupted wait starts again with the full time: waits are short and signals rare.
  }
}

// Names under the reserved top-level domain "invalid" never resolve (RFC 6761 asks resolver
// libraries to answer them at once); answering here keeps such a look-up off the network.
bool IsReservedInvalidName(std::string name) {
  // The cast to unsigned char keeps tolower defined for bytes above 127. Example: "Host.INVALID."
  // becomes "host.invalid" and matches the suffix.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!name.empty() && name.back() == '.') name.pop_back();
  const std::string suffix = ".invalid";
  return name == "invalid" ||
         (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// A descriptor whose flags cannot be read counts as blocking.
bool IsNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_NONBLOCK) != 0;
}

}  // namespace

// Numbers without a named constant are written out because no caller compares them.
int WinsockErrorFromErrno(int posix_errno) {
  switch (posix_errno) {
    case 0: return 0;
    case EINTR: return kWsaInterrupted;
    case EBADF: return kWsaBadDescriptor;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return kWsaInvalidArgument;
    case EMFILE: return 10024;
#if EAGAIN != EWOULDBLOCK
    // Guarded because two case labels with one value would not compile where EAGAIN equals
    // EWOULDBLOCK.
    case EAGAIN:
#endif
    case EWOULDBLOCK: return kWsaWouldBlock;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return kWsaNotSocket;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return kWsaAddressInUse;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return kWsaNetworkDown;
    case ENETUNREACH: return kWsaNetworkUnreachable;
    case ENETRESET: return 10052;
    case ECONNABORTED: return kWsaConnectionAborted;
    // Writing to a connection the peer has reset or closed: Windows reports the reset.
    case EPIPE:
    case ECONNRESET: return kWsaConnectionReset;
    case ENOBUFS:
    case ENOMEM: return kWsaNoBuffers;
    case EISCONN: return 10056;
    case ENOTCONN: return kWsaNotConnected;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return kWsaTimedOut;
    case ECONNREFUSED: return kWsaConnectionRefused;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return kWsaHostUnreachable;
    // An unmapped errno comes back unchanged, so callers may see a value below 10000.
    default: return posix_errno;
  }
}

int LastSocketError() { return last_socket_error; }

void SetLastSocketError(int error) { last_socket_error = error; }

int CreateTcpSocket() {
  // Close-on-exec is set at creation, so a program started in between cannot inherit the socket.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd == -1) RecordErrno();
  return fd;
}

int ListenOnLoopback(unsigned short port, int backlog) {
  // The unique_fd closes the socket on every failing return; release hands it to the caller only
  // after listen succeeded.
  unique_fd socket(CreateTcpSocket());
  if (!socket) return kInvalidSocket;
  int fd = socket.get();
  int on = 1;
  // Lets the port be bound again while an old connection on it is in TIME_WAIT; a failure here is
  // not fatal.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // listen runs only after bind succeeded, so errno belongs to whichever call failed.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0) {
    RecordErrno();
    return kInvalidSocket;
  }
  return socket.release();
}

unsigned short LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    RecordErrno();
    return 0;
  }
  return ntohs(address.sin_port);
}

int AcceptConnection(int listen_fd) {
  for (;;) {
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd != -1) return fd;
    if (errno != EINTR) {
      RecordErrno();
      return kInvalidSocket;
    }
  }
}

bool ResolveIpv4(const std::string& host, in_addr* address) {
  if (IsReservedInvalidName(host)) {
    last_socket_error = kWsaNoData;
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (result != 0 || found == nullptr) {
    last_socket_error = result != 0 ? ResolverError(result) : kWsaNoData;
    if (found) freeaddrinfo(found);
    return false;
  }
  *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

bool SetNonBlocking(int fd, bool non_blocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1) {
    RecordErrno();
    return false;
  }
  int wanted = non_blocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  // The second fcntl is skipped when the flag already has the wanted value.
  if (wanted != flags && fcntl(fd, F_SETFL, wanted) == -1) {
    RecordErrno();
    return false;
  }
  return true;
}

bool SetReceiveTimeout(int fd, int milliseconds) {
  timeval limit{};
  // Example: 2500 ms gives 2 seconds and 500000 microseconds. A value of 0 means a receive never
  // times out.
  limit.tv_sec = milliseconds / 1000;
  limit.tv_usec = (milliseconds % 1000) * 1000;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
    RecordErrno();
    return false;
  }
  return true;
}

ConnectResult ConnectWithTimeout(int fd, const sockaddr_in& address, int timeout_ms) {
  if (!SetNonBlocking(fd, true)) return {LastSocketError(), ConnectStep::SetNonBlocking};

  ConnectResult result;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // EINTR is treated like EINPROGRESS: an interrupted connect goes on in the background and is
    // awaited the same way.
    if (errno != EINPROGRESS && errno != EINTR) return {RecordErrno(), ConnectStep::Connect};
    // An immediate success skips the wait and goes straight to restoring blocking mode.
    int ready = WaitWritable(fd, timeout_ms);
    if (ready < 0) return {LastSocketError(), ConnectStep::Wait};
    if (ready == 0) {
      result = {kWsaTimedOut, ConnectStep::Wait};
    } else {
      // Writable also when the attempt failed; the pending error tells which.
      int pending = 0;
      socklen_t length = sizeof pending;
      // If the pending error cannot be read, the read's own errno counts as the connect failure.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) pending = errno;
      if (pending != 0) {
        last_socket_error = WinsockErrorFromErrno(pending);
        return {last_socket_error, ConnectStep::Connect};
      }
    }
  }

  if (!SetNonBlocking(fd, false)) return {LastSocketError(), ConnectStep::SetBlocking};
  // Records the time-out again after restoring blocking mode, so LastSocketError matches the
  // returned error.
  if (result.error != 0) last_socket_error = result.error;
  return result;
}

int WaitReadable(int fd, int timeout_ms) { return WaitFor(fd, POLLIN, timeout_ms); }

int WaitWritable(int fd, int timeout_ms) { return WaitFor(fd, POLLOUT, timeout_ms); }

ssize_t SendSome(int fd, const void* data, size_t count) {
  for (;;) {
    ssize_t sent = send(fd, data, count, MSG_NOSIGNAL);
    if (sent >= 0) return sent;
    if (errno != EINTR) {
      RecordErrno();
      return -1;
    }
  }
}

bool SendAll(int fd, const void* data, size_t count) {
  const char* bytes = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t sent = SendSome(fd, bytes, count);
    // A zero count also ends the loop as a failure, so it cannot spin without progress.
    if (sent <= 0) return false;
    bytes += sent;
    count -= static_cast<size_t>(sent);
  }
  return true;
}

ssize_t ReceiveSomeBytes(int fd, void* buffer, size_t count) {
  for (;;) {
    ssize_t received = recv(fd, buffer, count, 0);
    if (received > 0) return received;
    if (received == 0) {
      // Cleared so a caller can tell an orderly close (0) from a failure (-1).
      last_socket_error = 0;
      return 0;
    }
    if (errno == EINTR) continue;
    // On a blocking socket this errno can only come from the SO_RCVTIMEO limit.
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && !IsNonBlocking(fd)) {
      // A blocking socket only says "try again" when its receive time-out ran out.
      last_socket_error = kWsaTimedOut;
      return -1;
    }
    RecordErrno();
    return -1;
  }
}

void CloseAbortively(unique_fd& fd) {
  if (!fd) return;
  // Linger on with time 0 makes the close send a reset and discard unsent data.
  linger abortive{1, 0};
  setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  shutdown(fd.get(), SHUT_RDWR);
  fd.reset();
}

void CloseAbortively(int& fd) {
  // The caller's variable holds kInvalidSocket before the close, so it never keeps a closed
  // number.
  unique_fd owned(std::exchange(fd, kInvalidSocket));
  CloseAbortively(owned);
}

// The temporary unique_fd closes the old descriptor; a kInvalidSocket value closes nothing.
void CloseSocket(int& fd) { unique_fd(std::exchange(fd, kInvalidSocket)).reset(); }

}  // namespace orin
