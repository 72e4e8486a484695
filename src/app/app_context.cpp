/*
 * Builds the shared client context. Configuration starts from build-time defaults and is
 * overwritten by OrinPlayer.ini when that file exists, and the rest of the shared state is read
 * and written field by field under fields_lock_. Active downloads and learning progress are handed
 * to objects with their own locks, so those calls never take fields_lock_. Anything that reaches
 * the store copies the store pointer under fields_lock_ and calls it only after releasing the
 * lock.
 */
#include "app/app_context.h"

#include "app/host_with_port.h"
#include "common/log.h"
#include "common/process_service.h"
#include "platform/folders.h"
#include "platform/ini_file.h"
#include "platform/leading_int.h"

namespace orin {
namespace {

// Both LoadIni and PersistVersionServer log this when the INI is absent.
constexpr const char* kIniMissing = "Error : Load INI file failed. the file did not existed.";

// The built-in configuration, used as it is when OrinPlayer.ini does not exist. The hosts and
// ports are chosen at build time (CMake cache variables ORIN_DEFAULT_*).
AppConfig BuiltInConfig() {
  AppConfig config;
  config.versionUrl = ORIN_DEFAULT_VERSION_URL;
  config.gatewayHost = ORIN_DEFAULT_GATEWAY_HOST;
  config.gatewayPort = ORIN_DEFAULT_GATEWAY_PORT;
  // The sign-in host and port start out equal to the web host and port; only the INI separates
  // them.
  config.signInHost = ORIN_DEFAULT_WEB_HOST;
  config.signInPort = ORIN_DEFAULT_WEB_PORT;
  config.webHost = ORIN_DEFAULT_WEB_HOST;
  config.webPort = ORIN_DEFAULT_WEB_PORT;
  config.language = CLanguage::kSimpleChinese;
  config.verServerHost = ORIN_DEFAULT_VERSERVER_HOST;
  config.verServerPort = static_cast<uint16_t>(ORIN_DEFAULT_VERSERVER_PORT);
  config.siteHost = ORIN_DEFAULT_SITE_HOST;
  config.sitePort = ORIN_DEFAULT_SITE_PORT;
  return config;
}

// Reads the keys of an existing OrinPlayer.ini. Texts replace the defaults even when empty;
// integers read -1 when empty or missing and 0 when not numeric.
class IniReader {
 public:
  explicit IniReader(std::string path) : path_(std::move(path)) {}
  std::string Text(const char* section, const char* key) const { return ReadIniString(path_, section, key); }
  int Number(const char* section, const char* key) const {
    std::string value = Text(section, key);
    // LoadIni tests for -1 to keep the current language and the built-in version-server and site
    // values; the gateway, sign-in and web ports take -1 as it stands.
    return value.empty() ? -1 : LeadingInt(value, IntRule::kAtoi);
  }

