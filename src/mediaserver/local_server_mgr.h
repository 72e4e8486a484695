#pragma once
// The local media server: a small HTTP/1.1 server on 127.0.0.1 that the player pages fetch every
// piece of course media from, and report play status to. It never opens a media file itself:
// each media request becomes a FetchTask for the download engine, which calls back with the
// file's bytes; the server wraps them in an HTTP response. It also serves the player pages of the
// program's "Flash" folder, so that they share the media's origin.
//
// Threads: the accept thread (Run) adds connections; the client thread reads requests and hands
// tasks to the engine; the engine's threads write the responses (RespondToClient). They meet in
// the table of connections (socket number → CMediaConnection) under `connections_lock_`, which
// guards only the table; each connection guards its own state. A thread finds a connection once
// and holds it while it works: its descriptor stays open while any thread still uses it, and its
// socket number (the number the engine and the messages know it by) is never given to a later
// connection, so a late chunk or message can only miss.
//
// Everything else the server needs (context values, the course database, the service's
// addresses, the engine, the Flash folder) comes through the IMediaServerServices given to it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/thread.h"
#include "course/fetch_engine.h"
#include "mediaserver/media_connection.h"
#include "mediaserver/media_request.h"
#include "mediaserver/media_server_services.h"
#include "platform/message_bus.h"
#include "platform/window_messages.h"

namespace orin {

class CLocalServerMgr : public CThread {
 public:
  // A connection carries at most this many media bytes; the player goes on with start=N.
  static constexpr uint32_t kMaxBytesPerConnection = CMediaConnection::kMaxBytesPerConnection;
  // One wait for a socket, and how many fruitless ones a write may take (about 5 s in all).
  static constexpr int kWaitMs = 50;
  static constexpr int kWriteTries = 100;
  static constexpr size_t kReceiveBytes = 2047;
  // Precedes the data of a video response that does not begin at offset 0.
  static constexpr unsigned char kFlvHeader[13] = {0x46, 0x4C, 0x56, 0x01, 0x01, 0x00, 0x00,
                                                   0x00, 0x09, 0x00, 0x00, 0x00, 0x00};

  // A connection that has not sent a complete request head this long after it was accepted is
  // closed: a peer cannot hold descriptors by connecting and saying nothing.
  static constexpr unsigned kHeadTimeoutMs = 30000;

  // The server of the client process: ProcessMediaServerServices().
  CLocalServerMgr();
  // `services` must outlive the server.
  explicit CLocalServerMgr(IMediaServerServices& services, unsigned headTimeoutMs = kHeadTimeoutMs);
  // Stops the server when it still runs.
  ~CLocalServerMgr() override;

  // UI thread.
  // Opens the listening socket on 127.0.0.1 (a port the system chooses) and starts the client
  // thread. Empty on success, else the reason.
  std::string StartListening();
  // Start() (inherited) then starts the accept thread.
  void SetNotifyWindow(WindowHandle window);
  // The engine that media requests go to; the services' engine when none is set.
  void SetFetchEngine(IFetchEngine* engine);
  int GetPort() const { return port_; }
  // Ends both threads and every connection; returns once they have ended.
  void Stop() override;

  // Any thread.
  void CloseAllClients(bool stopTasks);
  void RemoveClient(int socket);
  size_t ClientCount() const;
  int LastError() const { return lastError_.load(); }

  // Engine threads. The data callback of every task the server adds: forwards the chunk.
  static int DataCallback(int socket, const char* chunk, int64_t length, int64_t total, int fileType,
                          CLocalServerMgr* server);
  bool RespondToClient(int socket, const char* chunk, int64_t length, int64_t total, int fileType);
  // The end callback of every task the server adds: a connection whose stream ended without
  // completing its response gets an error answer when no head went out yet (404, 416, 502), and
  // is closed either way, so the player asks again (with start=N) instead of waiting.
  static void EndCallback(int socket, StreamEnd end, CLocalServerMgr* server);
  void EndResponse(int socket, StreamEnd end);

