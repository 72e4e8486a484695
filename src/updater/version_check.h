#pragma once
// The start-up version check of the client: the version server's address is looked up over HTTP
// (and remembered in OrinPlayer.ini), the version server is asked with one datagram, and an
// offered installer starts the updater, after which the client ends. Every failure lets the
// client start normally.
//
// Start-up thread only: everything here blocks (the HTTP client's own time-outs, 5 s for the
// datagram's reply).
#include <string>

#include "updater/update_launch.h"
#include "updater/version_datagram.h"

namespace orin {

class CAppContext;

class CVersionCheck {
 public:
  // Results of LookUpVersionServer.
  static constexpr int kLookUpOk = 0;
  static constexpr int kLookUpRequestFailed = -1;
  static constexpr int kLookUpBadStatus = -2;
  static constexpr int kLookUpEmptyBody = -3;
  static constexpr int kLookUpNotJson = -4;
  // Results of QueryVersionServer besides those of ReadVersionReply.
  static constexpr int kQueryExchangeFailed = -3;
  static constexpr int kQueryHostUnresolved = -7;

  static constexpr int kReceiveTimeoutMs = 5000;
  static constexpr const char* kLookUpPath = "/liveCourse.do?action=getLiveServerIdc";
  static constexpr const char* kUpdaterName = "Update";
  static constexpr const char* kInnerTestRunMode = "QLInnerTest";

  // `version` is what the datagram announces (the build's own version unless a test says else).
  explicit CVersionCheck(CAppContext& context, FileVersion version = OwnFileVersion());

  // True when start-up must stop: an update was offered (whether or not the updater started).
  bool CheckForUpdate(const std::string& clientCommandLine);
  // The version server's host and port from the service; kLookUp* codes.
  int LookUpVersionServer(std::string& host, int& port);
  // kVersionUpdateOffered (installerUrl set), kVersionUpToDate, or a negative failure.
  int QueryVersionServer(std::string& installerUrl);
  // Starts the program folder's updater with `commandLine` (which begins with a blank); false
  // when it is missing (after telling the user) or does not start.
  bool StartUpdater(const std::string& commandLine);

  // The address the look-up asks.
  std::string LookUpUrl() const;

 private:
  int ExchangeDatagram(const std::string& host, int port, std::string& reply);

  CAppContext& context_;
  FileVersion version_;
};

}  // namespace orin