 private:
  std::string path_;
};

}  // namespace

// language_.Load() must run before LoadIni, which compares the INI's language number with the
// loaded one and copies the result into config_.
CAppContext::CAppContext() : config_(BuiltInConfig()), language_(CLanguage::kSimpleChinese) {
  language_.Load();
  LoadIni();
}

std::string CAppContext::IniPath() { return ProgramFolder() + kIniFileName; }

// Runs inside the constructor, before the context is shared; the lock only keeps the rule simple.
void CAppContext::LoadIni() {
  const std::string path = IniPath();
  if (!FileExists(path)) {
    Log("%s", kIniMissing);
    return;
  }
  const IniReader ini(path);
  std::lock_guard<std::mutex> guard(fields_lock_);
  AppConfig& c = config_;
  // These keys replace the built-in values without any check, so an INI without a gateway section
  // leaves these three hosts empty and their ports -1.
  c.versionUrl = ini.Text("versionUrl", "Url");
  c.gatewayHost = ini.Text("gateway", "host");
  c.gatewayPort = ini.Number("gateway", "port");
  c.signInHost = ini.Text("gateway", "logonServer");
  c.signInPort = ini.Number("gateway", "logonPort");
  c.webHost = ini.Text("gateway", "downhost");
  c.webPort = ini.Number("gateway", "downport");

  const int language = ini.Number("language", "type");  // -1 keeps the current language
  // config_.language is read back from language_ afterwards, not taken from the INI, so it holds
  // the number the language object ended with.
  if (language != -1 && language != language_.Number()) language_.SetLanguage(language);
  c.language = language_.Number();

  // The version server falls back to the built-in values rather than to empty and -1.
  const std::string verServerHost = ini.Text("verServer", "ip");
  if (!verServerHost.empty()) c.verServerHost = verServerHost;
  const int verServerPort = ini.Number("verServer", "port");
  if (verServerPort != -1) c.verServerPort = static_cast<uint16_t>(verServerPort);

  // The file-server and run-mode texts have no built-in values; they stay empty unless the INI
  // gives them.
  c.defaultFileServer = ini.Text("filesrv", "defsrv");
  c.redirectedFileServer1 = ini.Text("filesrv", "redirectedsrv1");
  c.redirectedFileServer2 = ini.Text("filesrv", "redirectedsrv2");
  c.runMode = ini.Text("QLControl", "runmode");

  // The site tabs' web site is built in; an INI names another only where it has the keys.
  const std::string siteHost = ini.Text("site", "host");
  if (!siteHost.empty()) c.siteHost = siteHost;
  const int sitePort = ini.Number("site", "port");
  if (sitePort != -1) c.sitePort = sitePort;
}

// Stored under fields_lock_; readers copy the pointer under the same lock and call the store after
// releasing it.
void CAppContext::SetStore(IContextStore* store) { SetLocked(store_, store); }

// --- configuration ---

AppConfig CAppContext::Config() const { return Locked(config_); }
// Each getter copies one field under one hold of fields_lock_. Two separate getters can see a
// change made between them, so the WithPort methods below copy the whole AppConfig once.
std::string CAppContext::VersionUrl() const { return Locked(config_.versionUrl); }
std::string CAppContext::GatewayHost() const { return Locked(config_.gatewayHost); }
int CAppContext::GatewayPort() const { return Locked(config_.gatewayPort); }
std::string CAppContext::SignInHost() const { return Locked(config_.signInHost); }
int CAppContext::SignInPort() const { return Locked(config_.signInPort); }
std::string CAppContext::WebHost() const { return Locked(config_.webHost); }
int CAppContext::WebPort() const { return Locked(config_.webPort); }
std::string CAppContext::VerServerHost() const { return Locked(config_.verServerHost); }
uint16_t CAppContext::VerServerPort() const { return Locked(config_.verServerPort); }
std::string CAppContext::DefaultFileServer() const { return Locked(config_.defaultFileServer); }
std::string CAppContext::RedirectedFileServer1() const { return Locked(config_.redirectedFileServer1); }
std::string CAppContext::RedirectedFileServer2() const { return Locked(config_.redirectedFileServer2); }
std::string CAppContext::RunMode() const { return Locked(config_.runMode); }

std::string CAppContext::GatewayHostWithPort() const {
  AppConfig c = Config();
  return HostWithPort(c.gatewayHost, c.gatewayPort);
}

std::string CAppContext::SignInHostWithPort() const {
  AppConfig c = Config();
  return HostWithPort(c.signInHost, c.signInPort);
}

std::string CAppContext::WebHostWithPort() const {
  AppConfig c = Config();
  return HostWithPort(c.webHost, c.webPort);
}

std::string CAppContext::SiteHostWithPort() const {
  AppConfig c = Config();
  return HostWithPort(c.siteHost, c.sitePort);
}

bool CAppContext::PersistVersionServer(const std::string& host, int port) {
  // Port 0 means "none announced"; a port that does not fit would be read back truncated.
  if (host.empty() || port <= 0 || port > 65535) return false;
  // The comparison is made against the values in memory, which this method never changes, so a
  // second call announcing the same new server writes the file again.
  AppConfig stored = Config();
  if (host == stored.verServerHost && port == stored.verServerPort) return true;
  const std::string path = IniPath();
  if (!FileExists(path)) {
    Log("%s", kIniMissing);
    return false;
  }
  bool written = true;
  // Only a key that differs is written. The write runs before `&& written`, so the port write is
  // still tried after a failed host write. Example: with stored ("a", 6789), a call with ("a",
  // 7000) writes only the port.
  if (host != stored.verServerHost) written = WriteIniString(path, "verServer", "ip", host) && written;
  if (port != stored.verServerPort)
    written = WriteIniString(path, "verServer", "port", std::to_string(port)) && written;
  return written;
}

// --- interface language ---

int CAppContext::LanguageNumber() const {
  std::lock_guard<std::mutex> guard(fields_lock_);
  return language_.Number();
}

std::string CAppContext::Text(int number) const {
  std::lock_guard<std::mutex> guard(fields_lock_);
  return language_.Text(number);
}

// An empty table text counts as missing, so Text(n) returning "" gives builtIn. Text releases the
// lock before this comparison.
std::string CAppContext::TextOr(int number, std::string_view builtIn) const {
  std::string text = Text(number);
  return text.empty() ? std::string(builtIn) : text;
}

// --- signed-in user ---

SignedInUser CAppContext::GetSignedInUser() const { return Locked(user_); }
std::string CAppContext::UserName() const { return Locked(user_.userName); }
void CAppContext::SetUserName(const std::string& userName) { SetLocked(user_.userName, userName); }
std::string CAppContext::AccountText() const { return Locked(user_.accountText); }
void CAppContext::SetAccountText(const std::string& accountText) { SetLocked(user_.accountText, accountText); }
std::string CAppContext::PasswordText() const { return Locked(user_.passwordText); }
void CAppContext::SetPasswordText(const std::string& passwordText) { SetLocked(user_.passwordText, passwordText); }
int CAppContext::UserId() const { return Locked(user_.userId); }
void CAppContext::SetUserId(int userId) { SetLocked(user_.userId, userId); }
std::string CAppContext::ServiceCookie() const { return Locked(user_.serviceCookie); }
void CAppContext::SetServiceCookie(const std::string& cookie) { SetLocked(user_.serviceCookie, cookie); }

bool CAppContext::IsSignedIn() const {
  std::lock_guard<std::mutex> guard(fields_lock_);
  // Both fields are read under one hold of the lock, so a writer cannot slip in between the two
  // reads; the user id and account text play no part.
  return !user_.userName.empty() && !user_.serviceCookie.empty();
}

// --- remembered account ---

RememberedAccount CAppContext::GetRememberedAccount() const { return Locked(remembered_); }

void CAppContext::SetRememberedAccount(const std::string& user, int rememberMe, const std::string& password) {
  // All three values are replaced in one locked write, so readers never see a mix of two accounts.
  SetLocked(remembered_, RememberedAccount{user, rememberMe, password});
}

// --- download options ---

AppOptionsRecord CAppContext::GetDownloadOptions() {
  AppOptionsRecord options;
  // options_ and store_ are copied under the lock, and the lock is released before the store is
  // called, as the lock order requires.
  IContextStore* store = nullptr;
  {
    std::lock_guard<std::mutex> guard(fields_lock_);
    options = options_;
    store = store_;
  }
  if (!options.username.empty() || store == nullptr) return options;

  AppOptionsRecord loaded;  // an empty user: the store loads the signed-in user's options
  // When the load fails, the copy taken above is returned with its empty user, and the next call
  // asks the store again.
  if (!store->InitAppOptions(loaded)) return options;
  std::lock_guard<std::mutex> guard(fields_lock_);
  // Another thread may have called SetDownloadOptions while the lock was released; its record then
  // wins and is returned instead. A loaded record with an empty user is stored but makes the next
  // call load again.
  if (options_.username.empty()) options_ = loaded;  // unless set meanwhile
  return options_;
}

void CAppContext::SetDownloadOptions(const std::string& user, int count, const std::string& folder) {
  // A fresh record, so any AppOptionsRecord field other than these three is reset to its default.
  AppOptionsRecord options;
  options.username = user;
  options.downloadnum = count;
  options.cachepath = folder;
  SetLocked(options_, options);
}

// --- pending command ---

int CAppContext::ParseCommand(std::string_view text) {
  std::lock_guard<std::mutex> guard(fields_lock_);
  // ParseCommandLine clears `present` first, so a failed parse leaves no pending command, though
  // fields found before the missing key overwrite the old ones.
  return ParseCommandLine(text, command_);
}

bool CAppContext::TakeCommand(CommandRecord& out) const {
  std::lock_guard<std::mutex> guard(fields_lock_);
  if (!command_.present) return false;
  if (!user_.userName.empty() && command_.userName != user_.userName) return false;
  out = command_;
  return true;
}

void CAppContext::ClearCommand() {
  std::lock_guard<std::mutex> guard(fields_lock_);
  // Only the flag changes; PendingCommand still returns the old fields.
  command_.present = false;
}

CommandRecord CAppContext::PendingCommand() const { return Locked(command_); }

// --- data centre, playing file, play logo ---

bool CAppContext::SetDataCentre(const std::string& host) {
  std::lock_guard<std::mutex> guard(fields_lock_);
  // The compare and the store happen under one hold of the lock, so when two threads set the same
  // new host, exactly one gets true.
  if (dataCentre_ == host) return false;
  dataCentre_ = host;
  return true;
}

std::string CAppContext::DataCentre() const { return Locked(dataCentre_); }

PlayingFile CAppContext::GetPlayingFile() const { return Locked(playing_); }
void CAppContext::SetPlayingFile(int courseId, int fileId) { SetLocked(playing_, PlayingFile{courseId, fileId}); }

PlayLogo CAppContext::GetPlayLogo() const { return Locked(playLogo_); }
void CAppContext::SetPlayLogo(bool show, const std::string& path, int location) {
  SetLocked(playLogo_, PlayLogo{show, path, location});
}

// --- active downloads ---

int CAppContext::ActiveDownloadCount() const { return activeDownloads_.Count(); }
void CAppContext::AddActiveDownload(DownloadPair& pair, bool displaceOldest) {
  activeDownloads_.Add(pair, displaceOldest);
}
void CAppContext::RemoveActiveDownload(const DownloadPair& pair) { activeDownloads_.Remove(pair); }
bool CAppContext::IsActiveDownload(const DownloadPair& pair) const { return activeDownloads_.Contains(pair); }
std::vector<DownloadPair> CAppContext::ActiveDownloads() const { return activeDownloads_.Pairs(); }

// --- learning progress ---

void CAppContext::StartTracking(int courseId, int fileId, const std::string& webType, const std::string& uuid) {
  tracker_.StartTracking(courseId, fileId, webType, uuid);
}

bool CAppContext::ReportStatus(int courseId, int fileId, const std::string& status) {
  // The tracker calls this to store a record, possibly while holding its own lock, which is why
  // fields_lock_ comes second in the lock order. The lambda holds fields_lock_ only to copy store_
  // and the user name, then calls the store after releasing it. With no store attached it returns
  // false.
  return tracker_.ReportStatus(courseId, fileId, status, [this](const LearnProgressRecord& record) {
    IContextStore* store = nullptr;
    std::string user;
    {
      std::lock_guard<std::mutex> guard(fields_lock_);
      store = store_;
      user = user_.userName;
    }
    return store != nullptr && store->SaveLearnProgress(record, user);
  });
}

LearnProgressRecord CAppContext::GetLearnProgress() const { return tracker_.Snapshot(); }
void CAppContext::ClearTrackedFile() { tracker_.ClearTrackedFile(); }
void CAppContext::SetClock(CLearnProgressTracker::Clock clock) { tracker_.SetClock(std::move(clock)); }

// --- process-wide instance ---

CAppContext& GetContext() {
  if (CAppContext* context = CProcessService<CAppContext>::Current()) return *context;
  MissingProcessService("The application context");
}

}  // namespace orin
