#include "mediaserver/local_server_mgr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <locale.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "app/app_context.h"
#include "common/format_text.h"
#include "common/log.h"
#include "course/cache_file_name.h"
#include "mediaserver/flash_folder_route.h"
#include "net/service_origins.h"
#include "common/conversions.h"
#include "platform/folders.h"
#include "platform/socket_util.h"
#include "storage/course_db.h"

namespace orin {

// Owns an accepted descriptor. Closing a connection shuts it down at once (so every wait on it
// ends), but the descriptor is closed only when no thread holds it any more: a number the kernel
// hands out again can then never be written to by a thread that still meant the old connection.
struct CLocalServerMgr::Connection {
  explicit Connection(int descriptor) : fd(descriptor) {}
  ~Connection() {
    if (fd >= 0) close(fd);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  void Shutdown() { shutdown(fd, SHUT_RDWR); }

  const int fd;
};

namespace {

constexpr const char* kServerName = "Server: Quillon Client Team(Windows)";
constexpr size_t kHeadRoom = 2048;

// The current time as an HTTP date, in English whatever the process locale is.
std::string HttpDate() {
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  size_t length = strftime_l(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc, cLocale);
  return std::string(text, length);
}

int SocketErrorNow() { return WinsockErrorFromErrno(errno); }

void SignalEvent(int fd) {
  uint64_t one = 1;
  if (fd >= 0) (void)!write(fd, &one, sizeof one);
}

void DrainEvent(int fd) {
  uint64_t count = 0;
  (void)!read(fd, &count, sizeof count);
}

const char* StatusText(int status) {
  switch (status) {
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Error";
  }
}

}  // namespace

CLocalServerMgr::CLocalServerMgr() = default;

CLocalServerMgr::~CLocalServerMgr() {
  Stop();
  EndThread(true);
  if (wakeEvent_ >= 0) close(wakeEvent_);
  if (stopEvent_ >= 0) close(stopEvent_);
}

void CLocalServerMgr::SetNotifyWindow(WindowHandle window) {
  notifyWindow_.store(static_cast<uint64_t>(window));
}

void CLocalServerMgr::SetFetchEngine(IFetchEngine* engine) { engine_.store(engine); }

IFetchEngine* CLocalServerMgr::Engine() {
  IFetchEngine* engine = engine_.load();
  return engine ? engine : GetFetchEngine();
}

// --- start and stop (UI thread) ---

std::string CLocalServerMgr::StartListening() {
  int fd = CreateTcpSocket();
  if (fd < 0) {
    RecordError(LastSocketError());
    return FormatText("Build socket failed. Error = %d\n", lastError_.load());
  }
  auto fail = [&](const char* format) {
    RecordError(SocketErrorNow());
    close(fd);
    return FormatText(format, lastError_.load());
  };
  if (!SetNonBlocking(fd, true)) return fail("Set socket nonblock Failed!! Error = %d\n");
  // Only this computer's pages may reach the server: bind the loopback address. A failed bind
  // must stop here, or listen() would bind every address on its own.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  RecordError(bound == 0 ? 0 : SocketErrorNow());
  if (bound != 0) return fail("Bind socket failed. Error = %d\n");
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail("Get Socket Name Failed!! Error = %d\n");
  }
  if (listen(fd, 32) != 0) return fail("Set listenning failed. Error = %d\n");
  wakeEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeEvent_ < 0 || stopEvent_ < 0) return fail("Create client thread failed. Error = %d\n");
  {
    std::lock_guard<std::mutex> guard(listen_lock_);
    listenSocket_ = fd;
  }
  port_.store(ntohs(address.sin_port));
  try {
    clientThread_ = std::thread([this] { ClientLoop(); });
  } catch (const std::system_error&) {
    CloseListeningSocket();
    port_.store(-1);
    RecordError(SocketErrorNow());
    return FormatText("Create client thread failed. Error = %d\n", lastError_.load());
  }
  return {};
}

