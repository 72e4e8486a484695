// Update: the updater. Started by the client with " url;product;client path;client command
// line", it runs a copy of itself from the temporary folder (so the installer can replace this
// file), ends the running client, then downloads and runs the installer in its window and starts
// the client again.
#include <signal.h>

#include <QApplication>

#include "common/log.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "updater/update_launch.h"
#include "updater/update_program.h"
#include "updater/window/download_wnd.h"

int main(int argc, char** argv) {
  using namespace orin;
  SetLogProgram(LogProgram::Updater);
  Log("Info : Update START");
  const std::string commandLine = CurrentArgumentText();

  const std::string self = CurrentExecutablePath();
  const std::string folder = self.substr(0, self.rfind('/') + 1);
  if (!IsSameFolder(folder, TempFolder())) {
    RelocateToTempFolder(self, TempFolder(), commandLine, nullptr);
    return 0;
  }

  // What stands in for starting the network: a write to a closed connection fails, not the process.
  signal(SIGPIPE, SIG_IGN);
  const UpdateCommand command = SplitUpdateCommand(commandLine);
  Log("Info : Update start cmd = %s", commandLine.c_str());
  EndRunningClient(command.clientExecutable);

  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  auto* window = new CDownloadWnd(command);
  window->SetExitHandler([] { QCoreApplication::exit(0); });
  window->Create();
  window->CenterWindow();
  window->show();
  application.exec();
  delete window;
  return 0;
}
