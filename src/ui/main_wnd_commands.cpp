#include "ui/main_wnd_commands.h"

#include <memory>

#include "browser/logic/play_request.h"
#include "mediaserver/local_server_mgr.h"
#include "net/site_address.h"
#include "platform/window_messages.h"
#include "services/app_services.h"
#include "ui/main_wnd.h"

namespace orin {

CMainWndCommands::CMainWndCommands(CMainWnd& window)
    : window_(window), command_(window.services_.Context(), *this) {}

void CMainWndCommands::OnNewInstance(intptr_t characters) { command_.OnNewInstance(characters); }

void CMainWndCommands::RunPendingCommand() { command_.RunPendingCommand(); }

void CMainWndCommands::ShowSignInPage() { window_.LoadAndShowBrowser(GetSiteAddress(kSiteSignInPage)); }

void CMainWndCommands::SignOutForCommand() { window_.SignOutFromTheClient("a command for another user"); }

void CMainWndCommands::CloseAllMediaClients() {
  if (CLocalServerMgr* server = window_.MediaServer()) server->CloseAllClients(true);
}

void CMainWndCommands::PlayCourseFile(int id, int fileId, bool snapshot) {
  window_.PostMessage(UM_PLAY_FROM_WEB, 0, 0, std::make_unique<PlayRequest>(id, fileId, snapshot));
}

void CMainWndCommands::DownloadCourse(int id, bool snapshot) {
  // The download selection takes a course id or a snapshot id, the other one 0.
  window_.PostMessage(UM_OPEN_DOWNLOAD_SELECTION, snapshot ? 0 : id, snapshot ? id : 0);
}

}  // namespace orin
