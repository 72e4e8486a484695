#pragma once
// SIGTERM and SIGINT close the main window the way its close button does (the browser's close
// handshake, then the shutdown order), so a desktop logout or Ctrl-C loses nothing. The signal
// handler only writes a byte to a pipe; the UI thread reads it and posts WM_CLOSE.
#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace orin {

class CSignalCloser : public QObject {
  Q_OBJECT

 public:
  // UI thread. Installs the handlers for SIGTERM and SIGINT; the window of class `windowClass`
  // is closed when one arrives. Only one closer may exist at a time.
  explicit CSignalCloser(const char* windowClass, QObject* parent = nullptr);
  // Puts the previous handlers back.
  ~CSignalCloser() override;
  bool IsInstalled() const { return notifier_ != nullptr; }

 private:
  void OnSignal();

  const char* windowClass_;
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace orin
