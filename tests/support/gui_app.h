#pragma once
// The one QApplication of a GUI test program, made on first use with the environment every GUI
// test runs in: no display (offscreen), QtWebEngine without its sandbox (tests run as root), no
// GPU and no traffic beyond loopback from Chromium's own services.
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>

namespace orin::test {

inline QApplication& GuiApp() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS",
           "--no-sandbox --disable-gpu --disable-background-networking --disable-component-update --disable-sync "
           "--no-first-run",
           1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char name[] = "orin-gui-test";
    static char* argv[] = {name, nullptr};
    auto* made = new QApplication(argc, argv);
    made->setQuitOnLastWindowClosed(false);
    return made;
  }();
  return *app;
}

// Runs the event loop until `done` holds or `limit` passes; returns `done()`.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Runs the event loop for `span`.
inline void Pump(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(span.count()), &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace orin::test
