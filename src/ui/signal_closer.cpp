/*
 * Turns SIGTERM and SIGINT into a WM_CLOSE posted from the UI thread. The signal handler writes
 * the signal number as one byte into a non-blocking socket pair. A QSocketNotifier on the read end
 * wakes the UI thread, which drains the bytes and posts the close message.
 */
#include "ui/signal_closer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/log.h"
#include "platform/message_bus.h"
#include "platform/window_messages.h"

namespace orin {
namespace {

// This is a global because the signal handler cannot reach the object. A value of -1 means no
// closer is installed.
int g_writeEnd = -1;
struct sigaction g_previousTerm;
struct sigaction g_previousInt;

// Async-signal-safe: one write, errno kept.
void OnSignalArrived(int signalNumber) {
  const int saved = errno;
  const unsigned char value = static_cast<unsigned char>(signalNumber);
  if (g_writeEnd >= 0) (void)!write(g_writeEnd, &value, 1);
  errno = saved;
}

}  // namespace

CSignalCloser::CSignalCloser(const char* windowClass, QObject* parent) : QObject(parent), windowClass_(windowClass) {
  // A second closer returns here without a notifier, so its IsInstalled is false and its
  // destructor restores nothing.
  if (g_writeEnd >= 0) return;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipe_) != 0) {
    Log("Error : cannot watch for signals, socketpair failed: %d", errno);
    return;
  }
  g_writeEnd = pipe_[1];
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnSignal(); });
  struct sigaction action = {};
  action.sa_handler = &OnSignalArrived;
  sigemptyset(&action.sa_mask);
  // SA_RESTART keeps system calls that the signal interrupts from failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &g_previousTerm);
  sigaction(SIGINT, &action, &g_previousInt);
}

CSignalCloser::~CSignalCloser() {
  if (!notifier_) return;
  sigaction(SIGTERM, &g_previousTerm, nullptr);
  sigaction(SIGINT, &g_previousInt, nullptr);
  notifier_.reset();
  // Cleared only after the previous handlers are back, so a late signal never writes to a closed
  // socket.
  g_writeEnd = -1;
  close(pipe_[0]);
  close(pipe_[1]);
}

void CSignalCloser::OnSignal() {
  unsigned char value = 0;
  int last = 0;
  while (read(pipe_[0], &value, 1) == 1) last = value;
  if (last == 0) return;
  Log("Infor : signal %d, closing the main window", last);
  PostMessage(FindWindow(windowClass_), WM_CLOSE);
}

}  // namespace orin
