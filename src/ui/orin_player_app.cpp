#include "ui/orin_player_app.h"

#include <signal.h>

#include <QApplication>
#include <QPointer>
#include <cerrno>

#include "app/app_context.h"
#include "app/command_record.h"
#include "browser/cef_client_app.h"
#include "common/log.h"
#include "net/http_client.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "services/app_services.h"
#include "ui/main_wnd.h"
#include "ui/paint_manager_ui.h"
#include "ui/signal_closer.h"
#include "updater/version_check.h"

namespace orin {
std::string COrinPlayerApp::CommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return CommandLineFromArguments(line);
}

// Reads the command line into the application context and hands it to a client that runs
// already, which ends this start.
bool COrinPlayerApp::SingleInstanceStep(const std::string& commandLine) {
  return !instance_.CheckSingleInstance(commandLine, GetContext());
}

// Asks the version server for a newer version; an offered update starts the updater with this
// process's own command line, and start-up stops. Every other outcome lets the client start.
bool COrinPlayerApp::VersionCheckStep() {
  CVersionCheck check(GetContext());
  return !check.CheckForUpdate(CurrentArgumentText());
}

int COrinPlayerApp::Run(int argc, char** argv) {
  Log("\n\n\n~~~~~Running~~~~~");

  // The network needs no start-up here; what stands in for it is that a write to a connection the
  // other side closed fails with an error instead of ending the process.
  if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) Log("Error : Initialize Network failure! Error = %d\n", errno);

  // The process's services, made here in the order they depend on one another: the context (the
  // configuration and the language table), the course database, the download engine. They end in
  // the reverse order when Run returns, after the main window's shutdown and the browser's.
  CAppServices services;

  if (!SingleInstanceStep(CommandLine(argc, argv))) return 0;
  if (!VersionCheckStep()) return 0;

  // QtWebEngine runs its browser processes from its own QtWebEngineProcess executable, so a
  // browser sub-process never runs these steps: this is always the browser process. Chromium's
  // switches (autoplay, no sandbox for the super-user) and the shared OpenGL contexts are set
  // before the application object exists.
  CefClientApp::PrepareProcess();
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);  // the main window ends the loop itself
  CPaintManagerUI::SetInstancePath(ProgramFolder());
  SetPrompt(&prompt_);
  // Service requests name the configured school site as their referrer.
  CHttpClient::SetRefererHost(GetContext().WebHostWithPort());

  if (!CefClientApp::Initialize()) return 0;

  QPointer<CMainWnd> window = new CMainWnd(services);
  if (!window->Create(nullptr, CMainWnd::kWindowName, WindowImplBase::Kind::Frame)) {
    delete window.data();
    CefClientApp::Shutdown();
    return 0;
  }
  QObject::connect(window.data(), &CMainWnd::Finished, &application, [] { QCoreApplication::exit(0); });
  CSignalCloser closer(CMainWnd::kClassName);
  window->CenterWindow();
  window->ShowWindow(true);
  instance_.ServeMainWindow();

  CPaintManagerUI::MessageLoop();
  // The main window has closed: a later start now finds none (and replaces this process if it
  // has not ended by then).
  instance_.StopServing();

  // The window deleted itself after its final message; run that deletion now if it is pending.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete window.data();
  SetPrompt(nullptr);
  CefClientApp::Shutdown();
  Log("Infor : CEF exited");
  return 0;
}

}  // namespace orin
