/*
 * Routes the main window's playback and download messages to the play windows, the playback
 * launcher and the download manager, and carries out the sign-in, pending-command and sign-out
 * steps that concern them. A play request goes to CourseTree, then FindFileToPlay, then a clone of
 * the found file started through the download manager, and only then to playback. The three
 * helpers receive this object as their IPlaybackWindows. They share one download list view, which
 * falls back to the do-nothing list while none is on screen. Sign-in and sign-out keep the stored
 * download states and the context's active set in step, so running downloads wait again across a
 * session change.
 */
#include "ui/playback_routes.h"

#include "app/app_context.h"
#include "browser/logic/play_request.h"
#include "common/log.h"
#include "course/course_refresh.h"
#include "course/download_batch.h"
#include "course/interface_text.h"
#include "mediaserver/local_server_mgr.h"
#include "platform/prompt.h"
#include "platform/window_messages.h"
#include "services/app_services.h"
#include "storage/course_db.h"
#include "ui/logic/play_window_rules.h"
#include "ui/main_wnd.h"

namespace orin {

// The port is read through a lambda on each call, so a media server started or restarted after
// construction is still found. The members are built in declaration order, so playback_ exists
// before downloads_ receives it.
CPlaybackRoutes::CPlaybackRoutes(CMainWnd& mainWindow, CAppServices& services)
    : main_(mainWindow),
      services_(services),
      playWindows_(
          &mainWindow, [this] { return MediaServerPort(); }, PlayerPageLanguage(services.Context().LanguageNumber())),
      playback_(*this, services.CourseDB()),
      downloads_(*this, playback_, services.CourseDB(), &services.FetchEngine()) {
  // Both helpers start on the same null list that downloadList_ already points to.
  playback_.SetDownloadListView(downloadList_);
  downloads_.SetDownloadListView(downloadList_);
}

CPlaybackRoutes::~CPlaybackRoutes() = default;

void CPlaybackRoutes::SetDownloadListView(IDownloadListView* view) {
  // Passing nullptr selects the null list, so downloadList_ is never null and DownloadListView()
  // can always dereference it.
  downloadList_ = view ? view : &nullList_;
  playback_.SetDownloadListView(downloadList_);
  downloads_.SetDownloadListView(downloadList_);
}

// --- messages ---------------------------------------------------------------------------------

bool CPlaybackRoutes::HandleMessage(Message& message) {
  switch (message.id) {
    case UM_PLAY_FROM_WEB:
      // A request with no readable payload is still reported as handled, so it never falls through
      // to the main window.
      if (auto* request = PayloadAs<PlayRequest>(message)) {
        PlayCourseFile(request->id, request->currentFileId, request->snapshot);
      }
      return true;
    case UM_PLAY_ITEM:
      if (auto* chosen = PayloadAs<CoursePlayPayload>(message); chosen && chosen->item && chosen->course) {
        PlayChosenFile(*chosen->item, *chosen->course);
      }
      return true;
    case UM_PLAY_CLOSED: OnPlayClosed(); return true;
    case UM_FLASH_MISSING:
      // Only wParam 1 is acted on; a non-zero lParam decides whether the install hint is shown.
      if (message.wParam == 1) OnFlashMissing(message.lParam != 0);
      return true;
    case UM_DOWNLOAD_ERROR:
      // A non-zero code is a write error, shown by the main window.
      if (message.wParam != 0) return false;
      // The notice is taken out of the message and then handed back to the engine to be freed
      // after the manager has read it.
      if (std::unique_ptr<FetchNotice> notice = TakeFetchNotice(message)) {
        downloads_.OnFetchNotice(*notice);
        services_.FetchEngine().FreeNotice(std::move(notice));
      }
      return true;
    case UM_DOWNLOAD_RECORD:
      downloads_.OnDownloadEvicted(static_cast<int>(message.wParam), static_cast<int>(message.lParam));
      return true;
    case UM_START_NEXT_DOWNLOAD: downloads_.StartNextWaiting(); return true;
    default: return false;
  }
}

// --- playing ----------------------------------------------------------------------------------

void CPlaybackRoutes::ShowNoCourseFileBox() { ShowPrompt(MainWindow(), "没有课件信息", "提示", MB_ICONWARNING); }

// Returns null when the refresh fails and no usable stored tree exists.
std::unique_ptr<CourseFileItem> CPlaybackRoutes::CourseTree(int id, bool snapshot) {
  auto course = std::make_unique<CourseFileItem>();
  bool unreachable = false;
  if (CCourseRefresh().Refresh(id, snapshot, course.get(), &unreachable)) return course;
  // Without the service, a course played here before still shows its stored tree: its files that
  // are complete in the cache play from there.
  if (!unreachable || snapshot) return nullptr;
  auto stored = std::make_unique<CourseFileItem>();
  // A stored tree with no children is rejected like a missing one, so PlayCourseFile shows the
  // no-courseware prompt.
  if (!services_.CourseDB().GetCourseInfo(services_.Context().UserName(), id, *stored) || stored->children.empty()) {
    return nullptr;
  }
  Log("Warning: The service cannot be reached; the stored tree of course ID=%d is used.", id);
  return stored;
}

bool CPlaybackRoutes::PlayCourseFile(int id, int fileId, bool snapshot) {
  // Id 0 is rejected before any refresh is tried.
  if (id == 0) {
    ShowNoCourseFileBox();
    return false;
  }
  std::unique_ptr<CourseFileItem> course = CourseTree(id, snapshot);
  if (!course || course->children.empty()) {
    Log("Error : onPlay but not has courseware");
    ShowNoCourseFileBox();
    return false;
  }
  const CourseFileItem* found = FindFileToPlay(*course, fileId);
  if (!found) {
    Log("Error : onPlay but the course %d has no file %d", id, fileId);
    ShowNoCourseFileBox();
    return false;
  }
  // A clone is played, so the tree in `course` keeps its own state. The clone is marked running
  // before the download manager sees it.
  std::unique_ptr<CourseFileItem> item = found->Clone();
  item->dstate = kDownloadRunning;
  // Playback only starts once the download has been accepted.
  if (!downloads_.StartDownload(*item, false)) return false;
  if (!playback_.PlayFile(*course, *item)) return false;
  // The tree is stored for the user only after a successful play, which is what lets a later
  // CourseTree fall back to it.
  services_.CourseDB().SaveCourseware(*course, services_.Context().UserName());
  return true;
}

void CPlaybackRoutes::PlayChosenFile(const CourseFileItem& chosen, const CourseFileItem& course) {
  // The chosen file keeps the download state it was sent with, and the course tree is not saved
  // again.
  std::unique_ptr<CourseFileItem> item = chosen.Clone();
  if (downloads_.StartDownload(*item, false)) playback_.PlayFile(course, *item);
}

void CPlaybackRoutes::OnPlayClosed() {
  CAppContext& context = services_.Context();
  const PlayingFile playing = context.GetPlayingFile();
  // (-1, -1) means nothing is playing, so a repeated close reports "end" only once.
  if (playing.courseId == -1 && playing.fileId == -1) return;
  // The progress upload starts only when the context accepted the "end" report.
  if (context.ReportStatus(playing.courseId, playing.fileId, "end")) StartProgressUpload();
  context.SetPlayingFile(-1, -1);
  downloadList_->SetPlaying(-1, -1);
}

void CPlaybackRoutes::OnFlashMissing(bool showHint) {
  // After this, FlashPresent() returns false.
  main_.ClearFlag(CMainWnd::kFlashPresent);
  if (showHint) {
    ShowPrompt(MainWindow(), BoxText(CPlaybackLaunch::kFlashMissingText, "请安装Flash Player ActiveX ！"),
               BoxText(CPlaybackLaunch::kFlashMissingCaption, "未安装Flash"), MB_ICONWARNING);
  }
}

// --- sign-in and sign-out -----------------------------------------------------------------------

void CPlaybackRoutes::AfterSignIn() {
  downloads_.ReconcileDownloads();
  if (int requeued = RequeueInterruptedDownloads(services_.CourseDB())) {
    Log("Infor : %d downloads left running by an earlier run wait again", requeued);
  }
  // One waiting download starts per message; every free slot gets one.
  CAppContext& context = services_.Context();
  // For example, with downloadnum 3 and one active download, two start messages are posted. If no
  // slot is free, one message is still posted.
  const int free = context.GetDownloadOptions().downloadnum - context.ActiveDownloadCount();
  for (int slot = 0; slot < std::max(free, 1); ++slot) PostMessage(MainWindow(), UM_START_NEXT_DOWNLOAD);
}

void CPlaybackRoutes::RunPendingCommand() {
  CAppContext& context = services_.Context();
  CommandRecord command;
  if (!context.TakeCommand(command)) return;
  // Only "oc" and "sc" commands run; any other type is logged and dropped.
  if (command.type != "oc" && command.type != "sc") {
    Log(command.action == kCommandDownload ? "Error : web type is %s" : "Error : cmd  web type is %s",
        command.type.c_str());
    context.ClearCommand();
    return;
  }
  const bool snapshot = command.type == "sc";
  if (command.action == kCommandPlay) {
    // Playback takes the command's position and uses the command up.
    PlayCourseFile(command.courseId, command.id, snapshot);
    context.ClearCommand();
    return;
  }
  // The command is cleared before the refresh, so a failed refresh is not retried. Without the
  // unreachable flag there is no stored-tree fallback here.
  context.ClearCommand();
  auto course = std::make_unique<CourseFileItem>();
  if (!CCourseRefresh().Refresh(command.courseId, snapshot, course.get())) {
    Log("Error : Request course info failed!");
    return;
  }
  services_.CourseDB().SaveCourseware(*course, context.UserName());
  QueueCourseFiles(*course);
  main_.ShowDownloadPage();
}

void CPlaybackRoutes::QueueCourseFiles(const CourseFileItem& node) {
  CAppContext& context = services_.Context();
  for (const auto& child : node.children) {
    // Nodes that are not lessons are walked recursively; only lessons are queued.
    if (child->itemtype != kLessonItem) {
      QueueCourseFiles(*child);
      continue;
    }
    int state = kDownloadNone;
    // If the lookup fails, the state stays kDownloadNone and the file is queued.
    services_.CourseDB().GetCourseFileState(context.UserName(), child->courseid, child->fileid, state);
    if (CDownloadManager::CannotBeDownloaded(*child) || state == kDownloadRunning || state == kDownloadComplete) {
      continue;
    }
    // As the download selection starts its ticked files: running while a slot is free, else waiting.
    std::unique_ptr<CourseFileItem> item = child->Clone();
    item->dstate =
        context.ActiveDownloadCount() < context.GetDownloadOptions().downloadnum ? kDownloadRunning : kDownloadWaiting;
    downloads_.StartDownload(*item, false);
  }
}

void CPlaybackRoutes::OnSignedOut() {
  CAppContext& context = services_.Context();
  // The name is copied once; with no user name the stored rows are left unchanged.
  const std::string user = context.UserName();
  // The user's running downloads stop now and wait for the next sign-in of that user.
  for (const DownloadPair& pair : context.ActiveDownloads()) {
    services_.FetchEngine().StopTask(pair.courseId, pair.fileId, 0);
    context.RemoveActiveDownload(pair);
    DownloadRecord row;
    if (!user.empty() && services_.CourseDB().QueryDownload(user, pair.courseId, pair.fileId, row)) {
      // The row is stored as waiting, so the next sign-in of this user can start it again.
      row.dstate = kDownloadWaiting;
      services_.CourseDB().SaveDownload(row);
    }
  }
}

// --- IPlaybackWindows -----------------------------------------------------------------------------

WindowHandle CPlaybackRoutes::MainWindow() const { return main_.GetHWND(); }

bool CPlaybackRoutes::FlashPresent() const { return (main_.Flags() & CMainWnd::kFlashPresent) != 0; }

bool CPlaybackRoutes::FlashWindowVisible() const {
  // Returns false when no window of that class exists or the handle does not map to a
  // WindowImplBase.
  WindowImplBase* flash = WindowImplBase::FromHandle(FindWindow(kFlashWndClass));
  return flash && flash->isVisible();
}

bool CPlaybackRoutes::OpenPlayWindow(const CourseFileItem& course, const CourseFileItem& item) {
  return playWindows_.OpenPlayWindow(course, item);
}

void CPlaybackRoutes::ShowPlayWindow() { playWindows_.ShowPlayWindow(); }

int CPlaybackRoutes::MediaServerPort() const {
  const CLocalServerMgr* server = services_.MediaServer();
  // -1 means no media server is running.
  return server ? server->GetPort() : -1;
}

void CPlaybackRoutes::CloseAllMediaClients(bool stopTasks) {
  // Does nothing while no media server exists.
  if (CLocalServerMgr* server = services_.MediaServer()) server->CloseAllClients(stopTasks);
}

void CPlaybackRoutes::StartProgressUpload() { services_.StartProgressUpload(services_.Context().UserName()); }

}  // namespace orin
