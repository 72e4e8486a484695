#pragma once
// The client's start-up and shutdown, in their fixed order: the log, the network, the single
// instance, the version check, the application object, the toolkit, the browser, the main window
// and its message loop; then the browser's shutdown.
#include <string>

#include "app/single_instance.h"
#include "ui/message_box_prompt.h"

namespace orin {

class COrinPlayerApp {
 public:
  // Start-up thread, which becomes the UI thread. Returns the process's exit code (0: start-up
  // either ran the client to its end or stopped early on purpose).
  int Run(int argc, char** argv);

  // The command line as one text: the arguments joined by blanks, or the command of an
  // "orinplayer:" link the desktop opened the client with.
  static std::string CommandLine(int argc, char** argv);

 private:
  bool SingleInstanceStep(const std::string& commandLine);
  bool VersionCheckStep();

  CMessageBoxPrompt prompt_;
  CSingleInstance instance_;
};

}  // namespace orin
