/*
 * Runs the player's HTTP server on a loopback port. StartListening binds it and starts the client
 * thread. The accept thread (Run) gives each connection a counter number and enters it in
 * connections_, the epoll set and headDeadlines_. ClientLoop reads request heads, closes those not
 * complete in time, and routes each complete request: Flash folder files, engine tasks (video,
 * document, lesson XML), or empty-answered status reports. Engine stream threads answer through
 * DataCallback and EndCallback, sending the head with the first chunk and capping the body at its
 * announced length. RemoveClient takes connections out and notifies the window.
 */
#include "mediaserver/local_server_mgr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <locale.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/conversions.h"
#include "common/format_text.h"
#include "common/log.h"
#include "course/cache_file_name.h"
#include "mediaserver/flash_folder_route.h"
#include "platform/folders.h"
#include "platform/socket_util.h"
#include "platform/tick.h"

namespace orin {

namespace {

constexpr const char* kServerName = "Server: Quillon Client Team(Windows)";
// Initial capacity reserved for a response head before it is formatted.
constexpr size_t kHeadRoom = 2048;

// What an event of the client thread's epoll set names: a connection by its socket number (from
// 1 up), or one of the two events.
constexpr uint64_t kWakeKey = 0;
// Connection numbers run from 1 to INT32_MAX, so they never equal either event key.
constexpr uint64_t kStopKey = UINT64_MAX;

// The current time as an HTTP date, in English whatever the process locale is.
std::string HttpDate() {
  // Created once and kept for the whole process. With it, strftime_l writes English day and month
  // names whatever locale the process has set.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  size_t length = strftime_l(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc, cLocale);
  return std::string(text, length);
}

// Socket errors are recorded in Winsock numbering, converted from errno by WinsockErrorFromErrno.
int SocketErrorNow() { return WinsockErrorFromErrno(errno); }

void SignalEvent(int fd) {
  uint64_t one = 1;
  // Adds 1 to the eventfd counter, which makes it readable. A descriptor not yet created (-1) is
  // skipped.
  if (fd >= 0) (void)!write(fd, &one, sizeof one);
}

void DrainEvent(int fd) {
  // Reading resets the counter, so the level-triggered epoll stops reporting the wake event. The
  // descriptor is non-blocking, so an empty counter does not block the read.
  uint64_t count = 0;
  (void)!read(fd, &count, sizeof count);
}

const char* StatusText(int status) {
  switch (status) {
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 502: return "Bad Gateway";
    default: return "Error";
  }
}

const char* StreamEndText(StreamEnd end) {
  switch (end) {
    case StreamEnd::kDelivered: return "the file ended";
    case StreamEnd::kNotFound: return "the service has no such file";
    case StreamEnd::kOutOfRange: return "the start lies at or past the end of the file";
    case StreamEnd::kFailed: return "the media could not be fetched";
    case StreamEnd::kStopped: return "the stream was stopped";
  }
  return "unknown";
}

}  // namespace

// Uses the process-wide services, with the other constructor's default head time-out.
CLocalServerMgr::CLocalServerMgr() : CLocalServerMgr(ProcessMediaServerServices()) {}

CLocalServerMgr::CLocalServerMgr(IMediaServerServices& services, unsigned headTimeoutMs)
    : services_(services), headTimeoutMs_(headTimeoutMs) {}

CLocalServerMgr::~CLocalServerMgr() {
  // Stop ends and joins the accept, client and sender threads before EndThread runs.
  Stop();
  EndThread(true);
}

void CLocalServerMgr::SetNotifyWindow(WindowHandle window) { notifyWindow_.store(static_cast<uint64_t>(window)); }

void CLocalServerMgr::SetFetchEngine(IFetchEngine* engine) { engine_.store(engine); }

IFetchEngine* CLocalServerMgr::Engine() {
  IFetchEngine* engine = engine_.load();
  // An engine set with SetFetchEngine takes precedence; otherwise the services' engine is used.
  return engine ? engine : services_.FetchEngine();
}

// --- start and stop (UI thread) ---

std::string CLocalServerMgr::StartListening() {
  // Returns an empty string on success; otherwise a message with the recorded error. On an early
  // return, the socket opened here is closed by its unique_fd.
  unique_fd socket(CreateTcpSocket());
  if (!socket) {
    RecordError(LastSocketError());
    return FormatText("Build socket failed. Error = %d\n", lastError_.load());
  }
  int fd = socket.get();
  auto fail = [&](const char* format) {
    RecordError(SocketErrorNow());
    return FormatText(format, lastError_.load());
  };
  if (!SetNonBlocking(fd, true)) return fail("Set socket nonblock Failed!! Error = %d\n");
  // Only this computer's pages may reach the server: bind the loopback address. A failed bind
  // must stop here, or listen() would bind every address on its own.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back which one.
  address.sin_port = 0;
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  RecordError(bound == 0 ? 0 : SocketErrorNow());
  if (bound != 0) return fail("Bind socket failed. Error = %d\n");
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail("Get Socket Name Failed!! Error = %d\n");
  }
  if (listen(fd, 32) != 0) return fail("Set listenning failed. Error = %d\n");
  // Both events are non-blocking, so DrainEvent never waits. The epoll set is waited on only by
  // the client thread.
  wakeEvent_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  stopEvent_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  readable_.reset(epoll_create1(EPOLL_CLOEXEC));
  if (!wakeEvent_ || !stopEvent_ || !readable_) return fail("Create client thread failed. Error = %d\n");
  epoll_event wake{EPOLLIN, {.u64 = kWakeKey}};
  epoll_event stop{EPOLLIN, {.u64 = kStopKey}};
  if (epoll_ctl(readable_.get(), EPOLL_CTL_ADD, wakeEvent_.get(), &wake) != 0 ||
      epoll_ctl(readable_.get(), EPOLL_CTL_ADD, stopEvent_.get(), &stop) != 0) {
    return fail("Create client thread failed. Error = %d\n");
  }
  {
    std::lock_guard<std::mutex> guard(listen_lock_);
    // The socket is published under listen_lock_ because CloseListeningSocket may run on the
    // accept thread or in Stop.
    listenSocket_ = std::move(socket);
  }
  // The port is stored before the client thread starts, so IsOwnHost checks against the real port
  // from the first request on.
  port_.store(ntohs(address.sin_port));
  try {
    clientThread_ = std::thread([this] { ClientLoop(); });
  } catch (const std::system_error&) {
    // Without the client thread no request could be served: the listening socket is closed and the
    // port set back to -1, meaning no server.
    CloseListeningSocket();
    port_.store(-1);
    RecordError(SocketErrorNow());
    return FormatText("Create client thread failed. Error = %d\n", lastError_.load());
  }
  return {};
}

