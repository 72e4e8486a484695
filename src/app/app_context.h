#pragma once
// The application context: the configuration read from OrinPlayer.ini and every piece of state
// that several parts of the client share (signed-in user, pending command, download options,
// active downloads, chosen data centre, learning-progress tracker, playing file).
//
// Every method may be called from any thread. Fields are read and written under a lock and
// getters return copies, because the UI thread writes them while worker threads and the media
// server's threads read them.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/active_downloads.h"
#include "app/command_record.h"
#include "app/context_store.h"
#include "app/language.h"
#include "app/learn_progress_tracker.h"
#include "common/process_service.h"
#include "common/records.h"

namespace orin {

// The values OrinPlayer.ini configures. Ports read -1 when the file has the key empty or missing.
struct AppConfig {
  std::string versionUrl;
  std::string gatewayHost;
  int gatewayPort = 80;
  std::string signInHost;
  int signInPort = 80;
  std::string webHost;  // download, course and page host
  int webPort = 80;
  int language = CLanguage::kSimpleChinese;
  std::string verServerHost;
  uint16_t verServerPort = 6789;
  std::string defaultFileServer;
  std::string redirectedFileServer1;
  std::string redirectedFileServer2;
  std::string runMode;  // "QLInnerTest" turns the start-up version check off
  // The fixed web site of the site tabs: built in, section "site" (keys "host", "port") of the INI
  // overrides it where given (the demo school on other ports).
  std::string siteHost;
  int sitePort = 80;
};

struct RememberedAccount {
  std::string userName;
  int rememberMe = 0;
  std::string password;
};

struct SignedInUser {
  std::string userName;
  std::string accountText;  // the service's display name
  std::string passwordText;
  int userId = 0;
  std::string serviceCookie;  // code page 936 bytes, sent with service requests
};

struct PlayingFile {
  int courseId = -1;
  int fileId = -1;
};

struct PlayLogo {
  bool show = false;
  std::string path;
  int location = 0;
};

class CAppContext {
 public:
  static constexpr const char* kIniFileName = "OrinPlayer.ini";

  // Fills the built-in defaults, loads the language table and then OrinPlayer.ini from the
  // program folder (logging once when the file does not exist).
  CAppContext();
  CAppContext(const CAppContext&) = delete;
  CAppContext& operator=(const CAppContext&) = delete;

  static std::string IniPath();  // ProgramFolder() + "OrinPlayer.ini"

  // Storage behind the download options and the learning-progress records; not owned. Set it
  // before other threads use the context; nullptr detaches it.
  void SetStore(IContextStore* store);

  // --- configuration ---
  AppConfig Config() const;
  std::string VersionUrl() const;
  std::string GatewayHost() const;
  int GatewayPort() const;
  std::string SignInHost() const;
  int SignInPort() const;
  std::string WebHost() const;
  int WebPort() const;
  // The configured hosts paired with their ports by HostWithPort().
  std::string GatewayHostWithPort() const;
  std::string SignInHostWithPort() const;
  std::string WebHostWithPort() const;
  std::string SiteHostWithPort() const;
  std::string VerServerHost() const;
  uint16_t VerServerPort() const;
  std::string DefaultFileServer() const;
  std::string RedirectedFileServer1() const;
  std::string RedirectedFileServer2() const;
  std::string RunMode() const;
  // Writes a version server announced by the service to OrinPlayer.ini (the values in memory stay
  // until the next start). False for an empty host or a port outside 1-65535, when the file does
  // not exist (logged) or a write fails; true when nothing needed writing.
  bool PersistVersionServer(const std::string& host, int port);

  // --- interface language ---
  int LanguageNumber() const;
  std::string Text(int number) const;
  // The table's text, or the caller's built-in text when the table has none.
  std::string TextOr(int number, std::string_view builtIn) const;

  // --- signed-in user ---
  SignedInUser GetSignedInUser() const;
  std::string UserName() const;
  void SetUserName(const std::string& userName);
  std::string AccountText() const;
  void SetAccountText(const std::string& accountText);
  std::string PasswordText() const;
  void SetPasswordText(const std::string& passwordText);
  int UserId() const;
  void SetUserId(int userId);
  std::string ServiceCookie() const;
  void SetServiceCookie(const std::string& cookie);
  // A user name and a service cookie are held.
  bool IsSignedIn() const;

  // --- remembered account (the newest row of the users table) ---
  RememberedAccount GetRememberedAccount() const;
  void SetRememberedAccount(const std::string& user, int rememberMe, const std::string& password);

  // --- download options ---
  // While the options user is empty, first asks the store to load the options of the signed-in
  // user (the store is called without any lock held, so it may read the context).
  AppOptionsRecord GetDownloadOptions();
  void SetDownloadOptions(const std::string& user, int count, const std::string& folder);

  // --- pending command ---
  // Parses a command line into the pending command; returns a CommandParseError.
  int ParseCommand(std::string_view text);
  // Copies the pending command out. False when none is present, or when a user is signed in and
  // the command names another user (case-sensitive); the command then stays pending.
  bool TakeCommand(CommandRecord& out) const;
  // Marks the pending command as handled (the record stays until the next parse).
  void ClearCommand();
  CommandRecord PendingCommand() const;

  // --- chosen data centre ---
  // True only when `host` differs from the stored one.
  bool SetDataCentre(const std::string& host);
  std::string DataCentre() const;

  // --- playing file and play logo ---
  PlayingFile GetPlayingFile() const;
  void SetPlayingFile(int courseId, int fileId);
  PlayLogo GetPlayLogo() const;
  void SetPlayLogo(bool show, const std::string& path, int location);

  // --- active downloads (own lock) ---
  int ActiveDownloadCount() const;
  void AddActiveDownload(DownloadPair& pair, bool displaceOldest);
  void RemoveActiveDownload(const DownloadPair& pair);
  bool IsActiveDownload(const DownloadPair& pair) const;
  std::vector<DownloadPair> ActiveDownloads() const;

  // --- learning progress (own lock) ---
  void StartTracking(int courseId, int fileId, const std::string& webType, const std::string& uuid);
  // True when a learning-progress record was stored for upload.
  bool ReportStatus(int courseId, int fileId, const std::string& status);
  LearnProgressRecord GetLearnProgress() const;
  void ClearTrackedFile();
  // Replaces the clock of the tracker (whole seconds); tests step time with it.
  void SetClock(CLearnProgressTracker::Clock clock);

 private:
  void LoadIni();
  template <class T>
  T Locked(const T& field) const {
    std::lock_guard<std::mutex> guard(fields_lock_);
    return field;
  }
  template <class T>
  void SetLocked(T& field, const T& value) {
    std::lock_guard<std::mutex> guard(fields_lock_);
    field = value;
  }

  // Lock order: tracker lock before fields_lock_ (a stored record reads the user name); the
  // store is never called with fields_lock_ held.
  mutable std::mutex fields_lock_;  // guards every field below up to the next group
  AppConfig config_;
  CLanguage language_;
  SignedInUser user_;
  RememberedAccount remembered_;
  AppOptionsRecord options_;
  CommandRecord command_;
  std::string dataCentre_;
  PlayingFile playing_;
  PlayLogo playLogo_;
  IContextStore* store_ = nullptr;

  CActiveDownloads activeDownloads_;  // own lock
  CLearnProgressTracker tracker_;     // own lock
};

// Any thread. The process's context: the one the application's services made (or a test's own,
// installed with a CProcessService<CAppContext>). Without one the call is a wiring fault: it is
// logged and the process ends.
CAppContext& GetContext();

}  // namespace orin
