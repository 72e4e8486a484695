#pragma once
// The download engine: fetches course files from the service into the media cache and delivers
// their bytes to the local media server while they play. One engine per process, made by the
// application's services, reached through GetFetchEngine() and closed with CloseFetchEngine().
//
// Texts in tasks and notices are UTF-8 program text (the engine converts at the wire).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/message_bus.h"
#include "platform/window_messages.h"

namespace orin {

class CLocalServerMgr;

// How the stream of a media server connection ended; told once, after its last chunk.
enum class StreamEnd : int {
  kDelivered = 0,  // every byte from the start offset to the end of the file went to the callback
  kNotFound,       // the service has no such file
  kOutOfRange,     // the start offset lies at or past the end of the file
  kFailed,         // the bytes could not be had: the service, the network or the cache failed
  kStopped,        // the stream was stopped: its connection went away, or the engine closes
};

// Told on the stream's thread how a media connection's stream ended, after its last chunk.
using FetchEndCallback = void (*)(int socket, StreamEnd end, CLocalServerMgr* server);

// Task states.
inline constexpr int kFetchTaskStateNew = 0;
inline constexpr int kFetchTaskStateComplete = 6;  // the file is already complete in the cache

// What the engine is asked to fetch. The engine copies it; the record may die on return.
struct FetchTask {
  int courseId = -1;
  int fileId = -1;
  int slaveFileId = -1;
  int socket = -1;  // the media server connection that receives the bytes; -1 for a download
  WindowHandle notifyWindow = kNoWindow;
  uint32_t notifyMessage = 0;  // 0: no notices for this task
  int64_t startOffset = 0;
  CLocalServerMgr* server = nullptr;
  std::string fileName;     // cache file name (CacheFileName)
  std::string downloadUrl;  // where the service keeps the file
  std::string cacheFolder;  // ends with "/"
  int fileType = 0;
  int taskState = kFetchTaskStateNew;
  // A media connection's task: told how its stream ended, so the connection never waits on bytes
  // that will not come. nullptr: nobody is told.
  FetchEndCallback endCallback = nullptr;
};

// Notice statuses.
enum FetchStatus : int {
  kFetchStatusNone = 0,
  kFetchStatusProgress = 1,
  kFetchStatusIgnored = 2,
  kFetchStatusComplete = 3,
  kFetchStatusStopped = 4,
  kFetchStatusFailed = 5,
  kFetchStatusAlreadyComplete = 6,  // found complete in the cache; its row may already say so
};

// A status record, posted as the payload of the task's notify message with wParam 0. A message
// with wParam other than 0 carries a Windows error code of a failed file write instead
// (kErrorDiskFull for a full disk) and no payload.
struct FetchNotice : Payload {
  int status = kFetchStatusNone;
  int64_t totalLength = 0;     // bytes of the whole file, 0 while unknown
  int64_t receivedLength = 0;  // bytes of the file in the cache so far
  int64_t speed = 0;           // bytes per second over the last interval
  int courseId = -1;
  int fileId = -1;
  int slaveFileId = -1;
  std::string localPath;  // ends in ".downloadtemp" while the file is incomplete
  int fileType = 0;
  std::string errorText;
};

// Windows error codes a notify message may carry in wParam.
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorWriteProtect = 19;
inline constexpr int kErrorWriteFault = 29;
inline constexpr int kErrorDiskFull = 112;

// Receives a file's bytes in order from the task's start offset, on an engine thread. `total` is
// the number of bytes from the start offset to the end of the file. Returns 0.
using FetchDataCallback = int (*)(int socket, const char* chunk, int64_t length, int64_t total, int fileType,
                                  CLocalServerMgr* server);

class IFetchEngine {
 public:
  virtual ~IFetchEngine() = default;

  // Owner (UI) thread. Tasks added before Start wait for it.
  virtual bool Start() = 0;
  // Owner thread, before Start.
  virtual void SetUser(const std::string& userName, int userId) = 0;

  // Any thread.
  // With a callback the task serves a media server connection; without one it is a download.
  virtual bool AddTask(const FetchTask& task, FetchDataCallback callback) = 0;
  // Stops the task serving the connection, and the download it started unless a download task
  // holds that file too.
  virtual void StopSocketTask(int socket, int reserved) = 0;
  // Stops every task and download of the file.
  virtual void StopTask(int courseId, int fileId, int reserved) = 0;
  // The connection is gone: no more chunks for it. The file's download goes on.
  virtual void ReleaseSocket(int socket) = 0;
  // Hands a notice back (the receiver of a notice message calls this).
  virtual void FreeNotice(std::unique_ptr<FetchNotice> notice) = 0;

  // Owner thread, before Start. The service's other file servers ("host" or "host:port", either
  // may be empty): a download whose server cannot be reached is tried there.
  virtual void SetFileServers(const std::string& server1, const std::string& server2) = 0;
};

// A notice about `task`: its status and the task's course, file, slave file and file type.
std::unique_ptr<FetchNotice> MakeFetchNotice(const FetchTask& task, int status);
// Any thread. Posts the notice to the task's notify window; nothing when the task asked for none.
void PostFetchNotice(const FetchTask& task, std::unique_ptr<FetchNotice> notice);

// The notice a message carries, moved out of it (nullptr when it carries none).
std::unique_ptr<FetchNotice> TakeFetchNotice(Message& message);

// Any thread. The process's engine: the one the application's services made (or a test's own
// CCurlFetchEngine, installed with a CProcessService<CCurlFetchEngine>). Never nullptr: without
// an engine the call is a wiring fault, logged, and the process ends.
IFetchEngine* GetFetchEngine();
// Owner thread. When `engine` is the process's engine: ends every transfer and joins every engine
// thread; the engine refuses tasks from then on and its object lives until its owner ends. Any
// other pointer, and a second close, do nothing.
void CloseFetchEngine(IFetchEngine* engine);

}  // namespace orin