void CLocalServerMgr::Stop() {
  if (stopped_) return;
  stopped_ = true;
  CThread::Stop();
  SignalEvent(stopEvent_);
  // The accept thread closes the listening socket as it leaves; without one it is closed here.
  Join(true, UINT32_MAX);
  CloseListeningSocket();
  CloseAllClients(true);
  if (clientThread_.joinable()) clientThread_.join();
  std::vector<Sender> senders;
  {
    std::lock_guard<std::mutex> guard(senders_lock_);
    senders.swap(senders_);
  }
  for (Sender& sender : senders) sender.thread.join();
}

void CLocalServerMgr::CloseListeningSocket() {
  std::lock_guard<std::mutex> guard(listen_lock_);
  if (listenSocket_ < 0) return;
  shutdown(listenSocket_, SHUT_RDWR);
  close(listenSocket_);
  listenSocket_ = -1;
}

void CLocalServerMgr::Wake() { SignalEvent(wakeEvent_); }

// --- accept thread ---

void CLocalServerMgr::Run() {
  int listenFd;
  {
    std::lock_guard<std::mutex> guard(listen_lock_);
    listenFd = listenSocket_;
  }
  while (listenFd >= 0 && !StopRequested()) {
    pollfd waits[2] = {{listenFd, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    int ready = poll(waits, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      RecordError(SocketErrorNow());
      Log("Error : Local Server select failed, Error = %d", lastError_.load());
      break;
    }
    if (waits[1].revents != 0 || StopRequested()) break;
    if (waits[0].revents == 0) continue;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      RecordError(SocketErrorNow());
      Log("Error : Local Server accept connection failed, Error = %d", lastError_.load());
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the pending connection stays readable, so pause instead of spinning.
        pollfd stop = {stopEvent_, POLLIN, 0};
        poll(&stop, 1, kWaitMs);
      }
      continue;
    }
    int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    int socket;
    {
      std::lock_guard<std::mutex> guard(clients_lock_);
      LocalClient client;
      client.socket = socket = nextSocket_;
      nextSocket_ = nextSocket_ == INT32_MAX ? 1 : nextSocket_ + 1;
      client.connection = std::make_shared<Connection>(fd);
      clients_.push_back(std::move(client));
    }
    Wake();  // before the log line: the request is waiting
    Log("Infor : Local Server Add Client connection. Socket=%d.", socket);
  }
  CloseListeningSocket();
}

// --- client thread ---

void CLocalServerMgr::ClientLoop() {
  std::vector<pollfd> waits;
  std::vector<int> sockets;
  std::vector<std::shared_ptr<Connection>> held;  // keeps the polled descriptors open
  while (!StopRequested()) {
    waits.assign({{wakeEvent_, POLLIN, 0}, {stopEvent_, POLLIN, 0}});
    sockets.assign({-1, -1});
    held.clear();
    {
      std::lock_guard<std::mutex> guard(clients_lock_);
      for (const LocalClient& client : clients_) {
        waits.push_back({client.connection->fd, POLLIN, 0});
        sockets.push_back(client.socket);
        held.push_back(client.connection);
      }
    }
    int ready = poll(waits.data(), waits.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      Log("Error : Local Server select client socket failed, Error = %d", SocketErrorNow());
      CloseAllClients(true);
      continue;
    }
    if (waits[1].revents != 0) break;
    if (waits[0].revents != 0) DrainEvent(wakeEvent_);
    for (size_t i = 2; i < waits.size() && !StopRequested(); ++i) {
      if (waits[i].revents != 0) ReceiveFrom(sockets[i]);
    }
  }
}

void CLocalServerMgr::ReceiveFrom(int socket) {
  std::shared_ptr<Connection> connection = ConnectionOf(socket);
  if (!connection) return;  // closed meanwhile
  char buffer[kReceiveBytes + 1] = {};
  ssize_t received = recv(connection->fd, buffer, kReceiveBytes, 0);
  if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (received > 0) {
    if (AppendRequestHead(socket, buffer, strnlen(buffer, static_cast<size_t>(received)))) {
      ProcessRequest(socket);
    } else {
      Log("Error : Local Server Append Client Request Head, But Did not Find the Client!! the Socket = %d", socket);
    }
    return;
  }
  RecordError(received == 0 ? 0 : SocketErrorNow());
  Log("Error : Local Server recv client failed, Error = %d. Socket=%d.", lastError_.load(), socket);
  RemoveClient(socket);
}

