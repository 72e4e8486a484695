#pragma once
// One client per user and data folder. The first client to start holds the instance lock (a lock
// file naming its process id) and listens on the main window's socket, both in the user's private
// runtime folder; a later start finds that socket, leaves its command line in the hand-off file
// in the data folder and posts UM_NEW_INSTANCE with its length to the running client's main
// window, then ends. A client still holding the lock without its socket is a left-over that did
// not end: it is terminated when it is this user's and runs this program, and the new start goes on.
//
// The data folder is part of the names, so clients with data folders of their own (the tests'
// ORINPLAYER_DATA_DIR) never meet.
#include <string>

#include "platform/instance_lock.h"
#include "platform/window_socket.h"

namespace orin {

class CAppContext;

class CSingleInstance {
 public:
  static constexpr const char* kMutexName = "{A11B0C86-57B5-4e00-964E-FA86AEFBE85C}";
  static constexpr const char* kHandOffFileName = "{AC92CBC5-1C70-40e0-9EBB-C6E519D84E6F}";
  static constexpr const char* kMainWndClass = "__op3MainWnd__";
  // How long a new start waits for a lock holder that has not named itself yet (it is between
  // taking the lock and opening its socket).
  static constexpr int kOwnerStartLimitMs = 3000;
  // How long a left-over holder gets to end by itself before it is terminated, and how long its
  // lock may then take to come free.
  static constexpr int kLeftOverGraceMs = 2000;
  static constexpr int kReleaseLimitMs = 5000;

  CSingleInstance() = default;
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;
  // Stops serving; the lock goes with the process's last use of it.
  ~CSingleInstance() = default;

  // Start-up thread: check single instance. Logs and parses `commandLine` into `context`, then
  // either becomes the one running client (false: start-up goes on) or hands the command line to
  // the running one (true: start-up stops). A failure to hand over also stops start-up; a
  // runtime folder or lock that cannot be used lets this client run unguarded.
  bool CheckSingleInstance(const std::string& commandLine, CAppContext& context);

  // Once the main window exists (UI thread): hand-offs reach it from now on, including those
  // made while the client was starting, which waited in the socket's queue.
  void ServeMainWindow();
  // When the main window is gone: later starts find no window (and end this process if it is
  // still there then).
  void StopServing();

  bool IsRunningInstance() const { return lock_.Held(); }

  // The paths, from the runtime folder ("" when there is none) and the data folder.
  static std::string LockPath();
  static std::string SocketPath();
  static std::string HandOffPath();

 private:
  bool HandOver(const std::string& commandLine, bool commandTaken);
  bool ReplaceLeftOver();
  void BecomeRunningInstance();

  CInstanceLock lock_;
  CWindowSocketServer server_;
};

}  // namespace orin
