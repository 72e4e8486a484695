#pragma once
// The main window's side of a command line handed over by a later start (UM_NEW_INSTANCE), and
// the pending command taken after a sign-in: reading the hand-off file, parsing, and what the
// command asks — play a file, download a course, or wait for its user to sign in (signing
// another user out first). The window work is behind INewInstanceWindow, which the main window
// implements and the tests fake. Window-free; UI thread.
#include <cstdint>

#include "app/command_record.h"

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
  // The main window's play operation: file `fileId` (0: the first) of course `id` (a snapshot id
  // when `snapshot`).
  virtual void PlayCourseFile(int id, int fileId, bool snapshot) = 0;
  // Downloading the files of course `id` (a snapshot id when `snapshot`).
  virtual void DownloadCourse(int id, bool snapshot) = 0;
};

class CNewInstanceCommand {
 public:
  // Both must outlive the object.
  CNewInstanceCommand(CAppContext& context, INewInstanceWindow& window) : context_(context), window_(window) {}

  // UM_NEW_INSTANCE: `characters` is the length of the handed-over text with its closing NUL.
  void OnNewInstance(intptr_t characters);
  // After each sign-in: runs the pending command when there is one for the signed-in user.
  void RunPendingCommand();

 private:
  void RunDownload(const CommandRecord& command);
  void RunPlay(const CommandRecord& command);
  // A handed-over play command first stops what plays.
  void RunHandedPlay(const CommandRecord& command);
  // "oc" or "sc"; anything else is logged with the play or the download action's text.
  bool IsWebType(const CommandRecord& command, bool play) const;

  CAppContext& context_;
  INewInstanceWindow& window_;
};

}  // namespace orin
