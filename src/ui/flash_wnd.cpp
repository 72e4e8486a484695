/*
 * Drives the player window's web player. A movie address is mapped to a player page, the page file
 * is checked in the program's Flash folder, and the page is loaded through the media server's
 * port. An event filter on the player turns keys and clicks into player actions. Playback reaches
 * it through UM_FLASH_SET_MOVIE, which loads the blank page before the real one. Keys arrive
 * through the filter or WM_KEYDOWN and end in OnKeyDown, which either swallows them or calls a
 * named function in the page. currentMovie_ changes only on a successful load and decides whether
 * any page function is called.
 */
#include "ui/flash_wnd.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <filesystem>

#include "common/log.h"
#include "mediaserver/flash_folder_route.h"
#include "platform/folders.h"
#include "platform/window_messages.h"
#include "ui/logic/play_window_rules.h"
#include "ui/web_player_ui.h"

namespace orin {
namespace {

// The player page file exists in the program's "Flash" folder.
bool PageFileExists(const PlayerPage& page) {
  std::string path;
  if (!FlashFilePath(PlayerPageTarget(page), ProgramFolder() + "Flash/", &path)) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// Only the keys the player handles are mapped; 0 tells the filter to leave the event alone.
int VirtualKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    default: return 0;
  }
}

CFlashWnd::CFlashWnd(WindowHandle parent, PortSource mediaPort) : parent_(parent), mediaPort_(std::move(mediaPort)) {}

QWidget* CFlashWnd::CreateControl(const std::string& className) {
  return className == "WebPlayer" ? new CWebPlayerUI : nullptr;
}

CWebPlayerUI* CFlashWnd::Player() const { return manager_.FindControlAs<CWebPlayerUI>("flash"); }

void CFlashWnd::InitWindow() {
  if (CWebPlayerUI* player = Player()) {
    // The window filters the player's own input, so the player's keys and clicks pass through
    // eventFilter first.
    player->SetInputFilter(this);
    // The video player waits in the window until playback hands over a movie.
    LoadPage(ProgramFolder() + kVideoPlayerMovie, false);
  }
}

// Fails when the player control is missing; when the player is not created, the movie has no page
// or the page file is absent (only this case can report to the main window); and when the address
// comes back empty, which the log ties to a media server that is not running.
bool CFlashWnd::LoadPage(const std::string& movie, bool reportMissing) {
  CWebPlayerUI* player = Player();
  if (!player) {
    Log("Error : Set Flash Param, but Find flash control failed, return false");
    return false;
  }
  const std::optional<PlayerPage> page = PlayerPageForMovie(movie);
  if (!player->IsCreated() || !page || !PageFileExists(*page)) {
    Log("Error : no player page for the movie %s", movie.c_str());
    if (reportMissing) orin::PostMessage(FindWindow(kMainWndClass), UM_FLASH_MISSING, 1, 1);
    return false;
  }
  const std::string address = PlayerPageAddress(*page, MediaPort(), pageLanguage_);
  if (address.empty()) {
    Log("Error : Set Flash Param, but the media server does not run: %s", movie.c_str());
    return false;
  }
  player->Load(QString::fromStdString(address));
  // The movie is recorded only after Load, so a failed load keeps the previous movie as the
  // current one.
  currentMovie_ = movie;
  return true;
}

bool CFlashWnd::SetMovie(const std::string& movie) {
  if (movie.empty()) return false;
  return LoadPage(movie, true);
}

void CFlashWnd::SetMovieFromPlayback(const std::string& movie) {
  if (movie.empty()) return;
  // The blank page first stops whatever played; the player page then starts from a clean page.
  if (!SetMovie(ProgramFolder() + kBlankMovie)) return;
  // A failed blank load stops before the real movie is tried, and a request for the blank page
  // itself is not loaded twice.
  if (movie != ProgramFolder() + kBlankMovie) SetMovie(movie);
  Log("Infor : @@@@On Flash Set Param : %s", movie.c_str());
}

bool CFlashWnd::OnKeyDown(int virtualKey) {
  // ClassifyPlayerKey sorts the key into three outcomes; only Pass returns false, which lets the
  // key go on to default handling.
  switch (ClassifyPlayerKey(virtualKey)) {
    case PlayerKey::Swallow:
      // Esc still leaves full screen: the page has no other way out on every desktop.
      if (virtualKey == VK_ESCAPE && Player() && Player()->IsFullScreen()) Player()->ExitFullScreen();
      return true;
    case PlayerKey::Player: CallPlayerFunction(virtualKey); return true;
    case PlayerKey::Pass: return false;
  }
  return false;
}

void CFlashWnd::CallPlayerFunction(int virtualKey) {
  const std::optional<PlayerPage> page = PlayerPageForMovie(currentMovie_);
  // No function is called while there is no current movie, for a movie without a page, or on the
  // blank page.
  if (currentMovie_.empty() || !page || page->blank) return;
  CWebPlayerUI* player = Player();
  if (!player || !player->IsCreated()) {
    Log("Error : key down, but Find flash control failed.(default key event) Key-Value: %d", virtualKey);
    return;
  }
  const QString function = QString::fromLatin1(PlayerKeyFunction(virtualKey));
  // A page still loading (or of another kind) has no such function: logged, nothing else.
  const QString script =
      QStringLiteral("(typeof window.%1 === 'function') ? (window.%1(), true) : false").arg(function);
  // The callback receives the script's result, and that result only decides whether a failure is
  // logged.
  player->RunScript(script, [virtualKey](const QVariant& called) {
    if (!called.toBool()) {
      Log("Error : key down, but Get flash active failed (default key event) Key-Value: %d", virtualKey);
    }
  });
}

bool CFlashWnd::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const int key = VirtualKeyOf(static_cast<QKeyEvent*>(event)->key());
      // Only a key that OnKeyDown took is consumed; all others go on to the base filter.
      if (key != 0 && OnKeyDown(key)) return true;
      break;
    }
    case QEvent::ShortcutOverride: {
      // Keys we take must not become shortcuts of the page's widget either.
      if (VirtualKeyOf(static_cast<QKeyEvent*>(event)->key()) != 0) event->accept();
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Right-button events are always eaten, and so is every button event while playback blocks
      // the mouse.
      if (!mouseAllowed_ || mouse->button() == Qt::RightButton) return true;
      break;
    }
    // Focus entering the player is reported to the play window, and the event still goes on to the
    // base filter.
    case QEvent::FocusIn: orin::PostMessage(parent_, UM_FLASH_FOCUSED); break;
    default: break;
  }
  return WindowImplBase::eventFilter(watched, event);
}

intptr_t CFlashWnd::HandleCustomMessage(Message& message, bool& handled) {
  handled = true;
  switch (message.id) {
    case UM_FLASH_SET_MOVIE:
      // The movie arrives as a text payload; a message without one does nothing.
      if (auto* text = PayloadAs<TextPayload>(message)) SetMovieFromPlayback(text->text);
      return 0;
    case UM_FLASH_BLOCK_MOUSE: mouseAllowed_ = false; return 0;
    case UM_FLASH_ALLOW_MOUSE: mouseAllowed_ = true; return 0;
    // WM_KEYDOWN returns 1 when the key was taken and 0 otherwise, and is marked handled either
    // way.
    case WM_KEYDOWN: return OnKeyDown(static_cast<int>(message.wParam)) ? 1 : 0;
    default: break;
  }
  // Messages not listed above are handed back unhandled.
  handled = false;
  return 0;
}

// The window deletes itself through the event loop after its final message.
void CFlashWnd::OnFinalMessage() { deleteLater(); }

}  // namespace orin