bool CLocalServerMgr::ProcessRequest(int socket) {
  std::string received;
  if (!GetRequestHead(socket, &received)) return false;
  RequestHead head;
  switch (ParseRequestHead(FromCodePage936(received), &head)) {
    case HeadStatus::Incomplete:
    case HeadStatus::Malformed:  // stays until the player closes it
      return false;
    case HeadStatus::TooLarge:
      Refuse(socket, 431, "the request head is too large");
      return false;
    case HeadStatus::Complete:
      break;
  }
  bool alreadyTaken = false;
  if (!TakeRequest(socket, &alreadyTaken) || alreadyTaken) return false;
  if (!IsOwnHost(head.host, port_.load())) {
    Refuse(socket, 403, "the request names another host");
    return false;
  }
  if (IsFlashFolderTarget(head.target)) {
    ServeFlashFile(socket, head);
    return false;
  }
  int fileType = RequestFileType(head.target);
  switch (fileType) {
    case kFileTypeVideo:
    case kFileTypeVideo2:
      return StartVideo(socket, head.target, fileType);
    case kFileTypeDocument:
      return StartDocument(socket, head.target);
    case kFileTypeLessonXml:
      return StartLessonXml(socket, head.target);
    default:
      AnswerStatusReport(socket, head.target);
      return false;
  }
}

