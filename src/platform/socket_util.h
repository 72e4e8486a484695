#pragma once
// Thin helpers over POSIX TCP sockets for the service client and the servers. Every descriptor is
// opened close-on-exec and every send avoids SIGPIPE. Errors keep the Windows Sockets numbers
// that callers compare and print (10060 timed out, 10061 refused, 11004 host without address, ...):
// each helper that fails records its error for LastSocketError(), which reads it per thread, the
// way the Windows call does, so a log call in between cannot clobber it.
#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/unique_fd.h"

namespace orin {

// Windows Sockets error numbers used by callers.
inline constexpr int kWsaInterrupted = 10004;
inline constexpr int kWsaBadDescriptor = 10009;
inline constexpr int kWsaInvalidArgument = 10022;
inline constexpr int kWsaWouldBlock = 10035;
inline constexpr int kWsaNotSocket = 10038;
inline constexpr int kWsaAddressInUse = 10048;
inline constexpr int kWsaNetworkDown = 10050;
inline constexpr int kWsaNetworkUnreachable = 10051;
inline constexpr int kWsaConnectionAborted = 10053;
inline constexpr int kWsaConnectionReset = 10054;
inline constexpr int kWsaNoBuffers = 10055;
inline constexpr int kWsaNotConnected = 10057;
inline constexpr int kWsaTimedOut = 10060;
inline constexpr int kWsaConnectionRefused = 10061;
inline constexpr int kWsaHostUnreachable = 10065;
inline constexpr int kWsaNoRecovery = 11003;
inline constexpr int kWsaNoData = 11004;

inline constexpr int kInvalidSocket = -1;

// Any thread. The Windows Sockets number for an errno value (unknown values pass through).
int WinsockErrorFromErrno(int posix_errno);
// Any thread. The error recorded by this thread's last failing helper call.
int LastSocketError();
void SetLastSocketError(int error);

// Any thread. A TCP stream socket over IPv4 (close-on-exec), or kInvalidSocket.
int CreateTcpSocket();
// Any thread. A TCP socket listening on 127.0.0.1:port (0: a free port), or kInvalidSocket.
int ListenOnLoopback(unsigned short port, int backlog);
// Any thread. The local port a socket is bound to, 0 on failure.
unsigned short LocalPort(int fd);
// Any thread. accept4 with close-on-exec; kInvalidSocket on failure.
int AcceptConnection(int listen_fd);

// Any thread. The first IPv4 address of `host` (a name or dotted quad), network byte order.
// On failure the error is 11004 for every "no address" answer of the resolver (also a resolver
// that cannot be reached: callers report that as a missing network), 11003 for a hard failure.
// Names under the reserved domain "invalid" fail with 11004 without asking any resolver.
bool ResolveIpv4(const std::string& host, in_addr* address);

bool SetNonBlocking(int fd, bool non_blocking);
// SO_RCVTIMEO; a blocking receive that waits longer fails with 10060.
bool SetReceiveTimeout(int fd, int milliseconds);

// Which step of ConnectWithTimeout failed.
enum class ConnectStep { None, SetNonBlocking, Connect, Wait, SetBlocking };

struct ConnectResult {
  int error = 0;  // Windows Sockets number; 0 when connected
  ConnectStep failed_step = ConnectStep::None;
};

// Any thread. Connects a blocking socket with a limit: switched to non-blocking, connect started,
// writability awaited for at most `timeout_ms` (10060 at Wait when it does not come), a refused or
// otherwise failed attempt reported with its error at Connect, and the socket switched back to
// blocking (also after a time-out, so that a caller may still wait for the connection elsewhere).
ConnectResult ConnectWithTimeout(int fd, const sockaddr_in& address, int timeout_ms);

// Readiness wait with poll: 1 ready, 0 timed out (error 10060), -1 failed. A peer close or reset
// counts as readable (the next receive then tells which), as with select.
int WaitReadable(int fd, int timeout_ms);
int WaitWritable(int fd, int timeout_ms);

// send with MSG_NOSIGNAL; returns the count or -1 (error recorded). Interrupted calls are repeated.
ssize_t SendSome(int fd, const void* data, size_t count);
// Sends everything (blocking socket); false on the first failure.
bool SendAll(int fd, const void* data, size_t count);
// recv; returns the count, 0 at an orderly close (error 0), or -1 (error recorded: 10060 when a
// blocking socket's receive time-out ran out, 10035 when a non-blocking one has nothing).
ssize_t ReceiveSomeBytes(int fd, void* buffer, size_t count);

// Abortive close: linger on with time 0 (the peer gets a reset, no TIME_WAIT here), shutdown both
// ways, close. Leaves fd empty; nothing when it already is.
void CloseAbortively(unique_fd& fd);
// The same for a descriptor held as a plain number (set to kInvalidSocket).
void CloseAbortively(int& fd);
// Ordinary close of a descriptor held as a plain number; sets fd to kInvalidSocket.
void CloseSocket(int& fd);

}  // namespace orin