void CLocalServerMgr::Stop() {
  // Stop runs once; a later call, such as the destructor's after an explicit Stop, returns here.
  if (stopped_) return;
  stopped_ = true;
  CThread::Stop();
  // stopEvent_ is never drained, so from now on every poll and epoll_wait on it returns at once.
  // The accept thread, the client thread and every writer in WaitWritable (which then returns -2)
  // leave their waits.
  SignalEvent(stopEvent_.get());
  // The accept thread closes the listening socket as it leaves; without one it is closed here.
  Join(true, UINT32_MAX);
  CloseListeningSocket();
  // Connections are closed before the client thread is joined, and each UM_MEDIA_CONNECTION notice
  // carries 1.
  CloseAllClients(true);
  if (clientThread_.joinable()) clientThread_.join();
  // The sender list is swapped out under the lock and joined outside it. Each sender ends with
  // RemoveClient, which takes only connections_lock_.
  std::vector<Sender> senders;
  {
    std::lock_guard<std::mutex> guard(senders_lock_);
    senders.swap(senders_);
  }
  for (Sender& sender : senders) sender.thread.join();
}

void CLocalServerMgr::CloseListeningSocket() {
  std::lock_guard<std::mutex> guard(listen_lock_);
  if (!listenSocket_) return;
  // Called from the accept thread, from Stop and after a failed start. The lock and the null check
  // make any later call do nothing.
  shutdown(listenSocket_.get(), SHUT_RDWR);
  listenSocket_.reset();
}

void CLocalServerMgr::Wake() { SignalEvent(wakeEvent_.get()); }

// --- accept thread ---

void CLocalServerMgr::Run() {
  int listenFd;
  {
    std::lock_guard<std::mutex> guard(listen_lock_);
    // When the descriptor read here is negative, the loop never runs and the thread goes straight
    // to closing.
    listenFd = listenSocket_.get();
  }
  while (listenFd >= 0 && !StopRequested()) {
    pollfd waits[2] = {{listenFd, POLLIN, 0}, {stopEvent_.get(), POLLIN, 0}};
    // Waits without a time-out for a connection or the stop event. The stop event is checked
    // first, so no pending connection is accepted after Stop.
    int ready = poll(waits, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      RecordError(SocketErrorNow());
      Log("Error : Local Server select failed, Error = %d", lastError_.load());
      break;
    }
    if (waits[1].revents != 0 || StopRequested()) break;
    if (waits[0].revents == 0) continue;
    unique_fd accepted(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!accepted) {
      // A connection can vanish between poll and accept4 (EAGAIN); that is not recorded as an
      // error.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      RecordError(SocketErrorNow());
      Log("Error : Local Server accept connection failed, Error = %d", lastError_.load());
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the pending connection stays readable, so pause instead of spinning.
        pollfd stop = {stopEvent_.get(), POLLIN, 0};
        poll(&stop, 1, kWaitMs);
      }
      continue;
    }
    int noDelay = 1;
    // Nagle is turned off so that small response heads and chunks leave at once.
    setsockopt(accepted.get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    int socket;
    bool watched;
    {
      // Numbering, epoll registration, the table entry and the head deadline all happen under one
      // lock. An event for the new number waits in Find for the lock and then finds the
      // connection. CloseOverdueHeads sees the deadline together with its connection.
      std::lock_guard<std::mutex> guard(connections_lock_);
      socket = nextSocket_;
      // Numbers wrap from INT32_MAX back to 1, never to 0 (kWakeKey).
      nextSocket_ = nextSocket_ == INT32_MAX ? 1 : nextSocket_ + 1;
      epoll_event readable{EPOLLIN, {.u64 = static_cast<uint64_t>(socket)}};
      watched = epoll_ctl(readable_.get(), EPOLL_CTL_ADD, accepted.get(), &readable) == 0;
      connections_.emplace(socket, std::make_shared<CMediaConnection>(socket, std::move(accepted)));
      // Each deadline is the tick plus the same time-out, so headDeadlines_ stays ordered by due
      // time with the earliest at the front.
      headDeadlines_.push_back({TickCountMs() + headTimeoutMs_, socket});
    }
    if (!watched) {
      RecordError(SocketErrorNow());
      Log("Error : Local Server cannot watch Socket=%d, Error = %d", socket, lastError_.load());
      // The connection is already in the table, so RemoveClient closes it and posts the notice
      // like any other.
      RemoveClient(socket);
      continue;
    }
    Wake();  // before the log line: the request is waiting, and its head's time-out runs
    Log("Infor : Local Server Add Client connection. Socket=%d.", socket);
  }
  CloseListeningSocket();
}

