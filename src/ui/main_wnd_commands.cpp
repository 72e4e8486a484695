/*
 * Hands each request of the new-instance command on to the main window, reaching its private
 * members through friendship, or to its playback routes. The command is built from the services'
 * context and reports back through this object.
 */
#include "ui/main_wnd_commands.h"

#include "net/site_address.h"
#include "services/app_services.h"
#include "ui/main_wnd.h"
#include "ui/playback_routes.h"

namespace orin {

CMainWndCommands::CMainWndCommands(CMainWnd& window) : window_(window), command_(window.services_.Context(), *this) {}

void CMainWndCommands::OnNewInstance(intptr_t characters) { command_.OnNewInstance(characters); }

void CMainWndCommands::ShowSignInPage() { window_.LoadAndShowBrowser(GetSiteAddress(kSiteSignInPage)); }

void CMainWndCommands::SignOutForCommand() { window_.SignOutFromTheClient("a command for another user"); }

void CMainWndCommands::CloseAllMediaClients() { window_.Playback().CloseAllMediaClients(true); }

void CMainWndCommands::RunPendingCommand() { window_.Playback().RunPendingCommand(); }

}  // namespace orin
