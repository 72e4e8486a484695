#pragma once
// The local media server: a small HTTP/1.1 server on 127.0.0.1 that the player pages fetch every
// piece of course media from, and report play status to. It never opens a media file itself:
// each media request becomes a FetchTask for the download engine, which calls back with the
// file's bytes; the server wraps them in an HTTP response. It also serves the player pages of the
// program's "Flash" folder, so that they share the media's origin.
//
// Threads: the accept thread (Run) adds connections; the client thread reads requests and hands
// tasks to the engine; the engine's threads write the responses (RespondToClient). They meet
// only in the table of connections under `clients_lock_`. A connection's descriptor stays open
// while any thread still uses it, and its socket number (the number the engine and the messages
// know it by) is never given to a later connection, so a late chunk or message can only miss.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/thread.h"
#include "course/fetch_engine.h"
#include "mediaserver/media_request.h"
#include "platform/message_bus.h"
#include "platform/window_messages.h"

namespace orin {

class CLocalServerMgr : public CThread {
 public:
  // A connection carries at most this many media bytes; the player goes on with start=N.
  static constexpr uint32_t kMaxBytesPerConnection = 52428800;
  // One wait for a socket, and how many fruitless ones a write may take (about 5 s in all).
  static constexpr int kWaitMs = 50;
  static constexpr int kWriteTries = 100;
  static constexpr size_t kReceiveBytes = 2047;
  // Precedes the data of a video response that does not begin at offset 0.
  static constexpr unsigned char kFlvHeader[13] = {0x46, 0x4C, 0x56, 0x01, 0x01, 0x00, 0x00,
                                                   0x00, 0x09, 0x00, 0x00, 0x00, 0x00};

  CLocalServerMgr();
  // Stops the server when it still runs.
  ~CLocalServerMgr() override;

  // UI thread.
  // Opens the listening socket on 127.0.0.1 (a port the system chooses) and starts the client
  // thread. Empty on success, else the reason.
  std::string StartListening();
  // Start() (inherited) then starts the accept thread.
  void SetNotifyWindow(WindowHandle window);
  // The engine that media requests go to; GetFetchEngine() when none is set.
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

  // Client thread. Acts on a connection's request once its head is complete; true when a task
  // was handed to the engine.
  bool ProcessRequest(int socket);

 protected:
  void Run() override;  // the accept loop

 private:
  struct Connection;
  struct LocalClient {
    int socket = -1;  // the number the rest of the program knows the connection by
    std::shared_ptr<Connection> connection;
    std::string requestHead;  // code page 936 bytes as received
    bool requestTaken = false;  // the request was acted on; later bytes are not read as one
    bool headSent = false;
    int64_t rangeStart = 0;
    uint64_t rangeEnd = 0;
    uint32_t bytesSent = 0;  // media bytes: neither the HTTP head nor the FLV header
  };
  struct SendResult {
    bool result = false;
    bool finished = false;
  };

  // Client table (any thread; each takes the lock and finds the client by socket; false: not found).
  LocalClient* FindLocked(int socket);
  std::shared_ptr<Connection> ConnectionOf(int socket);
  bool AppendRequestHead(int socket, const char* bytes, size_t count);
  bool GetRequestHead(int socket, std::string* head);
  bool TakeRequest(int socket, bool* alreadyTaken);
  bool SetClientRange(int socket, int64_t start, uint64_t end);
  bool IsHeadSent(int socket, bool* sent);
  bool IsRangeStartZero(int socket, bool* zero);
  bool MediaBytesAllowed(int socket, int64_t total, int fileType, int64_t* allowed);
  bool AddBytesSent(int socket, uint32_t count);
  bool IsResponseComplete(int socket, int64_t total, bool* complete);
  void NoteMissingClient(int socket);

  // Client thread.
  void ClientLoop();
  void ReceiveFrom(int socket);
  bool StartVideo(int socket, const std::string& target, int fileType);
  bool StartDocument(int socket, const std::string& target);
  bool StartLessonXml(int socket, const std::string& target);
  bool HandTaskToEngine(FetchTask& task, bool takesDownloadSlot);
  void AnswerStatusReport(int socket, const std::string& target);
  void ServeFlashFile(int socket, const RequestHead& head);
  void Refuse(int socket, int status, const char* reason);
  // False after refusing the connection (403) when `url` is not an address of the service.
  bool AcceptDownloadAddress(int socket, const std::string& url);
  // Logs a request head that does not parse and drops its connection; always false.
  bool DropUnparsedRequest(int socket, const std::string& target);
  std::string CacheFolder();

  // Writing (any thread).
  int SendAll(int socket, const char* buffer, int length);
  int SendAll(Connection& connection, const char* buffer, size_t length);
  int SendAll(Connection& connection, const char* head, size_t headLength, const char* body, size_t bodyLength);
  // 1 writable, 0 timed out, -1 failed, -2 the server is stopping.
  int WaitWritable(int fd, int timeoutMs);
  SendResult SendStep(Connection& connection, int socket, const char* chunk, int64_t length, int64_t total,
                      int fileType);
  SendResult FirstResponse(Connection& connection, int socket, const char* chunk, int64_t length, int64_t total,
                           int fileType);
  void SendFileBody(int socket, std::shared_ptr<Connection> connection, int fileFd, int64_t size);

  IFetchEngine* Engine();
  void CloseListeningSocket();
  void Wake();
  void RecordError(int windowsError) { lastError_.store(windowsError); }

  std::mutex listen_lock_;  // guards listenSocket_
  int listenSocket_ = -1;
  std::atomic<int> lastError_{-1};
  std::atomic<int> port_{-1};
  std::atomic<uint64_t> notifyWindow_{0};
  std::atomic<IFetchEngine*> engine_{nullptr};
  int wakeEvent_ = -1;  // the client thread's wake-up: a connection was added
  int stopEvent_ = -1;  // readable from the moment Stop is called, for every wait
  std::thread clientThread_;
  bool stopped_ = false;  // UI thread

  mutable std::mutex clients_lock_;  // guards clients_, every LocalClient, nextSocket_, lastMissingSocket_
  std::vector<LocalClient> clients_;
  int nextSocket_ = 1;
  int lastMissingSocket_ = -1;

  struct Sender {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex senders_lock_;  // guards senders_
  std::vector<Sender> senders_;  // threads that send files of the Flash folder
};

}  // namespace orin