bool CLocalServerMgr::StartVideo(int socket, const std::string& target, int fileType) {
  VideoRequest request;
  bool parsed = ParseVideoRequest(target, &request);
  if (parsed && !SetClientRange(socket, request.start, request.end)) {
    Log("Error : Local Server Parse Video Head. Set client position failed, But Did not Find the Client!! the Socket = %d",
        socket);
    parsed = false;
  }
  CAppContext& context = GetContext();
  std::string fileName;
  if (parsed) fileName = CacheFileName(context.UserId(), request.fileId, CacheNameKind::Video, request.requestPath);
  if (!parsed || fileName.empty()) return DropUnparsedRequest(socket, target);
  if (!AcceptDownloadAddress(socket, request.downloadUrl)) return false;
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

bool CLocalServerMgr::StartDocument(int socket, const std::string& target) {
  DocumentRequest request;
  std::string fileName;
  if (ParseDocumentRequest(target, &request)) {
    fileName = CacheFileName(GetContext().UserId(), request.fileId, CacheNameKind::DocumentPage, request.downloadUrl);
  }
  if (fileName.empty()) return DropUnparsedRequest(socket, target);
  if (!AcceptDownloadAddress(socket, request.downloadUrl)) return false;
  FetchTask task;
  task.courseId = request.courseId;
  task.fileId = request.fileId;
  task.slaveFileId = request.slaveFileId;
  task.socket = socket;
  task.fileName = fileName;
  task.downloadUrl = request.downloadUrl;
  task.fileType = kFileTypeDocument;
  return HandTaskToEngine(task, true);
}

bool CLocalServerMgr::StartLessonXml(int socket, const std::string& target) {
  LessonXmlRequest request;
  if (!ParseLessonXmlRequest(target, &request)) return DropUnparsedRequest(socket, target);
  CAppContext& context = GetContext();
  std::string address = LessonXmlAddress(context.WebHostWithPort(), request.downloadPath);
  // A path such as "@other.host/" would leave the web host.
  if (!AcceptDownloadAddress(socket, address)) return false;
  FetchTask task;
  task.courseId = request.courseId;
  task.fileId = request.fileId;
  task.socket = socket;
  task.fileName = CacheFileName(context.UserId(), request.fileId, CacheNameKind::LessonXml, {});
  task.downloadUrl = address;
  task.fileType = kFileTypeLessonXml;
  return HandTaskToEngine(task, false);
}

bool CLocalServerMgr::HandTaskToEngine(FetchTask& task, bool takesDownloadSlot) {
  CAppContext& context = GetContext();
  WindowHandle notify = static_cast<WindowHandle>(notifyWindow_.load());
  task.notifyWindow = notify;
  task.notifyMessage = takesDownloadSlot ? UM_DOWNLOAD_ERROR : 0;  // no notices for lesson XML
  task.server = this;
  task.cacheFolder = CacheFolder();
  if (!IsWindow(notify)) return false;  // the connection stays until the player closes it
  DownloadRecord record;
  std::string user = context.UserName();
  if (GetCourseDB().QueryDownload(user, task.courseId, task.fileId, record) && record.dstate == 4) {
    task.taskState = kFetchTaskStateComplete;
  }
  Engine()->AddTask(task, &CLocalServerMgr::DataCallback);
  if (takesDownloadSlot) {
    DownloadPair pair{task.courseId, task.fileId};
    if (context.ActiveDownloadCount() < context.GetDownloadOptions().downloadnum) {
      context.AddActiveDownload(pair, false);
    } else {
      context.AddActiveDownload(pair, true);
      Engine()->StopTask(pair.courseId, pair.fileId, 0);
      if (pair.fileId != 0) PostMessage(notify, UM_DOWNLOAD_RECORD, pair.courseId, pair.fileId);
    }
  }
  Log("Infor : Local Server Add download Task : courseID=%d, fileID=%d. fileType=%d, socket=%d.", task.courseId,
      task.fileId, task.fileType, task.socket);
  return true;
}

std::string CLocalServerMgr::CacheFolder() { return PrepareCacheFolder(); }

bool CLocalServerMgr::AcceptDownloadAddress(int socket, const std::string& url) {
  if (GetServiceOrigins().Allows(url, port_.load())) return true;
  Log("Error : Local Server refused to fetch %s: not an address of the service", url.c_str());
  Refuse(socket, 403, "the download address is not the service's");
  return false;
}

bool CLocalServerMgr::DropUnparsedRequest(int socket, const std::string& target) {
  Log("Error : Local Server Manager parse head failed! head is : %s", target.c_str());
  RemoveClient(socket);
  return false;
}

void CLocalServerMgr::AnswerStatusReport(int socket, const std::string& target) {
  std::string answer = FormatText(
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=utf-8\r\nAccept-Ranges: bytes\r\nContent-Length: 0\r\nDate: %s\r\nServer: Quillon Client Team(Windows)\r\n\r\n",
      HttpDate().c_str());
  if (SendAll(socket, answer.data(), static_cast<int>(answer.size())) < 0) {
    Log("Error : Server manager Response to Other flash request failed!! Error = %d\n", lastError_.load());
  }
  RemoveClient(socket);
  StatusReport report;
  if (ParseStatusReport(target, &report)) GetContext().ReportStatus(report.courseId, report.fileId, report.text);
}

void CLocalServerMgr::Refuse(int socket, int status, const char* reason) {
  Log("Error : Local Server refused a request (%d, %s). Socket=%d.", status, reason, socket);
  std::string answer = FormatText("HTTP/1.1 %d %s\r\nContent-Length: 0\r\nConnection: close\r\nDate: %s\r\n%s\r\n\r\n",
                                  status, StatusText(status), HttpDate().c_str(), kServerName);
  if (status == 405) answer.insert(answer.size() - 2, "Allow: GET\r\n");
  SendAll(socket, answer.data(), static_cast<int>(answer.size()));
  RemoveClient(socket);
}

void CLocalServerMgr::ServeFlashFile(int socket, const RequestHead& head) {
  if (head.method != "GET") {
    Refuse(socket, 405, "only GET reads the Flash folder");
    return;
  }
  std::string path;
  int fileFd = -1;
  struct stat info {};
  if (FlashFilePath(head.target, ProgramFolder() + "Flash/", &path)) {
    fileFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fileFd >= 0 && (fstat(fileFd, &info) != 0 || !S_ISREG(info.st_mode))) {
      close(fileFd);
      fileFd = -1;
    }
  }
  if (fileFd < 0) {
    Refuse(socket, 404, "no such file in the Flash folder");
    return;
  }
  std::shared_ptr<Connection> connection = ConnectionOf(socket);
  std::string answer = FormatText(
      "HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %lld\r\nCache-Control: no-cache\r\n"
      "X-Content-Type-Options: nosniff\r\nConnection: close\r\nDate: %s\r\n%s\r\n\r\n",
      FlashContentType(path).c_str(), static_cast<long long>(info.st_size), HttpDate().c_str(), kServerName);
  if (!connection || SendAll(*connection, answer.data(), answer.size()) < 0) {
    close(fileFd);
    RemoveClient(socket);
    return;
  }
  // Player files can be megabytes: send them beside the client thread, which must stay free to
  // read the next requests.
  std::lock_guard<std::mutex> guard(senders_lock_);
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
    senders_.push_back({std::thread([this, socket, connection, fileFd, size = static_cast<int64_t>(info.st_size), done] {
                          SendFileBody(socket, connection, fileFd, size);
                          done->store(true);
                        }),
                        done});
  } catch (const std::system_error&) {
    Log("Error : Local Server cannot start a thread to send %s", path.c_str());
    close(fileFd);
    RemoveClient(socket);
  }
}

