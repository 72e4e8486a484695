#include "ui/logic/new_instance_command.h"

#include <memory>

#include "app/app_context.h"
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
  if (characters == 0) return;
  // The count comes from another process: a text longer than any command is not even read.
  if (characters < 0 || static_cast<uintptr_t>(characters) > kMaxCommandLineLength + 1) {
    Log("Error : New App Instance run. The command line is refused (%lld characters)",
        static_cast<long long>(characters));
    return;
  }
  std::string text;
  const HandOffResult read = ReadHandOffFile(CSingleInstance::HandOffPath(), static_cast<size_t>(characters), &text);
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
  const int code = context_.ParseCommand(text);
  if (code != kCommandOk) {
    Log("Error : New App Instance run. Main window parse command line Failed. Error = %d", code);
    return;
  }
  Log("Infor : New App Instance run. The Command Line is : %s", text.c_str());

  if (context_.UserName().empty()) {
    window_.ShowSignInPage();  // the command waits for the sign-in
    return;
  }
  CommandRecord command;
  if (!context_.TakeCommand(command)) {
    Log("Infor : New App Instance run. The command is for user %s; signing %s out",
        context_.PendingCommand().userName.c_str(), context_.UserName().c_str());
    window_.SignOutForCommand();  // the command waits for its user's sign-in
    return;
  }
  if (command.action == kCommandDownload) {
    RunDownload(command);
  } else {
    RunHandedPlay(command);
  }
}

void CNewInstanceCommand::RunPendingCommand() {
  if (!context_.IsSignedIn()) return;
  CommandRecord command;
  if (!context_.TakeCommand(command)) return;
  if (command.action == kCommandDownload) {
    RunDownload(command);
    return;
  }
  RunPlay(command);
}

void CNewInstanceCommand::RunPlay(const CommandRecord& command) {
  if (!IsWebType(command, true)) return;
  Log("Infor : command play. id = %d, file id = %d, snapshot = %d", command.courseId, command.id,
      command.type == "sc" ? 1 : 0);
  // The command stays pending: playback takes its last position from it, and then clears it.
  window_.PlayCourseFile(command.courseId, command.id, command.type == "sc");
}

void CNewInstanceCommand::RunDownload(const CommandRecord& command) {
  if (!IsWebType(command, false)) return;
  context_.ClearCommand();  // used once: a later sign-in does not queue the course again
  Log("Infor : command download. id = %d, snapshot = %d", command.courseId, command.type == "sc" ? 1 : 0);
  window_.DownloadCourse(command.courseId, command.type == "sc");
}

void CNewInstanceCommand::RunHandedPlay(const CommandRecord& command) {
  if (command.id < 1) {
    Log("Error : OnNewAppInstanceRun error !");
    return;
  }
  // Whatever plays now stops: the Flash window goes back to its blank movie and the media
  // server's connections end.
  const WindowHandle flash = FindWindow(kFlashWndClass);
  if (flash != kNoWindow) {
    PostMessage(flash, UM_FLASH_SET_MOVIE, 0, 0, std::make_unique<TextPayload>(ProgramFolder() + "Flash/black.swf"));
  } else {
    Log("Error : Show login Wnd. Set Flash to default status, But No Flash Window!!!");
  }
  window_.CloseAllMediaClients();
  RunPlay(command);
}

bool CNewInstanceCommand::IsWebType(const CommandRecord& command, bool play) const {
  if (command.type == "oc" || command.type == "sc") return true;
  if (play) {
    Log("Error : cmd  web type is %s", command.type.c_str());
  } else {
    Log("Error : web type is %s", command.type.c_str());
  }
  return false;
}

}  // namespace orin
