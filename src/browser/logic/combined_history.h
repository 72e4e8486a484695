#pragma once
// The client's own history: the browser's web pages mixed with in-app pages (the download list),
// with back and forward steps that either make the browser go back or forward or only show
// another page of the window, depending on what lies on either side of the current entry.
//
// UI thread only: the browser's callbacks, the window's buttons and the sign-out all run there.
#include <vector>

#include "browser/logic/history_entry.h"

namespace orin {

// What a history step may do outside the history.
class IHistoryNavigator {
 public:
  virtual ~IHistoryNavigator() = default;
  // Shows the page of `entry`; false when the window has no such page (the step is then not taken).
  virtual bool ShowPage(const HistoryEntry& entry) = 0;
  virtual bool HasBrowser() const = 0;
  // The browser's own history; its commit is a back/forward navigation and adds no entry.
  virtual void BrowserBack() = 0;
  virtual void BrowserForward() = 0;
};

class CCombinedHistory {
 public:
  // Drops every entry after the current one, then appends `entry` and makes it current.
  void Add(const HistoryEntry& entry);
  void Back(IHistoryNavigator& navigator);
  void Forward(IHistoryNavigator& navigator);
  bool CanBack() const { return index_ > 0; }
  bool CanForward() const { return index_ >= 0 && index_ < Count() - 1; }
  void Clear();

  int Index() const { return index_; }
  int PreviousIndex() const { return previous_; }
  int Count() const { return static_cast<int>(entries_.size()); }
  const HistoryEntry& At(int position) const { return entries_.at(static_cast<size_t>(position)); }

 private:
  void StepBack();
  void StepForward();
  // Shows `target` and takes the step only when the page could be shown.
  void ShowThenStep(IHistoryNavigator& navigator, const HistoryEntry& target, bool forward);
  void BrowserStep(IHistoryNavigator& navigator, bool forward);

  std::vector<HistoryEntry> entries_;
  int previous_ = -1;
  int index_ = -1;
};

}  // namespace orin
