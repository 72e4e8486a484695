#pragma once
// The updater's download job: fetches the installer over its own HTTP/1.1 connection into the
// temporary folder, resuming a broken transfer with a Range request (up to 10 attempts), checks
// it against the SHA-256 the service offers beside it, runs it with " /verysilent" and waits up
// to 10 minutes for it. Progress goes to a window as message 1124: wParam the error code (0 while
// all is well), lParam the percent (0-99 during the transfer, 99 when the file is complete, 100
// after the install) or, with an error, the system error behind it.
#include <cstdint>
#include <string>
#include <vector>

#include "common/thread.h"
#include "platform/message_bus.h"
#include "platform/window_messages.h"
#include "updater/download_head.h"
#include "updater/download_url.h"

namespace orin {

inline constexpr uint32_t kUpdateProgressMessage = WM_USER + 100;  // 1124

class CFetchEngine : public CThread {
 public:
  static constexpr size_t kBufferSize = 0x20000;
  static constexpr int kAttempts = 10;
  static constexpr int kConnectWaitMs = 5000;
  static constexpr int kSendWaitMs = 3000;
  static constexpr int kReceiveWaitMs = 5000;
  static constexpr int kReceiveWaits = 3;
  static constexpr int kRetryPauseMs = 1000;
  static constexpr int kProgressIntervalMs = 2000;
  static constexpr int kInstallerWaitMs = 600000;
  static constexpr int kInstalledSystemError = 100;
  // The system error shown with "installing the update failed" when the file does not match the
  // SHA-256 the service offers for it.
  static constexpr int kChecksumMismatch = 74;  // EBADMSG

  // Posts its progress to `window` as `message`.
  CFetchEngine(WindowHandle window, uint32_t message = kUpdateProgressMessage);
  ~CFetchEngine() override;

  // Owner thread. Only when stopped: the target path (temporary folder + the URL's file name),
  // then the download on its own thread. False when a run is going or the thread cannot start.
  bool Start(const std::string& url);
  // Owner thread. Asks the run to end, waits for it, then closes the file and the connection.
  void Stop() override;

  const std::string& TargetPath() const { return targetPath_; }
  // Read after the run ended (tests): the outcome the last progress message carried.
  int ErrorCode() const { return errorCode_; }
  int SystemError() const { return systemError_; }

  // The Range request of one attempt, bytes exactly as sent.
  static std::string ComposeRequest(const DownloadUrl& url, uint64_t resumeOffset);

 protected:
  void Run() override;

 private:
  uint64_t Attempt(uint64_t resumeOffset);
  bool Connect();
  bool SendRequest(uint64_t resumeOffset);
  bool ReceiveHead(std::string& head);
  // One receive into the buffer after its held bytes: waits up to kReceiveWaits times
  // kReceiveWaitMs for data (ending early on a stop); the count, 0 at the peer's close, -1 on failure.
  long ReceiveMore();
  bool WriteBytes(const char* data, size_t count);
  bool OpenTarget();
  bool RestartFile();
  void CloseTarget();
  void CloseConnection();
  bool PauseBeforeRetry();
  void PostProgress(int error, intptr_t value);
  void Fail(int error, int systemError);
  // Compares the file with "<URL>.sha256" when the service offers one; false (error set) on a mismatch.
  bool VerifyChecksum();
  bool RunInstaller(int* errorCode);

  const WindowHandle window_;
  const uint32_t message_;
  std::string url_;
  DownloadUrl parsedUrl_;
  std::string targetPath_;
  std::vector<char> buffer_;
  size_t held_ = 0;  // bytes in buffer_
  int socket_ = -1;
  std::string request_;
  std::string head_;
  int file_ = -1;
  uint64_t downloaded_ = 0;
  uint64_t total_ = 0;
  int errorCode_ = 0;
  int systemError_ = 0;
};

}  // namespace orin
