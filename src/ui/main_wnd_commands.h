#pragma once
// The main window's part in the commands handed over by later starts: what CNewInstanceCommand
// asks of a window, done by the main window and its playback routes. UI thread.
#include "ui/logic/new_instance_command.h"

namespace orin {

class CMainWnd;

class CMainWndCommands : public INewInstanceWindow {
 public:
  explicit CMainWndCommands(CMainWnd& window);

  // UM_NEW_INSTANCE.
  void OnNewInstance(intptr_t characters);

  void ShowSignInPage() override;
  void SignOutForCommand() override;
  void CloseAllMediaClients() override;
  void RunPendingCommand() override;

 private:
  CMainWnd& window_;
  CNewInstanceCommand command_;
};

}  // namespace orin