void CLocalServerMgr::SendFileBody(int socket, std::shared_ptr<Connection> connection, int fileFd, int64_t size) {
  // sendfile has no MSG_NOSIGNAL: a player that leaves would raise SIGPIPE. Blocked here, the
  // signal stays with this thread and is dropped when it ends.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  off_t offset = 0;
  int tries = kWriteTries;
  while (offset < size && tries > 0) {
    int writable = WaitWritable(connection->fd, kWaitMs);
    if (writable == -2) break;
    if (writable != 1) {
      --tries;
      continue;
    }
    ssize_t sent = sendfile(connection->fd, fileFd, &offset, static_cast<size_t>(size - offset));
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (sent <= 0) break;
  }
  close(fileFd);
  RemoveClient(socket);
}

// --- writing ---

int CLocalServerMgr::WaitWritable(int fd, int timeoutMs) {
  pollfd waits[2] = {{fd, POLLOUT, 0}, {stopEvent_, POLLIN, 0}};
  int ready = poll(waits, 2, timeoutMs);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (waits[1].revents != 0) return -2;
  if (ready == 0) return 0;
  return 1;  // writable, or in error: the next send tells
}

int CLocalServerMgr::SendAll(int socket, const char* buffer, int length) {
  std::shared_ptr<Connection> connection = ConnectionOf(socket);
  if (!connection) return -1;
  return SendAll(*connection, buffer, static_cast<size_t>(length));
}

int CLocalServerMgr::SendAll(Connection& connection, const char* buffer, size_t length) {
  return SendAll(connection, buffer, length, nullptr, 0);
}

