#pragma once
// The main window's side of a command line handed over by a later start (UM_NEW_INSTANCE):
// reading the hand-off file, parsing it into the pending command, and what then happens — the
// command of the signed-in user plays its file or queues its course through the main window's
// routes; with nobody signed in the sign-in page shows, and a command for another user signs the
// current one out; either way the command waits for its user's sign-in. The window work is
// behind INewInstanceWindow, which the main window implements and the tests fake.
// Window-free; UI thread.
#include <cstdint>

namespace orin {

class CAppContext;

class INewInstanceWindow {
 public:
  virtual ~INewInstanceWindow() = default;

  // All UI thread.
  // Loads the sign-in page into the browser and shows it.
  virtual void ShowSignInPage() = 0;
  // The command is for another user: closes the play window, signs the current user out in the
  // browser and runs the signed-out handling.
  virtual void SignOutForCommand() = 0;
  // Has the media server close every player connection (their engine tasks stop).
  virtual void CloseAllMediaClients() = 0;
  // The main window's run of the pending command (as after a sign-in): its file plays, or its
  // course's files are queued.
  virtual void RunPendingCommand() = 0;
};

class CNewInstanceCommand {
 public:
  // Both must outlive the object.
  CNewInstanceCommand(CAppContext& context, INewInstanceWindow& window) : context_(context), window_(window) {}

  // UM_NEW_INSTANCE: `characters` is the length of the handed-over text with its closing NUL.
  void OnNewInstance(intptr_t characters);

 private:
  CAppContext& context_;
  INewInstanceWindow& window_;
};

}  // namespace orin
