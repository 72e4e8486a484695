#pragma once
// The browser's process-wide set-up: Chromium's switches before the application object exists,
// then the one persistent profile every browser view uses (storage and cookies in the data
// folder's "Browser/" folder, cookies kept also when they carry no expiry, the client's
// User-Agent suffix, the request interceptor). QtWebEngine runs its own helper processes, so
// this program is never started as a browser sub-process.
#include <QString>

class QWebEngineProfile;

namespace orin {

class CRequestInterceptor;

class CefClientApp {
 public:
  // Appended to the browser's User-Agent: marks every request as coming from the client.
  static constexpr const char kUserAgentSuffix[] = " orinplayerbrowser(quillonapp)";

  // Start-up thread, before the QApplication exists: application attributes and Chromium
  // switches (autoplay for the player pages; no sandbox when running as the super-user).
  static void PrepareProcess();
  // UI thread, after the QApplication exists. True when the browser can be used (creates the
  // profile on the first call).
  static bool Initialize();
  // UI thread. The profile, created by Initialize(); nullptr before.
  static QWebEngineProfile* Profile();
  static CRequestInterceptor* Interceptor();
  // UI thread, after every browser view is gone: releases the profile.
  static void Shutdown();
  // Where the profile keeps its storage: DataFolder() + "Browser/".
  static QString StorageFolder();
};

}  // namespace orin
