#pragma once
// Window messages between processes of one user: a program's window is reached from another
// process through a Unix-domain socket named after the window class. Finding the window is a
// connect to the socket, posting a message one write of a fixed-size record on it. The receiving
// process posts the message on its own message bus to the window of that class.
//
// Both ends check who is at the other end (SO_PEERCRED): a connection of another user is refused
// by the receiver, a socket that another user listens on by the sender.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace orin {

// The receiving end. Listen() makes the socket; connections made before Serve() wait in the
// socket's queue and are read once it runs. Stop() (or the destructor) closes the socket and
// removes its file.
class CWindowSocketServer {
 public:
  // Longest a connection may take to deliver its record before it is dropped.
  static constexpr int kReadLimitMs = 2000;

  CWindowSocketServer() = default;
  ~CWindowSocketServer();
  CWindowSocketServer(const CWindowSocketServer&) = delete;
  CWindowSocketServer& operator=(const CWindowSocketServer&) = delete;

  // Any thread. Binds the socket at `path` (mode 0600, replacing a socket file left there by a
  // process that ended: only the holder of the instance lock calls this) and listens. 0 or errno
  // (ENAMETOOLONG for a path a socket address cannot hold).
  int Listen(const std::string& path);
  bool Listening() const { return static_cast<bool>(listen_fd_); }

  // Starts the thread that reads each connection's message and posts it to the window of
  // `className` on this process's bus when its number is one of `accepted`. `log` receives one
  // line per refused or broken connection (called on that thread).
  void Serve(const std::string& className, std::vector<uint32_t> accepted,
             std::function<void(const std::string&)> log = nullptr);

  // Any thread but the serving one. Idempotent.
  void Stop();

 private:
  void Run();
  void ReadOne(int fd);

  std::string path_;
  unique_fd listen_fd_;
  unique_fd stop_event_;
  std::thread thread_;
  std::string class_name_;
  std::vector<uint32_t> accepted_;
  std::function<void(const std::string&)> log_;
  std::mutex stop_lock_;  // guards the shutdown of the members above
};

// The sending end: one message to the window listening at a socket.
class CRemoteWindow {
 public:
  static constexpr int kSendLimitMs = 3000;

  // Connects to the socket at `path`: 0 when a window of this user listens there, else the errno
  // (ENOENT or ECONNREFUSED: nobody listens; EPERM: another user does; EAGAIN: the listener took
  // no connection within kSendLimitMs, its queue being full).
  int Find(const std::string& path);
  // After a successful Find: writes the message. 0 or errno.
  int Post(uint32_t id, intptr_t wParam, intptr_t lParam);

 private:
  unique_fd fd_;
};

// The user id of the process at the other end of a connected Unix-domain socket; false when the
// system does not say.
bool PeerUserId(int fd, uid_t* uid);

}  // namespace orin
