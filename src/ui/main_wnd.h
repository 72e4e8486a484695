#pragma once
// The client's one top-level window: the school's web site in the embedded browser, the
// download list page, the toolbar, and the hub that the browser, the media server, the download
// engine and the worker tasks report to by posted messages. Owns the browser handler; starts the
// media server and the progress uploader of the application's services after a sign-in and shuts
// the services down when it is destroyed. Its sign-in flow decides the first page, the toolbar
// and what happens after a sign-in and a sign-out.
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "browser/logic/cef_delegate.h"
#include "common/records.h"
#include "ui/menu_wnd_ui.h"
#include "ui/window_impl_base.h"

namespace orin {

class CAppServices;
class CDownloadPage;
class CefClientHandler;
class CLocalServerMgr;
class CPlaybackRoutes;

class CMainWnd : public WindowImplBase, public CefDelegate {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "__op3MainWnd__";
  static constexpr const char* kWindowName = "OrinPlayer3";
  // Flags.
  static constexpr unsigned kFlashPresent = 1;
  static constexpr unsigned kClosing = 4;

  // `services` must outlive the window.
  explicit CMainWnd(CAppServices& services);
  // Shuts the services down (the window's shutdown) before the window goes.
  ~CMainWnd() override;

  std::string GetWindowClassName() const override { return kClassName; }
  std::string GetSkinFile() const override { return "MainWnd.ui"; }

  // UI thread.
  unsigned Flags() const { return flags_; }
  void ClearFlag(unsigned flag) { flags_ &= ~flag; }
  CefClientHandler* Handler() const { return handler_.get(); }
  CLocalServerMgr* MediaServer() const;
  CMenuWndUI* AccountMenu() const { return menu_.data(); }
  // Playback and downloads: their messages, the play window, the download list they show in.
  CPlaybackRoutes& Playback() const { return *playback_; }

  // UI thread: the sign-in flow.
  void ShowToolbar(bool shown);
  virtual void AfterSignIn();
  // Plays file `fileId` of course `id` (a snapshot id when `snapshot`; file id 0: its first file).
  virtual bool PlayCourseFile(int id, int fileId, bool snapshot);
  // The download page, its list read again (also when it is already shown).
  void ShowDownloadPage();
  // Both halves below: the browser's cookies and history, and the stored password.
  void ForgetSignIn();
  void ShowAccountMenu();

  // CefDelegate (UI thread).
  void OnBrowserCreated(CBrowserView* browser) override;
  void OnBrowserClosed(CBrowserView* browser) override;
  void OnSignedOut(bool pushedOut) override;
  bool ShowPage(const HistoryEntry& entry) override;
  void OnHistoryChanged() override;
  void OnPageLoadFailed(const std::string& address) override;

 signals:
  // The window closed for good and is about to be deleted: the message loop may end.
  void Finished();

 protected:
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  intptr_t HandleCustomMessage(Message& message, bool& handled) override;
  bool OnCloseRequest() override;
  void OnSysCommand(int command, bool& handled) override;
  void OnWindowStateChanged() override;
  void OnFinalMessage() override;
  QWidget* CreateControl(const std::string& className) override;

 private:
  void CreateBrowser();
  void LoadAndShowBrowser(const std::string& address);
  void SelectPage(int index);
  void OnSiteTab(CControlUI* option);
  void UpdateHistoryButtons();
  // The site tab of the page shown is highlighted, none on other pages.
  void UpdateSiteTabs();
  void ForgetBrowserSignIn();
  void ForgetStoredPassword();
  // Menu sign-out and a failed school-domain request: the service ends the session, then the window.
  void SignOutFromTheClient(const char* why);
  void UpdateCaptionButtons();
  // The media server (its port logged when it starts) and the fetch engine for the context's user.
  void StartPlaybackServices();
  void StartDownloadEngine();
  void StartProgressUpload();
  void ReportEndOfTrackedFile();
  void CloseWindowOfClass(const char* className);
  void OnDownloadError(Message& message);
  void OnMediaConnection(intptr_t stopTask, int socket);
  std::optional<SchoolTypeRecord> SchoolTypeOfUser(const std::string& user) const;
  std::optional<UserRecord> RememberedAccount() const;
  // A page failed to load: the failure notice leads on to the downloaded courses of the signed-in
  // or remembered learner, when they have any.
  void OfferDownloadedCourses();
  std::string LearnerOfTheDownloads() const;
  // The download page of `user`, also without a sign-in when the school cannot be reached.
  void ShowDownloadsOf(const std::string& user);
  void HideAccountMenu();

  // Commands handed over by later starts.
  friend class CMainWndCommands;

  CAppServices& services_;
  std::unique_ptr<CefClientHandler> handler_;
  std::unique_ptr<CPlaybackRoutes> playback_;
  std::unique_ptr<CDownloadPage> downloadPage_;  // after playback_, whose downloads it shows
  unsigned flags_ = kFlashPresent;
  QPointer<CMenuWndUI> menu_;
};

}  // namespace orin
