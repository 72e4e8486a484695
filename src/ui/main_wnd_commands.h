#pragma once
// The main window's part in the commands handed over by later starts and in the pending command
// after a sign-in: what CNewInstanceCommand asks of a window, done by the main window. Playing
// and downloading go to the main window's own routes as the messages the browser's play and
// download links post (UM_PLAY_FROM_WEB, UM_OPEN_DOWNLOAD_SELECTION). UI thread.
#include "ui/logic/new_instance_command.h"

namespace orin {

class CMainWnd;

class CMainWndCommands : public INewInstanceWindow {
 public:
  explicit CMainWndCommands(CMainWnd& window);

  // UM_NEW_INSTANCE.
  void OnNewInstance(intptr_t characters);
  // At the end of AfterSignIn.
  void RunPendingCommand();

  void ShowSignInPage() override;
  void SignOutForCommand() override;
  void CloseAllMediaClients() override;
  void PlayCourseFile(int id, int fileId, bool snapshot) override;
  void DownloadCourse(int id, bool snapshot) override;

 private:
  CMainWnd& window_;
  CNewInstanceCommand command_;
};

}  // namespace orin
