#pragma once
// One step of the client's combined history: a web page of the browser or an in-app page.
#include <cstdint>
#include <string>

namespace orin {

struct HistoryEntry {
  static constexpr uint8_t kInAppPage = 1;
  static constexpr uint8_t kWebPage = 2;
  static constexpr int kDownloadListPage = 1;  // value of the download list's in-app entry

  uint8_t kind = kWebPage;
  // Web page: tick count in milliseconds when it committed. In-app page: the page number.
  int value = 0;
  std::string address;  // web pages only

  bool IsWeb() const { return kind == kWebPage; }
  bool IsInApp() const { return kind == kInAppPage; }

  static HistoryEntry WebPage(int tick, std::string pageAddress) {
    return HistoryEntry{kWebPage, tick, std::move(pageAddress)};
  }
  static HistoryEntry InAppPage(int page) { return HistoryEntry{kInAppPage, page, {}}; }
};

}  // namespace orin