// --- client thread ---

void CLocalServerMgr::ClientLoop() {
  // Only the connections with bytes to read wake the thread: idle ones cost nothing per request.
  epoll_event events[64];
  while (!StopRequested()) {
    // The time-out is the time left until the earliest head deadline, or -1 when there is none.
    // Overdue connections are closed before each wait.
    int ready = epoll_wait(readable_.get(), events, 64, CloseOverdueHeads(TickCountMs()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      Log("Error : Local Server select client socket failed, Error = %d", SocketErrorNow());
      // A failing epoll_wait drops every connection, and the loop then tries again.
      CloseAllClients(true);
      continue;
    }
    for (int i = 0; i < ready && !StopRequested(); ++i) {
      uint64_t key = events[i].data.u64;
      // The stop event stays signalled, so the loop returns here once Stop has run.
      if (key == kStopKey) return;
      if (key == kWakeKey) {
        DrainEvent(wakeEvent_.get());
      } else if (Connection connection = Find(static_cast<int>(key))) {
        ReceiveFrom(connection);
      }
    }
  }
}

int CLocalServerMgr::CloseOverdueHeads(uint64_t nowMs) {
  while (true) {
    Connection overdue;
    {
      std::lock_guard<std::mutex> guard(connections_lock_);
      // -1 makes epoll_wait wait with no time-out.
      if (headDeadlines_.empty()) return -1;
      auto [due, socket] = headDeadlines_.front();
      auto found = connections_.find(socket);
      if (found != connections_.end() && found->second->AwaitsRequest()) {
        // Example: due at 10500 with now at 10200 gives a 300 ms wait. The value is capped at
        // INT32_MAX for epoll_wait.
        if (due > nowMs) return static_cast<int>(std::min<uint64_t>(due - nowMs, INT32_MAX));
        overdue = found->second;
      }
      headDeadlines_.pop_front();  // overdue, closed, or its request was taken
    }
    if (!overdue) continue;
    Log("Error : Local Server closed Socket=%d: no complete request head within %u ms.", overdue->socket(),
        headTimeoutMs_);
    // RemoveClient runs outside the block because it takes connections_lock_ itself.
    RemoveClient(overdue->socket());
  }
}

void CLocalServerMgr::ReceiveFrom(const Connection& connection) {
  if (connection->IsClosed()) return;  // closed meanwhile
  int socket = connection->socket();
  // One byte more than kReceiveBytes, all zeroed, so the received data is always followed by a
  // NUL.
  char buffer[kReceiveBytes + 1] = {};
  ssize_t received = recv(connection->fd(), buffer, kReceiveBytes, 0);
  if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (received > 0) {
    // strnlen stops at the first NUL, so bytes from a NUL on are not appended. Each read adds to
    // the head, and the whole head is then parsed again.
    if (connection->AppendRequestHead(buffer, strnlen(buffer, static_cast<size_t>(received)))) {
      ProcessRequest(connection);
    } else {
      Log("Error : Local Server Append Client Request Head, But Did not Find the Client!! the Socket = %d", socket);
    }
    return;
  }
  // recv returning 0 means the player closed the connection; it is recorded as error 0. The
  // connection is removed in both cases.
  RecordError(received == 0 ? 0 : SocketErrorNow());
  Log("Error : Local Server recv client failed, Error = %d. Socket=%d.", lastError_.load(), socket);
  RemoveClient(socket);
}

bool CLocalServerMgr::ProcessRequest(int socket) {
  Connection connection = Find(socket);
  // Looks the number up and processes its head; false when the connection is gone.
  return connection && ProcessRequest(connection);
}

bool CLocalServerMgr::ProcessRequest(const Connection& held) {
  CMediaConnection& connection = *held;
  std::string received;
  if (!connection.GetRequestHead(&received)) return false;
  RequestHead head;
  // The head is converted from code page 936 before it is parsed.
  switch (ParseRequestHead(FromCodePage936(received), &head)) {
    case HeadStatus::Incomplete:
    case HeadStatus::Malformed:  // stays until the player closes it
      return false;
    case HeadStatus::TooLarge: Refuse(connection, 431, "the request head is too large"); return false;
    case HeadStatus::Complete: break;
  }
  bool alreadyTaken = false;
  // TakeRequest lets a connection serve one request. Heads that complete after it was taken are
  // ignored here.
  if (!connection.TakeRequest(&alreadyTaken) || alreadyTaken) return false;
  // A Host that does not name this server on port_ is refused with 403.
  if (!IsOwnHost(head.host, port_.load())) {
    Refuse(connection, 403, "the request names another host");
    return false;
  }
  // Flash folder files are served outside the engine, so this returns false like every path that
  // hands nothing to it. True means a task went to the engine.
  if (IsFlashFolderTarget(head.target)) {
    ServeFlashFile(held, head);
    return false;
  }
  int fileType = RequestFileType(head.target);
  switch (fileType) {
    case kVideoFile:
    case kHighVideoFile: return StartVideo(connection, head.target, fileType);
    case kDocumentFile: return StartDocument(connection, head.target);
    case kLessonXmlFile: return StartLessonXml(connection, head.target);
    // Any other target is a status report from the player.
    default: AnswerStatusReport(connection, head.target); return false;
  }
}

bool CLocalServerMgr::StartVideo(CMediaConnection& connection, const std::string& target, int fileType) {
  int socket = connection.socket();
  VideoRequest request;
  bool parsed = ParseVideoRequest(target, &request);
  // The range is kept on the connection, whose send state later gives how much may be sent.
  if (parsed && !connection.SetRange(request.start, request.end)) {
    Log("Error : Local Server Parse Video Head. Set client position failed, But Did not Find the Client!! the Socket = "
        "%d",
        socket);
    parsed = false;
  }
  std::string fileName;
  // The cache name comes from the user, the file and the request path. An empty name drops the
  // request.
  if (parsed) fileName = CacheFileName(services_.UserId(), request.fileId, CacheNameKind::Video, request.requestPath);
  if (!parsed || fileName.empty()) return DropUnparsedRequest(connection, target);
  // The engine fetches only addresses that the services accept as the service's; others get 403.
  if (!AcceptDownloadAddress(connection, request.downloadUrl)) return false;
  FetchTask task;
  task.courseId = request.courseId;
  task.fileId = request.fileId;
  task.socket = socket;
  task.startOffset = request.start;
  task.fileName = fileName;
  task.downloadUrl = request.downloadUrl;
  task.fileType = fileType;
  return HandTaskToEngine(task, true);
}

bool CLocalServerMgr::StartDocument(CMediaConnection& connection, const std::string& target) {
  DocumentRequest request;
  std::string fileName;
  if (ParseDocumentRequest(target, &request)) {
    // Document pages are named by their download address instead of a request path.
    fileName = CacheFileName(services_.UserId(), request.fileId, CacheNameKind::DocumentPage, request.downloadUrl);
  }
  if (fileName.empty()) return DropUnparsedRequest(connection, target);
  if (!AcceptDownloadAddress(connection, request.downloadUrl)) return false;
  FetchTask task;
  task.courseId = request.courseId;
  task.fileId = request.fileId;
  task.slaveFileId = request.slaveFileId;
  task.socket = connection.socket();
  task.fileName = fileName;
  task.downloadUrl = request.downloadUrl;
  task.fileType = kDocumentFile;
  return HandTaskToEngine(task, true);
}

bool CLocalServerMgr::StartLessonXml(CMediaConnection& connection, const std::string& target) {
  LessonXmlRequest request;
  if (!ParseLessonXmlRequest(target, &request)) return DropUnparsedRequest(connection, target);
  std::string address = LessonXmlAddress(services_.WebHostWithPort(), request.downloadPath);
  // A path such as "@other.host/" would leave the web host.
  if (!AcceptDownloadAddress(connection, address)) return false;
  FetchTask task;
  task.courseId = request.courseId;
  task.fileId = request.fileId;
  task.socket = connection.socket();
  // Lesson XML has one cache name per file, whatever its address.
  task.fileName = CacheFileName(services_.UserId(), request.fileId, CacheNameKind::LessonXml, {});
  task.downloadUrl = address;
  task.fileType = kLessonXmlFile;
  // Lesson XML takes no download slot and produces no notices.
  return HandTaskToEngine(task, false);
}

bool CLocalServerMgr::HandTaskToEngine(FetchTask& task, bool takesDownloadSlot) {
  WindowHandle notify = static_cast<WindowHandle>(notifyWindow_.load());
  task.notifyWindow = notify;
  task.notifyMessage = takesDownloadSlot ? UM_DOWNLOAD_ERROR : 0;  // no notices for lesson XML
  task.server = this;
  task.cacheFolder = CacheFolder();
  if (!IsWindow(notify)) return false;  // the connection stays until the player closes it
  DownloadRecord record;
  std::string user = services_.UserName();
  // A file whose download is recorded complete for this user is marked complete in the task.
  if (services_.QueryDownload(user, task.courseId, task.fileId, record) && record.dstate == kDownloadComplete) {
    task.taskState = kFetchTaskStateComplete;
  }
  // Both callbacks are static; they reach this object through task.server.
  task.endCallback = &CLocalServerMgr::EndCallback;
  if (!Engine()->AddTask(task, &CLocalServerMgr::DataCallback)) {
    // No stream will ever write to this connection.
    if (Connection connection = Find(task.socket)) Refuse(*connection, 502, "the download engine refused the task");
    return false;
  }
  if (takesDownloadSlot) {
    DownloadPair pair{task.courseId, task.fileId};
    // Example: with downloadnum 2 and 2 active downloads, the else branch runs. The pair is added
    // with its flag set, and the engine is told to stop that course file's task. The notify window
    // gets UM_DOWNLOAD_RECORD unless the file id is 0.
    if (services_.ActiveDownloadCount() < services_.DownloadOptions().downloadnum) {
      services_.AddActiveDownload(pair, false);
    } else {
      services_.AddActiveDownload(pair, true);
      Engine()->StopTask(pair.courseId, pair.fileId, 0);
      if (pair.fileId != 0) PostMessage(notify, UM_DOWNLOAD_RECORD, pair.courseId, pair.fileId);
    }
  }
  Log("Infor : Local Server Add download Task : courseID=%d, fileID=%d. fileType=%d, socket=%d.", task.courseId,
      task.fileId, task.fileType, task.socket);
  return true;
}

std::string CLocalServerMgr::CacheFolder() {
  // The folder comes from the configured cache path and the default folder, and it is prepared on
  // every call.
  return PrepareCacheFolder(CacheFolderOf(services_.DownloadOptions().cachepath, services_.DefaultCacheFolder()));
}

bool CLocalServerMgr::AcceptDownloadAddress(CMediaConnection& connection, const std::string& url) {
  if (services_.IsServiceAddress(url, port_.load())) return true;
  Log("Error : Local Server refused to fetch %s: not an address of the service", url.c_str());
  Refuse(connection, 403, "the download address is not the service's");
  return false;
}

bool CLocalServerMgr::DropUnparsedRequest(CMediaConnection& connection, const std::string& target) {
  Log("Error : Local Server Manager parse head failed! head is : %s", target.c_str());
  // An unparsed request is closed without an answer.
  RemoveClient(connection.socket());
  return false;
}

void CLocalServerMgr::AnswerStatusReport(CMediaConnection& connection, const std::string& target) {
  std::string answer = FormatText(
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=utf-8\r\nAccept-Ranges: bytes\r\nContent-Length: 0\r\nDate: "
      "%s\r\nServer: Quillon Client Team(Windows)\r\n\r\n",
      HttpDate().c_str());
  // The empty answer is sent and the connection closed before the report is parsed, so the player
  // is not kept waiting.
  if (SendAll(connection, answer.data(), answer.size()) < 0) {
    Log("Error : Server manager Response to Other flash request failed!! Error = %d\n", lastError_.load());
  }
  RemoveClient(connection.socket());
  StatusReport report;
  if (!ParseStatusReport(target, &report)) return;
  // A report with a second is only a resume point in seconds. Other reports are passed on as text.
  if (report.second >= 0) {
    services_.RememberResumePoint(report.courseId, report.fileId, report.second, -1);
    return;
  }
  services_.ReportStatus(report.courseId, report.fileId, report.text);
  if (report.text.rfind("page=", 0) == 0) {
    // Example: "page=12&x" gives 12 as the leading number. A page of 0 or below, or above
    // INT32_MAX, stores no resume page.
    const int64_t page = LeadingNumber(std::string_view(report.text).substr(5));
    if (page > 0 && page <= INT32_MAX)
      services_.RememberResumePoint(report.courseId, report.fileId, -1, static_cast<int>(page));
  }
}

void CLocalServerMgr::Refuse(CMediaConnection& connection, int status, const char* reason) {
  Log("Error : Local Server refused a request (%d, %s). Socket=%d.", status, reason, connection.socket());
  std::string answer = FormatText("HTTP/1.1 %d %s\r\nContent-Length: 0\r\nConnection: close\r\nDate: %s\r\n%s\r\n\r\n",
                                  status, StatusText(status), HttpDate().c_str(), kServerName);
  // Inserted before the last empty line, so "Allow: GET" becomes the head's final field.
  if (status == 405) answer.insert(answer.size() - 2, "Allow: GET\r\n");
  // The send result is not checked, because the connection is closed next either way.
  SendAll(connection, answer.data(), answer.size());
  RemoveClient(connection.socket());
}

void CLocalServerMgr::ServeFlashFile(const Connection& connection, const RequestHead& head) {
  if (head.method != "GET") {
    Refuse(*connection, 405, "only GET reads the Flash folder");
    return;
  }
  std::string path;
  unique_fd file;
  struct stat info {};
  if (FlashFilePath(head.target, services_.FlashFolder(), &path)) {
    file.reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Only a regular file is served; a directory or an unopenable path gets the same 404 as a
    // refused one.
    if (file && (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))) file.reset();
  }
  if (!file) {
    Refuse(*connection, 404, "no such file in the Flash folder");
    return;
  }
  // Content-Length is the size fstat gave for the opened descriptor, and the body is sent from
  // that same descriptor.
  std::string answer = FormatText(
      "HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %lld\r\nCache-Control: no-cache\r\n"
      "X-Content-Type-Options: nosniff\r\nConnection: close\r\nDate: %s\r\n%s\r\n\r\n",
      FlashContentType(path).c_str(), static_cast<long long>(info.st_size), HttpDate().c_str(), kServerName);
  // The head is sent on the client thread; only the body goes to a sender thread.
  if (SendAll(*connection, answer.data(), answer.size()) < 0) {
    RemoveClient(connection->socket());
    return;
  }
  // Player files can be megabytes: send them beside the client thread, which must stay free to
  // read the next requests.
  std::lock_guard<std::mutex> guard(senders_lock_);
  // Finished senders are joined and pruned whenever a new one starts, under senders_lock_. The
  // list therefore holds only running threads and those finished since the last start.
  for (auto it = senders_.begin(); it != senders_.end();) {  // join the senders that are done
    if (it->done->load()) {
      it->thread.join();
      it = senders_.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    // The thread holds its own shared Connection, which keeps the connection object alive until it
    // is done, and it owns the file descriptor.
    senders_.push_back({std::thread([this, connection, file = std::move(file),
                                     size = static_cast<int64_t>(info.st_size), done]() mutable {
                          SendFileBody(connection, std::move(file), size);
                          done->store(true);
                        }),
                        done});
  } catch (const std::system_error&) {
    Log("Error : Local Server cannot start a thread to send %s", path.c_str());
    // Without a thread there is no body, so the connection is closed.
    RemoveClient(connection->socket());
  }
}

void CLocalServerMgr::SendFileBody(const Connection& connection, unique_fd file, int64_t size) {
  // sendfile has no MSG_NOSIGNAL: a player that leaves would raise SIGPIPE. Blocked here, the
  // signal stays with this thread and is dropped when it ends.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  off_t offset = 0;
  int tries = kWriteTries;
  // Each wait without room costs one try, and tries are never restored. A stalled player is given
  // up after kWriteTries waits of kWaitMs each, and the stop event ends the loop at once.
  while (offset < size && tries > 0) {
    int writable = WaitWritable(connection->fd(), kWaitMs);
    if (writable == -2) break;
    if (writable != 1) {
      --tries;
      continue;
    }
    // sendfile advances offset itself, so a partial send simply loops for the rest.
    ssize_t sent = sendfile(connection->fd(), file.get(), &offset, static_cast<size_t>(size - offset));
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (sent <= 0) break;
  }
  // The file is closed before the connection is removed; the removal ends the sender's use of the
  // connection.
  file.reset();
  RemoveClient(connection->socket());
}

// --- writing ---

int CLocalServerMgr::WaitWritable(int fd, int timeoutMs) {
  pollfd waits[2] = {{fd, POLLOUT, 0}, {stopEvent_.get(), POLLIN, 0}};
  int ready = poll(waits, 2, timeoutMs);
  // EINTR counts as a time-out (0) and costs the caller one try.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  // The stop event is checked before the socket, so Stop wins even when the socket is also
  // writable.
  if (waits[1].revents != 0) return -2;
  if (ready == 0) return 0;
  return 1;  // writable, or in error: the next send tells
}

int CLocalServerMgr::SendAll(CMediaConnection& connection, const char* buffer, size_t length) {
  return SendAll(connection, buffer, length, nullptr, 0);
}

int CLocalServerMgr::SendAll(CMediaConnection& connection, const char* head, size_t headLength, const char* body,
                             size_t bodyLength) {
  // No error is recorded for this case.
  if (connection.IsClosed()) return -1;  // its work has ended
  // Two pieces in one write: a response head and its first chunk go out together, uncopied.
  iovec pieces[2] = {{const_cast<char*>(head), headLength}, {const_cast<char*>(body), bodyLength}};
  size_t length = headLength + bodyLength;
  size_t remaining = length;
  int tries = kWriteTries;  // never restored: a stalled peer costs about 5 s in all
  while (remaining > 0 && tries > 0) {
    int writable = WaitWritable(connection.fd(), kWaitMs);
    if (writable == 1) {
      msghdr message{};
      // Once the head piece is fully sent, only the body piece is passed.
      message.msg_iov = pieces[0].iov_len > 0 ? &pieces[0] : &pieces[1];
      message.msg_iovlen = pieces[0].iov_len > 0 ? 2 : 1;
      ssize_t sent = sendmsg(connection.fd(), &message, MSG_NOSIGNAL);
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (sent <= 0) {
        // A send of 0 bytes is recorded as a connection reset.
        RecordError(sent == 0 ? kWsaConnectionReset : SocketErrorNow());
        break;
      }
      remaining -= static_cast<size_t>(sent);
      // Example: with a head of 100 and a body of 500, a send of 150 empties the head piece and
      // moves the body piece 50 bytes in, leaving 450.
      for (iovec& piece : pieces) {
        size_t used = std::min(piece.iov_len, static_cast<size_t>(sent));
        piece.iov_base = static_cast<char*>(piece.iov_base) + used;
        piece.iov_len -= used;
        sent -= static_cast<ssize_t>(used);
      }
    } else if (writable == -2) {
      break;
    } else {
      --tries;
    }
  }
  // Returns the whole length on success; -1 after a write error, the stop event or the last try.
  if (remaining == 0) return static_cast<int>(length);
  if (tries == 0) RecordError(kWsaTimedOut);
  return -1;
}

int CLocalServerMgr::DataCallback(int socket, const char* chunk, int64_t length, int64_t total, int fileType,
                                  CLocalServerMgr* server) {
  // Empty chunks and a missing server are ignored; the return value is always 0.
  if (server && length > 0) server->RespondToClient(socket, chunk, length, total, fileType);
  return 0;
}

bool CLocalServerMgr::RespondToClient(int socket, const char* chunk, int64_t length, int64_t total, int fileType) {
  // -1 is never a connection number.
  if (socket == -1) return false;
  // After Stop, every chunk is treated as going to a missing connection.
  Connection connection = StopRequested() ? nullptr : Find(socket);
  if (!connection) {
    NoteMissingClient(socket);
    return false;
  }
  // Wait for room to write. A peer that takes nothing for as long as a write may wait is given up,
  // and so is a connection that was closed meanwhile.
  int timeouts = 0;
  while (true) {
    if (StopRequested()) return false;
    int writable = WaitWritable(connection->fd(), kWaitMs);
    if (writable == 1) break;
    if (writable == -2) return false;
    // A poll error, or kWriteTries time-outs, drops the connection; the engine's later chunks then
    // find it missing.
    if (writable == -1 || ++timeouts >= kWriteTries) {
      RecordError(writable == -1 ? SocketErrorNow() : kWsaTimedOut);
      RemoveClient(socket);
      Log("Error : Local Server response to client . but select client socket failed, Error = %d. Remove Socket=%d.",
          lastError_.load(), socket);
      return false;
    }
    if (connection->IsClosed()) {
      NoteMissingClient(socket);
      return false;
    }
  }
  SendResult step = SendStep(*connection, chunk, length, total, fileType);
  // A finished step (the last allowed byte sent, or a failed send) closes the connection.
  if (step.finished) {
    RemoveClient(socket);
    Log("Infor : Local Server Remove Socket=%d.", socket);
  }
  return step.result;
}

void CLocalServerMgr::EndCallback(int socket, StreamEnd end, CLocalServerMgr* server) {
  if (server) server->EndResponse(socket, end);
}

void CLocalServerMgr::EndResponse(int socket, StreamEnd end) {
  // A response that carried all it may was removed by its last chunk; what is left here waits on
  // bytes the engine will not deliver.
  Connection connection = StopRequested() ? nullptr : Find(socket);
  if (!connection) return;
  CMediaConnection::SendState state;
  // A false send state leaves nothing to answer.
  if (!connection->GetSendState(0, 0, &state)) return;
  // With the head already out, the body is short of its announced length, and only closing the
  // connection tells the player.
  if (state.headSent) {
    RemoveClient(socket);
    Log("Error : Local Server closed Socket=%d: its stream ended before the response was complete (%s).", socket,
        StreamEndText(end));
    return;
  }
  switch (end) {
    case StreamEnd::kNotFound: Refuse(*connection, 404, "the service has no such file"); break;
    case StreamEnd::kDelivered:  // all there was from the start offset was nothing
    case StreamEnd::kOutOfRange: Refuse(*connection, 416, "the start lies at or past the end of the file"); break;
    case StreamEnd::kFailed:
    case StreamEnd::kStopped: Refuse(*connection, 502, "the media could not be fetched"); break;
  }
}

CLocalServerMgr::SendResult CLocalServerMgr::SendStep(CMediaConnection& connection, const char* chunk, int64_t length,
                                                      int64_t total, int fileType) {
  int socket = connection.socket();
  CMediaConnection::SendState state;
  // The send state is given the total here; headSent, complete, startsAtZero and allowed come back
  // from the connection.
  if (!connection.GetSendState(total, fileType, &state)) {
    Log("Error : @-2-Loacal Server Send Data To Flash, But Did not Find the Client!! the Socket = %d", socket);
    return {false, false};
  }
  if (!state.headSent) return FirstResponse(connection, state, chunk, length, total, fileType);
  // A complete response sends nothing more and is not reported as finished again.
  if (state.complete) return {false, false};
  // The body keeps exactly the length its head announced.
  size_t send = static_cast<size_t>(std::min(length, state.allowed));
  if (SendAll(connection, chunk, send) < 0) {
    Log("Error : @-3-Local Server Send data to flash failed!! Error = %d\n", lastError_.load());
    // A failed send finishes the step, so RespondToClient closes the connection.
    return {false, true};
  }
  // Example: with 1000 bytes allowed and a 4096-byte chunk, 1000 bytes are sent and the response
  // becomes complete.
  bool complete = false;
  if (!connection.AddBytesSent(static_cast<uint32_t>(send), total, &complete)) {
    Log("Error : Local Server add sended length to client, after finish send data, But Did not Find the Client, the "
        "Socket = %d",
        socket);
    return {true, false};
  }
  return {true, complete};
}

CLocalServerMgr::SendResult CLocalServerMgr::FirstResponse(CMediaConnection& connection,
                                                           const CMediaConnection::SendState& state, const char* chunk,
                                                           int64_t length, int64_t total, int fileType) {
  std::string buffer;  // the head (and the FLV header); the chunk follows it in the same write
  buffer.reserve(kHeadRoom);
  std::string date = HttpDate();
  switch (fileType) {
    case kVideoFile:
    case kHighVideoFile: {
      // The announced length counts the FLV header when it is sent, and only the bytes up to end=.
      long contentLength =
          static_cast<long>(state.allowed) + (state.startsAtZero ? 0 : static_cast<long>(sizeof kFlvHeader));
      buffer = FormatText(
          "HTTP/1.1 200 OK\r\nDate: %s\r\nServer: Quillon Client Team(Windows)\r\nContent-Type: "
          "video/quicktime\r\nAccept-Ranges: bytes\r\nContent-Length: %ld\r\n\r\n",
          date.c_str(), contentLength);
      if (!state.startsAtZero) buffer.append(reinterpret_cast<const char*>(kFlvHeader), sizeof kFlvHeader);
      break;
    }
    case kDocumentFile:
      buffer = FormatText(
          "HTTP/1.1 200 OK\r\nCache-Control: no-cache\r\nConnection: keep-alive\r\nContent-Length: "
          "%ld\r\nContent-Type: application/x-shockwave-flash\r\nDate: %s\r\nServer: Quillon Client "
          "Team(Windows)\r\n\r\n",
          static_cast<long>(state.allowed), date.c_str());
      break;
    case kLessonXmlFile:
      buffer = FormatText(
          "HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=utf-8\r\nConnection: keep-alive\r\nAccept-Ranges: "
          "bytes\r\nContent-Length: %ld\r\nDate: %s\r\nServer: nginx/1.4.1\r\n\r\n",
          static_cast<long>(state.allowed), date.c_str());
      break;
    // For any other file type the buffer stays empty, and only the chunk is sent.
    default: break;
  }
  size_t send = static_cast<size_t>(std::min(length, state.allowed));
  // The head and the first chunk go out in one SendAll, as two pieces.
  if (SendAll(connection, buffer.data(), buffer.size(), chunk, send) < 0) {
    Log("Error : Server manager Send FLV File first response failed!! Error = %d\n", lastError_.load());
    return {false, true};
  }
  bool complete = false;
  if (!connection.AddBytesSent(static_cast<uint32_t>(send), total, &complete)) {
    Log("Error :Loacal Server Add Client Send length, after Send First Response To Play Video, But Did not Find the "
        "Client!! the Socket = %d",
        connection.socket());
    // When the connection is gone after the send, the step counts as finished.
    return {true, true};
  }
  return {true, complete};
}

// --- closing ---

void CLocalServerMgr::RemoveClient(int socket) {
  Connection closing;
  {
    std::lock_guard<std::mutex> guard(connections_lock_);
    auto found = connections_.find(socket);
    // A connection already removed is left alone, so each connection posts its notice only once.
    if (found == connections_.end()) return;
    // The notice carries 0 and the number; CloseAllClients posts 1 instead when it stops the
    // tasks.
    PostMessage(static_cast<WindowHandle>(notifyWindow_.load()), UM_MEDIA_CONNECTION, 0, socket);
    closing = std::move(found->second);
    connections_.erase(found);
    // Leaving the epoll set and being marked closed under the lock keeps ClientLoop, writers and
    // senders off it afterwards: they either fail to find it or see IsClosed.
    epoll_ctl(readable_.get(), EPOLL_CTL_DEL, closing->fd(), nullptr);
    closing->Close();
  }
  // `closing` closes the descriptor here unless another thread still holds it.
}

void CLocalServerMgr::CloseAllClients(bool stopTasks) {
  std::map<int, Connection> closing;
  {
    std::lock_guard<std::mutex> guard(connections_lock_);
    WindowHandle notify = static_cast<WindowHandle>(notifyWindow_.load());
    for (const auto& [socket, connection] : connections_) {
      PostMessage(notify, UM_MEDIA_CONNECTION, stopTasks ? 1 : 0, socket);
      epoll_ctl(readable_.get(), EPOLL_CTL_DEL, connection->fd(), nullptr);
      connection->Close();
    }
    // The table is swapped out and every head deadline dropped. The connections are destroyed when
    // `closing` goes out of scope, after the lock is released.
    closing.swap(connections_);
    headDeadlines_.clear();
  }
}

size_t CLocalServerMgr::ClientCount() const {
  std::lock_guard<std::mutex> guard(connections_lock_);
  return connections_.size();
}

// --- table of connections ---

CLocalServerMgr::Connection CLocalServerMgr::Find(int socket) const {
  std::lock_guard<std::mutex> guard(connections_lock_);
  auto found = connections_.find(socket);
  return found == connections_.end() ? nullptr : found->second;
}

void CLocalServerMgr::NoteMissingClient(int socket) {
  // Each vanished connection is logged once, however many chunks still arrive for it.
  if (lastMissingSocket_.exchange(socket) == socket) return;
  Log("Error : Local Server Response To Client, But Did not Find the Client!! the Socket = %d", socket);
}

}  // namespace orin
