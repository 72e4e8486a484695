#pragma once
// What the parts of the demo school share: folders, addresses, the account, switch, log and
// progress stores, the version server and the data-centre table.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "accounts.h"
#include "fault_table.h"
#include "play_grants.h"
#include "progress_store.h"
#include "request_log.h"
#include "version_server.h"

namespace orin::demo {

struct DataCentre {
  std::string code;  // "idc"
  std::string name;  // "idcFullname"
  long long default_rate = 0;
  std::atomic<int> port{0};        // set at the first start; a restart binds the same port
  std::atomic<long long> rate{0};  // bytes per second of every reply; 0: unlimited
  std::atomic<bool> up{true};      // false while its server is stopped by a switch
};

struct SchoolState {
  SchoolState(std::string data, std::string media)
      : data_folder(data),
        media_folder(std::move(media)),
        accounts(data),
        progress(data),
        version_server(requests, data + "installer-runs.txt") {}

  std::string data_folder;   // ends with "/"
  std::string media_folder;  // ends with "/"
  int http_port = 0;
  int site_port = 0;

  CAccounts accounts;
  CFaultTable faults;
  CRequestLog requests;
  CProgressStore progress;
  CPlayGrants grants;
  CVersionServer version_server;
  std::vector<std::unique_ptr<DataCentre>> centres;

  std::atomic<bool> stopping{false};        // set once at shutdown: long replies end early
  std::atomic<bool> escape_unicode{false};  // JSON replies with "\uXXXX" instead of UTF-8
  std::atomic<bool> permission_uuid{true};  // play-permission replies carry "uuid"

  // "http://127.0.0.1:<port>/": the web host, sign-in host and gateway in one.
  std::string WebRoot() const { return "http://127.0.0.1:" + std::to_string(http_port) + "/"; }
  // "http://127.0.0.1:<site port>/": the web site of the client's site tabs, an origin of its own.
  std::string SiteRoot() const { return "http://127.0.0.1:" + std::to_string(site_port) + "/"; }
  // The organisation's own domain: the same server under another host name.
  std::string OrgRoot() const { return "http://localhost:" + std::to_string(http_port) + "/"; }
  static std::string CentreRoot(const DataCentre& centre) {
    return "http://127.0.0.1:" + std::to_string(centre.port.load()) + "/";
  }
  // The centre of that code, or nullptr.
  DataCentre* Centre(const std::string& code) const {
    for (const auto& centre : centres) {
      if (centre->code == code) return centre.get();
    }
    return nullptr;
  }
  // The centre used when a request names none (or an unknown one): the fastest by default.
  DataCentre* DefaultCentre() const {
    DataCentre* chosen = nullptr;
    for (const auto& centre : centres) {
      if (!chosen || centre->default_rate > chosen->default_rate) chosen = centre.get();
    }
    return chosen;
  }
};

}  // namespace orin::demo