  // Client thread. Acts on a connection's request once its head is complete; true when a task
  // was handed to the engine.
  bool ProcessRequest(int socket);

 protected:
  void Run() override;  // the accept loop

 private:
  using Connection = std::shared_ptr<CMediaConnection>;
  struct SendResult {
    bool result = false;
    bool finished = false;
  };

  // The connection with this socket number, or nullptr when it was closed (any thread).
  Connection Find(int socket) const;
  void NoteMissingClient(int socket);

  // Client thread.
  void ClientLoop();
  // Closes the connections whose request head is overdue at `nowMs`; the milliseconds until the
  // next one falls due, -1 when no head is awaited.
  int CloseOverdueHeads(uint64_t nowMs);
  void ReceiveFrom(const Connection& connection);
  bool ProcessRequest(const Connection& connection);
  bool StartVideo(CMediaConnection& connection, const std::string& target, int fileType);
  bool StartDocument(CMediaConnection& connection, const std::string& target);
  bool StartLessonXml(CMediaConnection& connection, const std::string& target);
  bool HandTaskToEngine(FetchTask& task, bool takesDownloadSlot);
  void AnswerStatusReport(CMediaConnection& connection, const std::string& target);
  void ServeFlashFile(const Connection& connection, const RequestHead& head);
  void Refuse(CMediaConnection& connection, int status, const char* reason);
  // False after refusing the connection (403) when `url` is not an address of the service.
  bool AcceptDownloadAddress(CMediaConnection& connection, const std::string& url);
  // Logs a request head that does not parse and drops its connection; always false.
  bool DropUnparsedRequest(CMediaConnection& connection, const std::string& target);
  std::string CacheFolder();

  // Writing (any thread).
  int SendAll(CMediaConnection& connection, const char* buffer, size_t length);
  int SendAll(CMediaConnection& connection, const char* head, size_t headLength, const char* body, size_t bodyLength);
  // 1 writable, 0 timed out, -1 failed, -2 the server is stopping.
  int WaitWritable(int fd, int timeoutMs);
  SendResult SendStep(CMediaConnection& connection, const char* chunk, int64_t length, int64_t total, int fileType);
  SendResult FirstResponse(CMediaConnection& connection, const CMediaConnection::SendState& state, const char* chunk,
                           int64_t length, int64_t total, int fileType);
  void SendFileBody(const Connection& connection, unique_fd file, int64_t size);

  IFetchEngine* Engine();
  void CloseListeningSocket();
  void Wake();
  void RecordError(int windowsError) { lastError_.store(windowsError); }

  IMediaServerServices& services_;
  const unsigned headTimeoutMs_;
  std::mutex listen_lock_;  // guards listenSocket_
  unique_fd listenSocket_;
  std::atomic<int> lastError_{-1};
  std::atomic<int> port_{-1};
  std::atomic<uint64_t> notifyWindow_{0};
  std::atomic<IFetchEngine*> engine_{nullptr};
  unique_fd wakeEvent_;  // the client thread's wake-up: a connection was added
  unique_fd stopEvent_;  // readable from the moment Stop is called, for every wait
  unique_fd readable_;   // epoll set of the client thread: both events and every open connection
  std::thread clientThread_;
  bool stopped_ = false;  // UI thread

  mutable std::mutex connections_lock_;    // guards connections_, nextSocket_ and headDeadlines_
  std::map<int, Connection> connections_;  // by socket number, which grows with each accept
  int nextSocket_ = 1;
  // (due tick, socket number) of each accepted connection's request head, in accept order and so
  // by due time; an entry whose request was taken or whose connection closed is dropped when met.
  std::deque<std::pair<uint64_t, int>> headDeadlines_;
  std::atomic<int> lastMissingSocket_{-1};

  struct Sender {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex senders_lock_;      // guards senders_
  std::vector<Sender> senders_;  // threads that send files of the Flash folder
};

}  // namespace orin