int CLocalServerMgr::SendAll(Connection& connection, const char* head, size_t headLength, const char* body,
                             size_t bodyLength) {
  // Two pieces in one write: a response head and its first chunk go out together, uncopied.
  iovec pieces[2] = {{const_cast<char*>(head), headLength}, {const_cast<char*>(body), bodyLength}};
  size_t length = headLength + bodyLength;
  size_t remaining = length;
  int tries = kWriteTries;  // never restored: a stalled peer costs about 5 s in all
  while (remaining > 0 && tries > 0) {
    int writable = WaitWritable(connection.fd, kWaitMs);
    if (writable == 1) {
      msghdr message{};
      message.msg_iov = pieces[0].iov_len > 0 ? &pieces[0] : &pieces[1];
      message.msg_iovlen = pieces[0].iov_len > 0 ? 2 : 1;
      ssize_t sent = sendmsg(connection.fd, &message, MSG_NOSIGNAL);
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (sent <= 0) {
        RecordError(sent == 0 ? kWsaConnectionReset : SocketErrorNow());
        break;
      }
      remaining -= static_cast<size_t>(sent);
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
  if (remaining == 0) return static_cast<int>(length);
  if (tries == 0) RecordError(kWsaTimedOut);
  return -1;
}

int CLocalServerMgr::DataCallback(int socket, const char* chunk, int64_t length, int64_t total, int fileType,
                                  CLocalServerMgr* server) {
  if (server && length > 0) server->RespondToClient(socket, chunk, length, total, fileType);
  return 0;
}

bool CLocalServerMgr::RespondToClient(int socket, const char* chunk, int64_t length, int64_t total, int fileType) {
  if (socket == -1) return false;
  std::shared_ptr<Connection> connection = StopRequested() ? nullptr : ConnectionOf(socket);
  if (!connection) {
    NoteMissingClient(socket);
    return false;
  }
  // Wait for room to write. A peer that takes nothing for as long as a write may wait is given up,
  // and so is a connection that was closed meanwhile.
  int timeouts = 0;
  while (true) {
    if (StopRequested()) return false;
    int writable = WaitWritable(connection->fd, kWaitMs);
    if (writable == 1) break;
    if (writable == -2) return false;
    if (writable == -1 || ++timeouts >= kWriteTries) {
      RecordError(writable == -1 ? SocketErrorNow() : kWsaTimedOut);
      RemoveClient(socket);
      Log("Error : Local Server response to client . but select client socket failed, Error = %d. Remove Socket=%d.",
          lastError_.load(), socket);
      return false;
    }
    if (!ConnectionOf(socket)) {
      NoteMissingClient(socket);
      return false;
    }
  }
  SendResult step = SendStep(*connection, socket, chunk, length, total, fileType);
  if (step.finished) {
    RemoveClient(socket);
    Log("Infor : Local Server Remove Socket=%d.", socket);
  }
  return step.result;
}

CLocalServerMgr::SendResult CLocalServerMgr::SendStep(Connection& connection, int socket, const char* chunk,
                                                      int64_t length, int64_t total, int fileType) {
  bool headSent = false;
  if (!IsHeadSent(socket, &headSent)) {
    Log("Error : @-2-Loacal Server Send Data To Flash, But Did not Find the Client!! the Socket = %d", socket);
    return {false, false};
  }
  if (!headSent) return FirstResponse(connection, socket, chunk, length, total, fileType);
  bool complete = false;
  int64_t allowed = 0;
  if (!IsResponseComplete(socket, total, &complete) || !MediaBytesAllowed(socket, total, fileType, &allowed)) {
    Log("Error : @-1-Loacal Server Send Data To Flash, But Did not Find the Client!! the Socket = %d", socket);
    return {false, false};
  }
  if (complete) return {false, false};
  // The body keeps exactly the length its head announced.
  size_t send = static_cast<size_t>(std::min(length, allowed));
  if (SendAll(connection, chunk, send) < 0) {
    Log("Error : @-3-Local Server Send data to flash failed!! Error = %d\n", lastError_.load());
    return {false, true};
  }
  if (!AddBytesSent(socket, static_cast<uint32_t>(send))) {
    Log("Error : Local Server add sended length to client, after finish send data, But Did not Find the Client, the Socket = %d",
        socket);
    return {true, false};
  }
  SendResult result{true, false};
  if (!IsResponseComplete(socket, total, &complete)) {
    Log("Error : Local Server check if send enough data to flasht, after finish send data, But Did not Find the Client, the Socket = %d",
        socket);
  } else {
    result.finished = complete;
  }
  return result;
}

CLocalServerMgr::SendResult CLocalServerMgr::FirstResponse(Connection& connection, int socket, const char* chunk,
                                                           int64_t length, int64_t total, int fileType) {
  int64_t allowed = 0;
  if (!MediaBytesAllowed(socket, total, fileType, &allowed)) {
    Log("Error : Local Server Send First Response To Play Video, But Did not Find the Client!! the Socket = %d",
        socket);
    return {false, false};
  }
  std::string buffer;  // the head (and the FLV header); the chunk follows it in the same write
  buffer.reserve(kHeadRoom);
  std::string date = HttpDate();
  switch (fileType) {
    case kFileTypeVideo:
    case kFileTypeVideo2: {
      bool startsAtZero = true;
      if (!IsRangeStartZero(socket, &startsAtZero)) {
        Log("Error : Local Server Send First Response To Play Video, But Did not Find the Client!! the Socket = %d",
            socket);
        return {false, false};
      }
      // The announced length counts the FLV header when it is sent, and only the bytes up to end=.
      long contentLength = static_cast<long>(allowed) + (startsAtZero ? 0 : static_cast<long>(sizeof kFlvHeader));
      buffer = FormatText(
          "HTTP/1.1 200 OK\r\nDate: %s\r\nServer: Quillon Client Team(Windows)\r\nContent-Type: video/quicktime\r\nAccept-Ranges: bytes\r\nContent-Length: %ld\r\n\r\n",
          date.c_str(), contentLength);
      if (!startsAtZero) buffer.append(reinterpret_cast<const char*>(kFlvHeader), sizeof kFlvHeader);
      break;
    }
    case kFileTypeDocument:
      buffer = FormatText(
          "HTTP/1.1 200 OK\r\nCache-Control: no-cache\r\nConnection: keep-alive\r\nContent-Length: %ld\r\nContent-Type: application/x-shockwave-flash\r\nDate: %s\r\nServer: Quillon Client Team(Windows)\r\n\r\n",
          static_cast<long>(allowed), date.c_str());
      break;
    case kFileTypeLessonXml:
      buffer = FormatText(
          "HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=utf-8\r\nConnection: keep-alive\r\nAccept-Ranges: bytes\r\nContent-Length: %ld\r\nDate: %s\r\nServer: nginx/1.4.1\r\n\r\n",
          static_cast<long>(allowed), date.c_str());
      break;
    default:
      break;
  }
  size_t send = static_cast<size_t>(std::min(length, allowed));
  if (SendAll(connection, buffer.data(), buffer.size(), chunk, send) < 0) {
    Log("Error : Server manager Send FLV File first response failed!! Error = %d\n", lastError_.load());
    return {false, true};
  }
  if (!AddBytesSent(socket, static_cast<uint32_t>(send))) {
    Log("Error :Loacal Server Add Client Send length, after Send First Response To Play Video, But Did not Find the Client!! the Socket = %d",
        socket);
    return {true, true};
  }
  SendResult result{true, false};
  bool complete = false;
  if (!IsResponseComplete(socket, total, &complete)) {
    Log("Error : Local Server check if send enough data to flash (first send), after finish send data, But Did not Find the Client, the Socket = %d",
        socket);
  } else {
    result.finished = complete;
  }
  return result;
}

// --- closing ---

void CLocalServerMgr::RemoveClient(int socket) {
  std::shared_ptr<Connection> closing;
  {
    std::lock_guard<std::mutex> guard(clients_lock_);
    auto found = std::find_if(clients_.begin(), clients_.end(),
                              [socket](const LocalClient& client) { return client.socket == socket; });
    if (found == clients_.end()) return;
    PostMessage(static_cast<WindowHandle>(notifyWindow_.load()), UM_MEDIA_CONNECTION, 0, socket);
    found->connection->Shutdown();
    closing = std::move(found->connection);
    clients_.erase(found);
  }
  // `closing` closes the descriptor here unless another thread still holds it.
}

void CLocalServerMgr::CloseAllClients(bool stopTasks) {
  std::vector<LocalClient> closing;
  {
    std::lock_guard<std::mutex> guard(clients_lock_);
    WindowHandle notify = static_cast<WindowHandle>(notifyWindow_.load());
    for (LocalClient& client : clients_) {
      PostMessage(notify, UM_MEDIA_CONNECTION, stopTasks ? 1 : 0, client.socket);
      client.connection->Shutdown();
    }
    closing.swap(clients_);
  }
  Wake();
}

size_t CLocalServerMgr::ClientCount() const {
  std::lock_guard<std::mutex> guard(clients_lock_);
  return clients_.size();
}

// --- client table ---

CLocalServerMgr::LocalClient* CLocalServerMgr::FindLocked(int socket) {
  for (LocalClient& client : clients_) {
    if (client.socket == socket) return &client;
  }
  return nullptr;
}

std::shared_ptr<CLocalServerMgr::Connection> CLocalServerMgr::ConnectionOf(int socket) {
  std::lock_guard<std::mutex> guard(clients_lock_);
  LocalClient* client = FindLocked(socket);
  return client ? client->connection : nullptr;
}

void CLocalServerMgr::NoteMissingClient(int socket) {
  std::lock_guard<std::mutex> guard(clients_lock_);
  if (socket == lastMissingSocket_) return;
  lastMissingSocket_ = socket;
  Log("Error : Local Server Response To Client, But Did not Find the Client!! the Socket = %d", socket);
}

bool CLocalServerMgr::AppendRequestHead(int socket, const char* bytes, size_t count) {
  std::lock_guard<std::mutex> guard(clients_lock_);
  LocalClient* client = FindLocked(socket);
  if (!client) return false;
  // After the request was acted on, later bytes are not a request of this connection; and a head
  // is never kept beyond the size at which it is refused.
  if (!client->requestTaken && client->requestHead.size() < kMaxRequestHeadBytes) {
    client->requestHead.append(bytes, std::min(count, kMaxRequestHeadBytes - client->requestHead.size()));
  }
  return true;
}

bool CLocalServerMgr::GetRequestHead(int socket, std::string* head) {
  std::lock_guard<std::mutex> guard(clients_lock_);
  LocalClient* client = FindLocked(socket);
  if (!client) return false;
  *head = client->requestHead;
  return true;
}

bool CLocalServerMgr::TakeRequest(int socket, bool* alreadyTaken) {
  std::lock_guard<std::mutex> guard(clients_lock_);
  LocalClient* client = FindLocked(socket);
  if (!client) return false;
  *alreadyTaken = client->requestTaken;
  client->requestTaken = true;
  return true;
}

bool CLocalServerMgr::SetClientRange(int socket, int64_t start, uint64_t end) {
  std::lock_guard<std::mutex> guard(clients_lock_);
  LocalClient* client = FindLocked(socket);
  if (!client) return false;
  client->rangeStart = start;
  client->rangeEnd = end;
  return true;
}

bool CLocalServerMgr::IsHeadSent(int socket, bool* sent) {
  std::lock_guard<std::mutex> guard(clients_lock_);
  LocalClient* client = FindLocked(socket);
  if (!client) return false;
  *sent = client->headSent;
  return true;
}

bool CLocalServerMgr::IsRangeStartZero(int socket, bool* zero) {
  std::lock_guard<std::mutex> guard(clients_lock_);
  LocalClient* client = FindLocked(socket);
  if (!client) return false;
  *zero = client->rangeStart == 0;
  return true;
}

bool CLocalServerMgr::MediaBytesAllowed(int socket, int64_t total, int fileType, int64_t* allowed) {
  std::lock_guard<std::mutex> guard(clients_lock_);
  LocalClient* client = FindLocked(socket);
  if (!client) return false;
  int64_t body = std::max<int64_t>(total, 0);
  bool video = fileType == kFileTypeVideo || fileType == kFileTypeVideo2;
  if (video && client->rangeEnd > static_cast<uint64_t>(client->rangeStart)) {
    body = std::min<int64_t>(body, static_cast<int64_t>(client->rangeEnd - static_cast<uint64_t>(client->rangeStart)));
  }
  *allowed = std::max<int64_t>(body - client->bytesSent, 0);
  return true;
}

bool CLocalServerMgr::AddBytesSent(int socket, uint32_t count) {
  std::lock_guard<std::mutex> guard(clients_lock_);
  LocalClient* client = FindLocked(socket);
  if (!client) return false;
  client->bytesSent += count;
  client->headSent = true;
  return true;
}

bool CLocalServerMgr::IsResponseComplete(int socket, int64_t total, bool* complete) {
  std::lock_guard<std::mutex> guard(clients_lock_);
  LocalClient* client = FindLocked(socket);
  if (!client) return false;
  uint64_t sent = client->bytesSent;
  uint64_t start = static_cast<uint64_t>(client->rangeStart);
  *complete = sent >= kMaxBytesPerConnection || sent >= static_cast<uint64_t>(std::max<int64_t>(total, 0)) ||
              (client->rangeEnd > start && sent >= client->rangeEnd - start);
  return true;
}

}  // namespace orin
