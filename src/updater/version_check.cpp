/*
 * Runs the client's start-up update check. LookUpVersionServer asks the web host over HTTP for the
 * version server's address and saves it when it differs from the configured one.
 * QueryVersionServer falls back to the configured host and port where the look-up gives none,
 * sends one request datagram and reads the single reply through ReadVersionReply. CheckForUpdate
 * ties these together: on an offered installer it builds the updater's command line, starts the
 * updater from the program folder and returns true so start-up stops. Other outcomes are logged
 * and return false, so start-up continues.
 */
#include "updater/version_check.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "app/app_context.h"
#include "app/host_with_port.h"
#include "common/log.h"
#include "net/http_client.h"
#include "net/json_reply.h"
#include "net/service_request.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/socket_util.h"

namespace orin {
namespace {

// Ids looked up through context_.TextOr for the prompt StartUpdater shows when the updater file is
// missing.
constexpr int kUpdaterMissingText = 113;
constexpr int kUpdaterMissingCaption = 124;

// "port" is decimal text in the service's reply; a bare number is read as well.
bool ReadPort(const CJsonReply& reply, int& port) {
  // A string port goes through atoi, so non-numeric text gives 0 and still counts as read.
  // QueryVersionServer then replaces any port outside 1-65535 with the configured one.
  std::string text;
  if (reply.GetString("port", text)) {
    port = std::atoi(text.c_str());
    return true;
  }
  return reply.GetInt("port", port);
}

// A UDP socket closed however the exchange ends.
class DatagramSocket {
 public:
  // If socket creation fails, the errno is recorded as the last socket error and fd_ stays
  // negative. ExchangeDatagram checks fd() before sending, so the failure shows up as a send
  // failure carrying this recorded error.
  DatagramSocket() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) SetLastSocketError(WinsockErrorFromErrno(errno));
  }
  ~DatagramSocket() {
    if (fd_ >= 0) close(fd_);
  }
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

CVersionCheck::CVersionCheck(CAppContext& context, FileVersion version) : context_(context), version_(version) {}

bool CVersionCheck::CheckForUpdate(const std::string& clientCommandLine) {
  // The inner-test run mode skips the check entirely and behaves as if no update were offered.
  if (context_.RunMode() == kInnerTestRunMode) return false;
  std::string installerUrl;
  int result = QueryVersionServer(installerUrl);
  if (result < 0) {
    Log("Warning:Verify Update from Version Server Failed! Then Check Update From Http.");
    return false;
  }
  if (result == kVersionUpToDate) return false;

  // Only an offered update reaches here. The product and command line come from the installer URL
  // and the folder this program runs from.
  const UpdateProduct product = ChooseUpdateProduct(installerUrl, ProgramFolder());
  const std::string commandLine = BuildUpdateCommandLine(installerUrl, product, clientCommandLine);
  if (!StartUpdater(commandLine))
    Log("Error : Prepare to Update, start update process failed! [cmd = %s]", commandLine.c_str());
  // True even when the updater did not start, so the client still ends once an update was offered.
  return true;
}

std::string CVersionCheck::LookUpUrl() const {
  // The web host with its own port (a service on another port than 80 is reached too).
  return "http://" + context_.WebHostWithPort() + kLookUpPath;
}

int CVersionCheck::LookUpVersionServer(std::string& host, int& port) {
  const std::string url = LookUpUrl();
  CHttpClient client;
  if (!RequestWithRetries(client, url, "")) {
    Log("Error : Request for version server ip Failed. Error = %d, url = %s", client.ErrorCode(), url.c_str());
    return kLookUpRequestFailed;
  }
  if (client.StatusCode() != 200) {
    Log("Error : Request for version server ip, but the http status = %d, url = %s", client.StatusCode(), url.c_str());
    return kLookUpBadStatus;
  }
  if (client.Body().empty()) {
    Log("Error : Request for version server ip, but the http body is empty. url = %s", url.c_str());
    return kLookUpEmptyBody;
  }
  CJsonReply reply;
  if (!reply.ParseBody(client.Body())) return kLookUpNotJson;
  host.clear();
  // Cleared first, so a reply lacking either field leaves an empty host and port 0.
  // QueryVersionServer replaces both with the configured values.
  port = 0;
  // Saved only when both port and idcList are present and the pair differs. For example, the same
  // host with port 8000 against a configured 9000 is saved; an identical pair writes nothing.
  if (ReadPort(reply, port) && reply.GetString("idcList", host) &&
      (host != context_.VerServerHost() || port != context_.VerServerPort())) {
    context_.PersistVersionServer(host, port);
  }
  return kLookUpOk;
}

int CVersionCheck::QueryVersionServer(std::string& installerUrl) {
  Log("Infor : Verify Update from Version Server.");
  std::string host;
  int port = 0;
  // A reply without an address leaves the configured one in use, as a failed look-up does.
  if (LookUpVersionServer(host, port) < 0 || host.empty()) host = context_.VerServerHost();
  // Covers a failed look-up (port stays 0) and a port that does not fit in 16 bits.
  if (port <= 0 || port > 65535) port = context_.VerServerPort();

  std::string reply;
  int result = ExchangeDatagram(host, port, reply);
  // Exchange failures pass through unchanged; ExchangeDatagram has already logged them.
  if (result < 0) return result;
  result = ReadVersionReply(reply, &installerUrl);
  if (result == kVersionUpdateOffered) {
    Log("Infor : Verify Update from Version Server, The updating URL = %s", installerUrl.c_str());
  } else if (result == kVersionUpToDate) {
    Log("Infor : Verify Update from Version Server, It is the latest version.");
  } else if (result == kVersionOfferUnusable) {
    Log("Error : Verify Update from Version Server, the offered URL cannot be used by the updater.");
  }
  return result;
}

int CVersionCheck::ExchangeDatagram(const std::string& host, int port, std::string& reply) {
  in_addr address{};
  // An unresolved host returns before any socket is opened.
  if (!ResolveIpv4(host, &address)) return kQueryHostUnresolved;

  DatagramSocket socket;
  // Failure is only logged. Without the time-out, the receive below waits until a datagram
  // arrives.
  if (!SetReceiveTimeout(socket.fd(), kReceiveTimeoutMs)) {
    Log("Error : Verify Update. But set recv time out Failed, The Error = %d!", LastSocketError());
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr = address;
  const std::string request = BuildVersionRequest(version_);
  // MSG_NOSIGNAL keeps a send error from raising SIGPIPE. A short send counts as a failure, just
  // like -1.
  const bool sent = socket.fd() >= 0 &&
                    sendto(socket.fd(), request.data(), request.size(), MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to) == static_cast<ssize_t>(request.size());
  if (!sent) {
    if (socket.fd() >= 0) SetLastSocketError(WinsockErrorFromErrno(errno));
    Log("Error : Verify Update, but send request failed, The Error = %d", LastSocketError());
    return kQueryExchangeFailed;
  }
  // One recv reads one datagram. The kernel cuts a longer reply down to kVersionReplyLimit bytes.
  char buffer[kVersionReplyLimit];
  ssize_t received;
  // Retried on EINTR so that a signal does not count as a failed receive.
  do {
    received = recv(socket.fd(), buffer, sizeof buffer, 0);
  } while (received < 0 && errno == EINTR);
  if (received < 0) {
    // A receive time-out reads as "would block" on a blocking socket here.
    SetLastSocketError(errno == EAGAIN || errno == EWOULDBLOCK ? kWsaTimedOut : WinsockErrorFromErrno(errno));
    Log("Error : Verify Update, but recv message head failed, The Error = %d", LastSocketError());
    return kQueryExchangeFailed;
  }
  // Assigned with its byte count, so NULs inside the reply (such as the URL's terminator) are
  // kept.
  reply.assign(buffer, static_cast<size_t>(received));
  return 0;
}

bool CVersionCheck::StartUpdater(const std::string& commandLine) {
  const std::string path = ProgramFolder() + kUpdaterName;
  if (!FileExists(path)) {
    const std::string text = context_.TextOr(kUpdaterMissingText, "更新程序丢失，请重新安装！");
    const std::string caption = context_.TextOr(kUpdaterMissingCaption, "Quillonpc端");
    Log("Error : Start Update Program, but the program file is missing");
    ShowPrompt(kNoWindow, text, caption, MB_OK | MB_ICONERROR);
    return false;
  }
  // The leading blank stands for the program name: the updater's argument text is the rest.
  const std::string arguments = !commandLine.empty() && commandLine[0] == ' ' ? commandLine.substr(1) : commandLine;
  pid_t pid = 0;
  SpawnOptions options;
  options.reap_in_background = true;
  // The whole argument text goes as a single argument; the start counts as successful when
  // SpawnProcess returns 0.
  return SpawnProcess(path, {arguments}, &pid, options) == 0;
}

}  // namespace orin
