#include "platform/socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orin {
namespace {

// Port and address are converted to network byte order.
sockaddr_in LoopbackAddress(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool HasCloseOnExec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// A port on 127.0.0.1 that nothing listens on: bound once to learn a free number, then closed.
unsigned short UnusedPort() {
  // Port 0 lets the system choose a free port; LocalPort reads the number it chose.
  int probe = ListenOnLoopback(0, 1);
  unsigned short port = LocalPort(probe);
  CloseSocket(probe);
  return port;
}

// A listener with one accepted connection on each side, for the wait and receive helpers.
struct ConnectedPair {
  int listener = kInvalidSocket;
  int client = kInvalidSocket;
  int server = kInvalidSocket;

  ConnectedPair() {
    // The connection waits in the listener's backlog of 4, so it can be accepted after the
    // connect, with no second thread.
    listener = ListenOnLoopback(0, 4);
    client = CreateTcpSocket();
    ConnectResult result = ConnectWithTimeout(client, LoopbackAddress(LocalPort(listener)), 2000);
    EXPECT_EQ(result.error, 0);
    server = AcceptConnection(listener);
  }
  ~ConnectedPair() {
    CloseSocket(client);
    CloseSocket(server);
    CloseSocket(listener);
  }
};

TEST(SocketUtil, ErrnoValuesMapToWinsockNumbers) {
  struct Case {
    int posix_errno;
    int winsock;
  } cases[] = {
      {0, 0},
      {EWOULDBLOCK, 10035},
      {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ENETUNREACH, 10051},
      {EHOSTUNREACH, 10065},
      {ECONNABORTED, 10053},
      {ENOTCONN, 10057},
      {EADDRINUSE, 10048},
      {EBADF, 10009},
      {ENOENT, ENOENT},  // no Winsock counterpart: passed through
  };
  // EPIPE maps to the same number as ECONNRESET, and an errno without a Winsock match is returned
  // unchanged.
  for (const Case& c : cases) EXPECT_EQ(WinsockErrorFromErrno(c.posix_errno), c.winsock) << "errno " << c.posix_errno;
}

TEST(SocketUtil, DescriptorsAreCloseOnExec) {
  ConnectedPair pair;
  ASSERT_NE(pair.server, kInvalidSocket);
  EXPECT_TRUE(HasCloseOnExec(pair.listener));
  EXPECT_TRUE(HasCloseOnExec(pair.client));
  EXPECT_TRUE(HasCloseOnExec(pair.server));
}

TEST(SocketUtil, ResolvesDottedQuadsAndLocalhost) {
  in_addr address{};
  ASSERT_TRUE(ResolveIpv4("127.0.0.1", &address));
  EXPECT_EQ(ntohl(address.s_addr), INADDR_LOOPBACK);
  ASSERT_TRUE(ResolveIpv4("localhost", &address));  // from the hosts file
  // Only the first octet is checked, so any 127.x address from the hosts file passes.
  EXPECT_EQ(ntohl(address.s_addr) >> 24, 127u);
}

TEST(SocketUtil, NamesUnderInvalidGiveNoDataWithoutAskingAResolver) {
  // Answered inside the helper: this machine's resolver is not on loopback, and a look-up must
  // not leave it.
  for (const char* name : {"no-such-school.invalid", "NO-SUCH.INVALID.", "invalid"}) {
    in_addr address{};
    // Clearing the error first shows that ResolveIpv4 set kWsaNoData itself.
    SetLastSocketError(0);
    EXPECT_FALSE(ResolveIpv4(name, &address)) << name;
    EXPECT_EQ(LastSocketError(), kWsaNoData) << name;
  }
}

TEST(SocketUtil, RefusedConnectionGives10061AtConnect) {
  int fd = CreateTcpSocket();
  ASSERT_NE(fd, kInvalidSocket);
  // Nothing listens on the port, so the refusal comes at the connect step and is also kept as the
  // last socket error.
  ConnectResult result = ConnectWithTimeout(fd, LoopbackAddress(UnusedPort()), 2000);
  EXPECT_EQ(result.error, kWsaConnectionRefused);
  EXPECT_EQ(result.failed_step, ConnectStep::Connect);
  EXPECT_EQ(LastSocketError(), kWsaConnectionRefused);
  CloseSocket(fd);
}

TEST(SocketUtil, ConnectThatNeverCompletesTimesOutWith10060AndIsBlockingAgain) {
  // A listener whose accept queue is full drops further handshakes, so the next connect hangs.
  int listener = ListenOnLoopback(0, 0);
  ASSERT_NE(listener, kInvalidSocket);
  sockaddr_in address = LoopbackAddress(LocalPort(listener));
  int first = CreateTcpSocket();
  // The first connection fills the zero-length accept queue.
  ASSERT_EQ(ConnectWithTimeout(first, address, 2000).error, 0);

  int second = CreateTcpSocket();
  ConnectResult result = ConnectWithTimeout(second, address, 300);
  EXPECT_EQ(result.error, kWsaTimedOut);
  // The second connect fails at the wait step after 300 ms, and O_NONBLOCK is cleared again
  // afterwards.
  EXPECT_EQ(result.failed_step, ConnectStep::Wait);
  EXPECT_EQ(fcntl(second, F_GETFL) & O_NONBLOCK, 0);
  CloseAbortively(second);
  CloseAbortively(first);
  CloseSocket(listener);
}

TEST(SocketUtil, WaitsAndReceiveTimeOutWith10060) {
  ConnectedPair pair;
  ASSERT_NE(pair.server, kInvalidSocket);
  // A fresh connection has room to send, so it is writable at once. Nothing was sent, so the
  // readable wait times out, returns 0 and records 10060.
  EXPECT_EQ(WaitWritable(pair.client, 1000), 1);
  EXPECT_EQ(WaitReadable(pair.client, 100), 0);
  EXPECT_EQ(LastSocketError(), kWsaTimedOut);

  // With a 150 ms receive timeout a blocking receive fails with 10060. Once non-blocking, it fails
  // at once with would-block.
  ASSERT_TRUE(SetReceiveTimeout(pair.client, 150));
  char byte = 0;
  EXPECT_EQ(ReceiveSomeBytes(pair.client, &byte, 1), -1);
  EXPECT_EQ(LastSocketError(), kWsaTimedOut);

  ASSERT_TRUE(SetNonBlocking(pair.client, true));
  EXPECT_EQ(ReceiveSomeBytes(pair.client, &byte, 1), -1);
  EXPECT_EQ(LastSocketError(), kWsaWouldBlock);
}

TEST(SocketUtil, SendAndReceiveMoveBytesAndAnOrderlyCloseReadsAsZero) {
  ConnectedPair pair;
  ASSERT_NE(pair.server, kInvalidSocket);
  const std::string message = "GET / HTTP/1.1\r\n\r\n";
  ASSERT_TRUE(SendAll(pair.client, message.data(), message.size()));
  std::string received(message.size(), '\0');
  size_t have = 0;
  // ReceiveSomeBytes may return fewer bytes than asked, so the loop waits and receives until all
  // have arrived.
  while (have < received.size()) {
    ASSERT_EQ(WaitReadable(pair.server, 1000), 1);
    ssize_t n = ReceiveSomeBytes(pair.server, received.data() + have, received.size() - have);
    ASSERT_GT(n, 0);
    have += static_cast<size_t>(n);
  }
  EXPECT_EQ(received, message);

  CloseSocket(pair.server);
  EXPECT_EQ(WaitReadable(pair.client, 1000), 1);  // a close is readable
  char byte = 0;
  // Set to -1 first, so the check below shows that a zero-byte receive sets the last error to 0.
  SetLastSocketError(-1);
  EXPECT_EQ(ReceiveSomeBytes(pair.client, &byte, 1), 0);
  EXPECT_EQ(LastSocketError(), 0);
}

TEST(SocketUtil, AbortiveCloseResetsThePeerAndSendingThenFailsWithoutSignal) {
  ConnectedPair pair;
  ASSERT_NE(pair.server, kInvalidSocket);
  CloseAbortively(pair.server);
  // CloseAbortively also sets the variable to kInvalidSocket, so the destructor's CloseSocket gets
  // kInvalidSocket for the server.
  EXPECT_EQ(pair.server, kInvalidSocket);
  ASSERT_EQ(WaitReadable(pair.client, 1000), 1);
  char byte = 0;
  ssize_t n = ReceiveSomeBytes(pair.client, &byte, 1);
  // After a reset the receive may give 0 or an error, so only n <= 0 is checked.
  EXPECT_LE(n, 0);
  // Writing into the dead connection reports an error instead of raising SIGPIPE.
  const std::string data(4096, 'x');
  bool failed = false;
  // The first sends may still be taken into the buffer, so up to 50 are tried. The test process
  // surviving shows no SIGPIPE was raised.
  for (int i = 0; i < 50 && !failed; ++i) failed = SendSome(pair.client, data.data(), data.size()) < 0;
  EXPECT_TRUE(failed);
  EXPECT_EQ(LastSocketError(), kWsaConnectionReset);
}

}  // namespace
}  // namespace orin
