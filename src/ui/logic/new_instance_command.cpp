/*
 * Handles a command line handed over by a later start: the length from the message gates the read
 * of the hand-off file, the text is checked and parsed into the context's pending command, and the
 * sign-in state then decides what the window does. The checks run in order (length, open, read,
 * refusal, parse, sign-in, user match) and each failure logs and returns before any window call.
 * Window effects go through INewInstanceWindow, so the whole sequence can run against a fake.
 */
#include "ui/logic/new_instance_command.h"

#include <memory>

#include "app/app_context.h"
#include "app/command_record.h"
#include "app/single_instance.h"
#include "common/log.h"
#include "course/playback_windows.h"
#include "platform/folders.h"
#include "platform/hand_off_file.h"
#include "platform/message_bus.h"
#include "platform/window_messages.h"

namespace orin {

void CNewInstanceCommand::OnNewInstance(intptr_t characters) {
  Log("Prompt : New App Instance Running...");
  // A count of zero carries no text, so nothing is read.
  if (characters == 0) return;
  // The count comes from another process: a text longer than any command is not even read.
  if (characters < 0 || static_cast<uintptr_t>(characters) > kMaxCommandLineLength + 1) {
    Log("Error : New App Instance run. The command line is refused (%lld characters)",
        static_cast<long long>(characters));
    return;
  }
  std::string text;
  const HandOffResult read = ReadHandOffFile(CSingleInstance::HandOffPath(), static_cast<size_t>(characters), &text);
  // A failed open is logged apart from failures at any later stage of the read.
  if (read.stage == HandOffResult::kOpen) {
    Log("Error : New App Instance run. main window open file Failed. Error = %d", read.error);
    return;
  }
  if (!read.ok()) {
    Log("Error : New App Instance run. main window read file Failed. Error = %d", read.error);
    return;
  }
  const std::string refusal = CommandLineRefusal(text);
  if (!refusal.empty()) {
    Log("Error : New App Instance run. The command line is refused (%s)", refusal.c_str());
    return;
  }
  // Parsing stores the pending command in the context, where the later sign-in paths find it.
  const int code = context_.ParseCommand(text);
  if (code != kCommandOk) {
    Log("Error : New App Instance run. Main window parse command line Failed. Error = %d", code);
    return;
  }
  Log("Infor : New App Instance run. The Command Line is : %s", text.c_str());

  // The parsed command stays pending, so the sign-in that follows can run it.
  if (context_.UserName().empty()) {
    window_.ShowSignInPage();  // the command waits for the sign-in
    return;
  }
  CommandRecord command;
  // Refused when the pending command names another user, as the log line shows with both names.
  if (!context_.TakeCommand(command)) {
    Log("Infor : New App Instance run. The command is for user %s; signing %s out",
        context_.PendingCommand().userName.c_str(), context_.UserName().c_str());
    window_.SignOutForCommand();  // the command waits for its user's sign-in
    return;
  }
  // A download only queues files, so whatever plays keeps playing.
  if (command.action == kCommandDownload) {
    Log("Infor : New App Instance run. Queuing the files of course %d (%s)", command.courseId, command.type.c_str());
    window_.RunPendingCommand();
    return;
  }
  // A play command needs a file id of at least 1.
  if (command.id < 1) {
    Log("Error : OnNewAppInstanceRun error !");
    return;
  }
  // Whatever plays now stops: the Flash window goes back to its blank movie and the media
  // server's connections end.
  const WindowHandle flash = FindWindow(kFlashWndClass);
  if (flash != kNoWindow) {
    // The payload's ownership moves with the message.
    PostMessage(flash, UM_FLASH_SET_MOVIE, 0, 0, std::make_unique<TextPayload>(ProgramFolder() + "Flash/black.swf"));
  } else {
    Log("Error : Show login Wnd. Set Flash to default status, But No Flash Window!!!");
  }
  // Playback is stopped before the pending command runs, so the new file does not start while the
  // old connections are still open.
  window_.CloseAllMediaClients();
  Log("Infor : New App Instance run. Playing file %d of course %d (%s)", command.id, command.courseId,
      command.type.c_str());
  window_.RunPendingCommand();
}

}  // namespace orin
