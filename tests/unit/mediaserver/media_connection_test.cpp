/*
 * Tests for CMediaConnection, run over a connected Unix socket pair so each connection holds a
 * real descriptor and a peer can watch the stream. The first test shows Close as a one-time
 * switch. After it, every request and send-state call returns false and the peer reads end of
 * stream, yet the descriptor stays open until the last shared_ptr holder lets go. The second test
 * runs a table of ranges, file types, sent counts and totals through SetRange, AddBytesSent and
 * GetSendState, and checks the allowance and completeness each row should yield.
 */
#include "mediaserver/media_connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>

#include "mediaserver/media_request.h"

namespace orin {
namespace {

struct SocketPair {
  // SOCK_CLOEXEC keeps both ends from being inherited by any child process started while the test
  // runs.
  SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
  int fds[2] = {-1, -1};
};

// F_GETFD fails with -1 on a number that names no open descriptor, so this tells open from closed
// without reading or writing the socket.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(MediaConnection, AClosedConnectionRefusesEveryOperationButKeepsItsDescriptorForItsHolders) {
  SocketPair pair;
  unique_fd peer(pair.fds[1]);
  // fds[0] moves into the connection, while fds[1] stays with peer so the test can observe what
  // Close does to the stream.
  auto connection = std::make_shared<CMediaConnection>(42, unique_fd(pair.fds[0]));
  ASSERT_TRUE(connection->AppendRequestHead("GET /", 5));
  ASSERT_TRUE(connection->SetRange(100, 0));
  bool complete = true;
  // Ten of 1000 bytes sent leaves the transfer unfinished, so complete turns from its true
  // starting value to false.
  ASSERT_TRUE(connection->AddBytesSent(10, 1000, &complete));
  EXPECT_FALSE(complete);

  std::shared_ptr<CMediaConnection> holder = connection;  // an engine thread in the middle of a chunk
  // Close must run while holder still shares the object, so the calls that follow reach a closed
  // but live connection.
  EXPECT_TRUE(connection->Close());
  EXPECT_FALSE(connection->Close()) << "closed once";
  connection.reset();  // the table let go

  std::string head;
  bool taken = false;
  CMediaConnection::SendState state;
  EXPECT_FALSE(holder->AppendRequestHead("x", 1));
  EXPECT_FALSE(holder->GetRequestHead(&head));
  EXPECT_FALSE(holder->TakeRequest(&taken));
  EXPECT_FALSE(holder->SetRange(0, 0));
  EXPECT_FALSE(holder->GetSendState(1000, kVideoFile, &state));
  EXPECT_FALSE(holder->AddBytesSent(1, 1000, &complete));
  // Shut down, so the peer sees the end at once, but still open: the number cannot be reused yet.
  char byte;
  // A zero from recv is an orderly end of stream: Close shut the socket down although its
  // descriptor is still open.
  EXPECT_EQ(recv(peer.get(), &byte, 1, 0), 0);
  int fd = holder->fd();
  EXPECT_TRUE(IsOpen(fd));
  // Dropping the last owner destroys the connection, and only then does the descriptor number go
  // away.
  holder.reset();
  EXPECT_FALSE(IsOpen(fd));
}

TEST(MediaConnection, SendStateFollowsRangeCapAndBytesSent) {
  // Worked rows: a video range of 1000 to 5000 allows 4000 bytes, minus 3000 already sent leaves
  // 1000. A document ignores end and allows the whole 9000. Once kMaxBytesPerConnection bytes are
  // sent, the transfer is complete even though the 80 MiB total leaves a remainder. A total of -1
  // allows nothing and counts as complete.
  struct Case {
    const char* name;
    int fileType;
    int64_t start;
    uint64_t end;
    uint32_t sent;
    int64_t total;
    int64_t allowed;
    bool complete;
  } cases[] = {
      {"whole video", kVideoFile, 0, 0, 0, 5000, 5000, false},
      {"range with end", kVideoFile, 1000, 5000, 0, 9000, 4000, false},
      {"range with end, part sent", kHighVideoFile, 1000, 5000, 3000, 9000, 1000, false},
      {"range with end, all sent", kVideoFile, 1000, 5000, 4000, 9000, 0, true},
      {"end ignored for documents", kDocumentFile, 1000, 5000, 0, 9000, 9000, false},
      {"everything sent", kDocumentFile, 0, 0, 9000, 9000, 0, true},
      {"cap per connection", kVideoFile, 0, 0, CMediaConnection::kMaxBytesPerConnection, 80ll << 20,
       (80ll << 20) - CMediaConnection::kMaxBytesPerConnection, true},
      {"unknown total", kVideoFile, 0, 0, 0, -1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    unique_fd peer(pair.fds[1]);
    CMediaConnection connection(1, unique_fd(pair.fds[0]));
    ASSERT_TRUE(connection.SetRange(c.start, c.end));
    bool complete = false;
    // Rows with nothing sent skip AddBytesSent, so headSent is expected false for exactly those
    // rows.
    if (c.sent > 0) {
      ASSERT_TRUE(connection.AddBytesSent(c.sent, c.total, &complete));
    }
    CMediaConnection::SendState state;
    ASSERT_TRUE(connection.GetSendState(c.total, c.fileType, &state));
    EXPECT_EQ(state.headSent, c.sent > 0);
    EXPECT_EQ(state.startsAtZero, c.start == 0);
    EXPECT_EQ(state.allowed, c.allowed);
    EXPECT_EQ(state.complete, c.complete);
  }
}

}  // namespace
}  // namespace orin
