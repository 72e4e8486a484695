/*
 * Starts playback of one course file in the play window. PlayFile opens or switches the window,
 * blanks the Flash movie and calls LoadMovie, which asks the service for play permission and then
 * for the file's links through GetFileLinks. Good links are saved by StoreLinks; when the service
 * cannot be reached and the file is fully downloaded, LinksForOfflinePlay takes the saved ones
 * instead. LoadMovie then builds the movie address, posts it to the Flash window, makes sure a
 * download row exists and hands progress tracking to the app context.
 */
#include "course/playback_launch.h"

#include <atomic>
#include <chrono>
#include <memory>

#include "app/app_context.h"
#include "app/download_link_queue.h"
#include "common/conversions.h"
#include "common/format_text.h"
#include "common/log.h"
#include "course/interface_text.h"
#include "course/movie_address.h"
#include "net/http_client.h"
#include "net/idc_list.h"
#include "net/json_reply.h"
#include "net/service_origins.h"
#include "net/service_request.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "platform/tick.h"
#include "platform/window_messages.h"

namespace orin {
namespace {

// Only video and document files pass, so GetFileLinks rejects every other kind before any request.
bool IsPlayableType(int fileType) { return IsVideoFile(fileType) || fileType == kDocumentFile; }

// Why a file that is neither video nor document cannot be played here; names the school's site.
std::string NotPlayableNotice(const CourseFileItem& item) {
  return item.filename + "\n" +
         FormatText(
             "双视频和Flash课件暂不支持在客户端播放，请到学校网站 http://%s/ 观看。"
             "(Double-video and Flash course files cannot be played in the client; please watch them on "
             "the school's web site.)",
             GetContext().WebHostWithPort().c_str());
}

// The origin of every address the service named may be fetched by the media server.
void TrustAddresses(const FileLinks& links) {
  CServiceOrigins& origins = GetServiceOrigins();
  if (!links.mainAddress.empty()) origins.Add(links.mainAddress);
  if (!links.slaveAddress.empty()) origins.Add(links.slaveAddress);
  for (const std::string& address : links.documentAddresses) origins.Add(address);
}

// After three failed attempts: the texts of both requests.
void NoteUnreachable(const CHttpClient& client, const std::string& url, FileLinks& links) {
  links.errorText = client.ErrorText();
  // unreachable is what LoadMovie reads to decide whether cached links may be used instead.
  links.unreachable = true;
  // A host-not-found error is logged by its own text, any other by its code and the address.
  if (client.ErrorCode() == kErrorHostNotFound) {
    Log("%s", client.ErrorText().c_str());
  } else {
    Log("Error : Qurey course permission- failed. ErrorCode : %d\n URL = %s", client.ErrorCode(), url.c_str());
  }
}

// A document's movies from "swfPath": the first is returned, the others wait in the download link
// queue with the number of all as their total.
bool TakeDocumentMovies(const CJsonReply& reply, const CourseFileItem& item, FileLinks& links, std::string& first) {
  CJsonReply movies;
  // A missing or empty swfPath fails; elements that are not strings are skipped, and if none
  // remains it fails too.
  if (!reply.GetArray("swfPath", movies) || movies.Size() == 0) return false;
  std::vector<std::string> all;
  for (size_t i = 0; i < movies.Size(); ++i) {
    std::string movie;
    if (movies.GetElementString(i, movie)) all.push_back(std::move(movie));
  }
  if (all.empty()) return false;
  first = all.front();
  links.documentLength = item.docpages;
  links.documentAddresses = all;
  // With three movies the first is returned and the other two are queued with total 3; a single
  // movie queues nothing. documentAddresses keeps all of them, the first included.
  if (all.size() > 1) {
    GetDownloadLinkQueue().Put(item.courseid, item.fileid, static_cast<int>(all.size()),
                               std::vector<std::string>(all.begin() + 1, all.end()));
  }
  return true;
}

}  // namespace

std::string LocalViewingUuid() {
  // Microseconds of the wall clock and a counter: digits like the service's uuids, never repeated
  // within one run and, across runs, only if the clock went back.
  static std::atomic<uint64_t> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const uint64_t micros = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  // The last digit of the counter fills the lowest place: 123 microseconds and counter value 13
  // give 123*10+3 = 1233.
  return std::to_string(micros * 10 + counter.fetch_add(1) % 10);
}

CPlaybackLaunch::CPlaybackLaunch(IPlaybackWindows& windows, CCourseDB& db) : windows_(windows), db_(db) {}

std::string CPlaybackLaunch::SubstituteFileServer(const std::string& address) {
  return orin::SubstituteFileServer(address, GetContext().DefaultFileServer());
}

std::string CPlaybackLaunch::PermissionUrl(const CourseFileItem& item, const std::string& userName,
                                           const std::string& passwordText, const std::string& clientKey) {
  // The digest is the MD5 hex of the user name in code page 936, the password text and the MD5 hex
  // of the client key; QueryPlayPermission passes the tick count as that key, so the key changes
  // between requests.
  const std::string digest = Md5Hex(ToCodePage936(userName) + passwordText + Md5Hex(clientKey));
  return "http://" + GetContext().WebHostWithPort() +
         FormatText("/course.do?action=statistic&id=%d&courseId=%d&client=true&type=%s", item.fileid, item.courseid,
                    item.webtype.c_str()) +
         "&" + "username=" + userName + "&clientkey=" + clientKey + "&upkmdfive=" + digest;
}

std::string CPlaybackLaunch::DownloadLinksUrl(const CourseFileItem& item, const std::string& userName,
                                              const std::string& dataCentre) {
  std::string url = "http://" + GetContext().WebHostWithPort() +
                    FormatText("/player.do?action=getLink&id=%d&username=%s&type=%s&idc=%s", item.fileid,
                               userName.c_str(), item.webtype.c_str(), dataCentre.c_str());
  // Slave file types 1 to 3 ask for the three-window links.
  if (item.slavefiletype >= 1 && item.slavefiletype <= 3) url += "&isThreeWin=true";
  return url;
}

bool CPlaybackLaunch::PlayFile(const CourseFileItem& course, const CourseFileItem& item) {
  // Flash and double-video files are refused before the play window is touched.
  if (IsFlashOrDoubleVideo(item)) {
    Log("Error : 双视频或者SWF暂不能播放");
    return false;
  }
  if (!windows_.OpenPlayWindow(course, item)) {
    Log("Error : Play course -- No Play Window!!!");
    return false;
  }
  // Media clients are closed and a blank movie posted before the link requests, so the previous
  // file's movie is replaced whatever LoadMovie then does.
  windows_.CloseAllMediaClients(true);
  const WindowHandle flash = FindWindow(kFlashWndClass);
  if (flash != kNoWindow) {
    PostMessage(flash, UM_FLASH_SET_MOVIE, 0, 0, std::make_unique<TextPayload>(ProgramFolder() + "Flash/black.swf"));
  }
  const bool loaded = LoadMovie(item);
  if (loaded) {
    windows_.ShowPlayWindow();
  } else {
    Log("Error : Don't have play permission!");
  }
  // The file is recorded as playing in the view and the app context whether or not its movie
  // loaded.
  if (view_) view_->SetPlaying(item.courseid, item.fileid);
  GetContext().SetPlayingFile(item.courseid, item.fileid);
  return loaded;
}

bool CPlaybackLaunch::LoadMovie(const CourseFileItem& item) {
  CAppContext& context = GetContext();
  // Without Flash nothing is requested; the prompt uses the language table's texts or the built-in
  // ones.
  if (!windows_.FlashPresent()) {
    ShowPrompt(windows_.MainWindow(), BoxText(kFlashMissingText, "请安装Flash Player ActiveX !"),
               BoxText(kFlashMissingCaption, "未安装Flash"), MB_ICONWARNING);
    return false;
  }

  FileLinks links;
  // Only links fetched from the service are saved, so the cache holds the last good answer for
  // LinksForOfflinePlay.
  if (GetFileLinks(item, links, true)) {
    StoreLinks(item, links);
  } else if (!(links.unreachable && LinksForOfflinePlay(item, links))) {
    Log("%s", links.errorText.c_str());
    ShowPrompt(windows_.MainWindow(), FillText(BoxText(kQueryFailedText, "查询uuid失败,Error=%s ！"), links.errorText),
               BoxText(kPlayErrorCaption, "播放课件错误"), MB_ICONERROR);
    return false;
  }

  const WindowHandle flash = FindWindow(kFlashWndClass);
  // Looked up after the link requests; when it is gone, the links just fetched stay saved but no
  // movie is posted.
  if (flash == kNoWindow || !IsWindow(flash)) {
    Log("Error : Play course -- No Flash Window!!!");
    return false;
  }

  MovieRequest request;
  request.programFolder = ProgramFolder();
  request.mediaServerPort = windows_.MediaServerPort();
  request.userName = context.UserName();
  ResumePosition(item, request.start, request.lastPage);
  request.logo = context.GetPlayLogo();
  GetIdcUrls(request.idcUrls);  // a failed list request leaves the list empty
  const std::string address = BuildMovieAddress(item, links, request);

  windows_.CloseAllMediaClients(false);
  PostMessage(flash, UM_FLASH_SET_MOVIE, 0, 0, std::make_unique<TextPayload>(address));
  Log("Infor : play course. course ID=%d, file ID=%d, file name is : %s", item.courseid, item.fileid,
      item.filename.c_str());

  // The media server's task downloads the file while it plays.
  const std::string user = context.UserName();
  DownloadRecord row;
  // A row is added only when none exists, in the running state; an existing row, complete or not,
  // is left as it is.
  if (!db_.QueryDownload(user, item.courseid, item.fileid, row)) {
    DownloadRecord fresh;
    fresh.username = user;
    fresh.courseid = item.courseid;
    fresh.fileid = item.fileid;
    fresh.dstate = kDownloadRunning;
    db_.SaveDownload(fresh);
  }

  const PlayingFile previous = context.GetPlayingFile();
  // The file that was playing before is reported as ended, and a true result starts the progress
  // upload. The new file is tracked under the service's uuid, an empty one when the reply lacked
  // it, or a local one when playing from the cache.
  if (context.ReportStatus(previous.courseId, previous.fileId, "end")) windows_.StartProgressUpload();
  context.StartTracking(item.courseid, item.fileid, item.webtype, links.uuid);
  return true;
}

bool CPlaybackLaunch::GetFileLinks(const CourseFileItem& item, FileLinks& links, bool checkPermission) {
  // Reset first so fields from an earlier lookup cannot carry into this one.
  links = FileLinks{};
  // Flash courseware, double videos and unknown kinds never reach the service.
  if (!IsPlayableType(item.filetype) || IsFlashOrDoubleVideo(item)) {
    links.errorText = NotPlayableNotice(item);
    Log("Error : Get Course Download Urls, file type %d cannot be played. course ID=%d, file ID=%d", item.filetype,
        item.courseid, item.fileid);
    return false;
  }
  // Without the permission check the uuid stays empty and the play logo setting is left as it was.
  if (checkPermission && !QueryPlayPermission(item, links)) return false;
  return GetDownloadLinks(item, links);
}

bool CPlaybackLaunch::QueryPlayPermission(const CourseFileItem& item, FileLinks& links) {
  CAppContext& context = GetContext();
  const std::string url =
      PermissionUrl(item, context.UserName(), context.PasswordText(), std::to_string(TickCountMs()));
  CHttpClient client;
  // Failure after the retries marks the links unreachable, which lets LoadMovie try the cache.
  if (!RequestWithRetries(client, url, context.ServiceCookie())) {
    NoteUnreachable(client, url, links);
    return false;
  }
  // Any reply at all, even an error status, clears unreachable, so a refusal is never answered
  // from the cache.
  links.unreachable = false;
  if (client.StatusCode() != 200) {
    links.errorText = FormatText("Error : Qurey course permission-. Status = %u, request Error is : %s\n URL = %s",
                                 static_cast<unsigned>(client.StatusCode()), client.ErrorText().c_str(), url.c_str());
    Log("%s", links.errorText.c_str());
    return false;
  }
  if (client.Body().empty()) {
    links.errorText = FormatText("Error : Qurey course permission-. HTTP body is NULL\n URL = %s", url.c_str());
    Log("%s", links.errorText.c_str());
    return false;
  }
  CJsonReply reply;
  if (!reply.ParseBody(client.Body())) {
    links.errorText = FormatText("Error : Query course permission-. Parse Json failed\n URL = %s", url.c_str());
    Log("%s", links.errorText.c_str());
    return false;
  }
  bool success = false;
  // A missing "success" is logged but does not return here: success stays false, and the branch
  // below then replaces the error text when the reply has a message.
  if (!reply.GetBool("success", success)) {
    links.errorText =
        FormatText("Error : Query course permission-. Parse Json Item : 'success' failed\n URL = %s", url.c_str());
    Log("%s", links.errorText.c_str());
  }
  if (!success) {
    if (!reply.GetString("message", links.errorText)) {
      Log("Error : Query course permission-. Parse failed Json Item : 'message' failed\n URL = %s", url.c_str());
    }
    return false;
  }

  PlayLogo logo;
  // The logo is shown only when the flag is true and a path is given; a missing location becomes
  // 0. The result is stored in the app context even when no logo is asked for, replacing an
  // earlier file's setting.
  if (reply.GetBool("showPlayLogo", logo.show) && logo.show) {
    if (!reply.GetString("playLogoPath", logo.path)) {
      logo.show = false;
      Log("Error : Need show playlogo! but logopath missing!");
    }
    if (!reply.GetInt("playLogoLocation", logo.location)) {
      logo.location = 0;
      Log("Error : Need show playlogo! but playlogollocation missing!");
    }
  }
  context.SetPlayLogo(logo.show, logo.path, logo.location);

  // A missing or empty uuid is not a failure; tracking then starts with an empty one.
  if (!reply.GetString("uuid", links.uuid) || links.uuid.empty()) {
    links.uuid.clear();
    Log("Error : Get file uuid error!  %s", url.c_str());
  }
  if (!client.LogText().empty()) Log("%s", client.LogText().c_str());
  return true;
}

bool CPlaybackLaunch::GetDownloadLinks(const CourseFileItem& item, FileLinks& links) {
  CAppContext& context = GetContext();
  const std::string url = DownloadLinksUrl(item, context.UserName(), context.DataCentre());
  CHttpClient client;
  if (!RequestWithRetries(client, url, context.ServiceCookie())) {
    NoteUnreachable(client, url, links);
    return false;
  }
  links.unreachable = false;
  // fail stores and logs the text and yields false, so a check can either return it or assign it
  // to result.
  auto fail = [&](std::string text) {
    links.errorText = std::move(text);
    Log("%s", links.errorText.c_str());
    return false;
  };
  if (client.StatusCode() != 200) {
    return fail(FormatText("Error : Get Course Download Urls But HTTP Status = %d, request Error is : %s\n URL = %s",
                           client.StatusCode(), client.ErrorText().c_str(), url.c_str()));
  }
  if (client.Body().empty()) {
    return fail(FormatText("Error : Get Course Download Urlsn. HTTP body is NULL\n URL = %s", url.c_str()));
  }
  CJsonReply reply;
  if (!reply.ParseBody(client.Body())) {
    return fail(FormatText("Error : Get Course Download Urls But Parse JSon Failed. request Error is : %s\n URL = %s",
                           client.ErrorText().c_str(), url.c_str()));
  }
  bool success = false;
  // Unlike the permission query, a missing "success" fails at once.
  if (!reply.GetBool("success", success)) {
    return fail(
        FormatText("Error : Get Course Download Urls. Parse Json Item : 'success' failed\n URL = %s", url.c_str()));
  }
  if (!success) {
    // The service's message becomes the error text LoadMovie shows to the user.
    if (reply.GetString("message", links.errorText)) {
      Log("Error : Get Course Download Urls Failed. message = %s, URL = %s", links.errorText.c_str(), url.c_str());
      return false;
    }
    return fail(
        FormatText("Error : Get Course Download Urls, Parse Json Item : 'message' failed\n URL = %s", url.c_str()));
  }

  bool result = true;
  const std::string noPath =
      FormatText("Error : Get Course Download Urls. Parse Json Item : 'path' failed\n URL = %s", url.c_str());
  // A document without movies cannot be shown; the reply is then as unusable as one without path.
  const std::string noMovies =
      FormatText("Error : Get Course Download Urls. Parse Json Item : 'swfPath' failed\n URL = %s", url.c_str());
  std::string path;
  const bool hasPath = reply.GetString("path", path);
  // A file with a document slave takes its main address from path and its slave address from the
  // first movie; a video file then sets the main address again from path without its query. Later
  // checks still run after one fails, and result ends false if any did.
  if (item.slavefiletype == kDocumentSlave) {
    if (hasPath) {
      links.mainAddress = SubstituteFileServer(path);
    } else {
      result = fail(noPath);
    }
    if (!TakeDocumentMovies(reply, item, links, links.slaveAddress)) result = fail(noMovies);
  }
  if (IsVideoFile(item.filetype)) {
    if (hasPath) {
      links.mainAddress = SubstituteFileServer(CutCourseQuery(path));
    } else {
      result = fail(noPath);
    }
  } else if (item.filetype == kDocumentFile) {
    // For a plain document file the first movie is the main address.
    if (!TakeDocumentMovies(reply, item, links, links.mainAddress)) result = fail(noMovies);
  } else {
    links.errorText = NotPlayableNotice(item);
    result = false;
  }
  // Runs whatever the result, so addresses filled before a failed check are added as origins too.
  TrustAddresses(links);
  if (!client.LogText().empty()) Log("%s", client.LogText().c_str());
  return result;
}

void CPlaybackLaunch::ResumePosition(const CourseFileItem& item, int& start, int& lastPage) {
  CAppContext& context = GetContext();
  // Defaults: start at second 0 and open no particular page (-1).
  start = 0;
  lastPage = -1;
  // The point where this user left the file, unless the command (the school's own record) names one.
  ResumePointRecord point;
  if (db_.GetResumePoint(context.UserName(), item.courseid, item.fileid, point)) {
    // Only positive stored values replace the defaults.
    if (point.second > 0) start = point.second;
    if (point.page > 0) lastPage = point.page;
  }
  CommandRecord command;
  if (!context.TakeCommand(command)) return;
  context.ClearCommand();  // a command is used once, also when it names another file
  // Only a command for this exact course and file overrides, and again only with positive values;
  // a stored second 120 and a command lastTime 300 give start 300.
  if (command.courseId != item.courseid || command.id != item.fileid) return;
  if (command.lastTime > 0) start = command.lastTime;
  if (command.lastPage > 0) lastPage = command.lastPage;
}

bool CPlaybackLaunch::CompleteInCache(const CourseFileItem& item) {
  DownloadRecord row;
  // A complete row with no file path counts as cached; with a path the file must also exist on
  // disk.
  return db_.QueryDownload(GetContext().UserName(), item.courseid, item.fileid, row) &&
         row.dstate == kDownloadComplete && (row.filepath.empty() || FileExists(row.filepath));
}

bool CPlaybackLaunch::LinksForOfflinePlay(const CourseFileItem& item, FileLinks& links) {
  const std::string user = GetContext().UserName();
  if (!CompleteInCache(item)) return false;
  StoredLinksRecord stored;
  // The saved links need at least a main address to be played.
  if (!db_.GetStoredLinks(user, item.courseid, item.fileid, stored) || stored.mainUrl.empty()) return false;
  links.mainAddress = stored.mainUrl;
  links.slaveAddress = stored.slaveUrl;
  links.documentAddresses = stored.documentUrls;
  links.documentLength = stored.documentLength;
  links.errorText.clear();
  // The service named no viewing: the progress report is kept under a key of our own until the
  // upload reaches the service.
  links.uuid = LocalViewingUuid();
  // Cached addresses are added as origins just like fetched ones.
  TrustAddresses(links);
  Log("Warning: The service cannot be reached; course ID=%d, file ID=%d plays from the cache.", item.courseid,
      item.fileid);
  return true;
}

void CPlaybackLaunch::StoreLinks(const CourseFileItem& item, const FileLinks& links) {
  StoredLinksRecord stored;
  stored.username = GetContext().UserName();
  stored.courseid = item.courseid;
  stored.fileid = item.fileid;
  stored.mainUrl = links.mainAddress;
  stored.slaveUrl = links.slaveAddress;
  stored.documentUrls = links.documentAddresses;
  stored.documentLength = links.documentLength;
  // Saved after each successful lookup; LinksForOfflinePlay reads this record back when the
  // service is unreachable.
  db_.SaveStoredLinks(stored);
}

}  // namespace orin
