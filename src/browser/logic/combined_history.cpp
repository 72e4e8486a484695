#include "browser/logic/combined_history.h"

namespace orin {

void CCombinedHistory::Add(const HistoryEntry& entry) {
  if (entries_.empty()) {
    entries_.push_back(entry);
    index_ = previous_ = 0;
    return;
  }
  entries_.resize(static_cast<size_t>(index_ + 1));
  entries_.push_back(entry);
  previous_ = index_;
  ++index_;
}

void CCombinedHistory::Clear() {
  entries_.clear();
  index_ = previous_ = -1;
}

void CCombinedHistory::StepBack() {
  previous_ = index_;
  --index_;
}

void CCombinedHistory::StepForward() {
  previous_ = index_;
  ++index_;
}

void CCombinedHistory::ShowThenStep(IHistoryNavigator& navigator, const HistoryEntry& target, bool forward) {
  if (!navigator.ShowPage(target)) return;
  if (forward) {
    StepForward();
  } else {
    StepBack();
  }
}

void CCombinedHistory::BrowserStep(IHistoryNavigator& navigator, bool forward) {
  if (navigator.HasBrowser()) {
    if (forward) {
      navigator.BrowserForward();
    } else {
      navigator.BrowserBack();
    }
  }
  if (forward) {
    StepForward();
  } else {
    StepBack();
  }
}

// Copies are taken before a step: ShowPage may call back into the window, which may read the history.
void CCombinedHistory::Back(IHistoryNavigator& navigator) {
  if (index_ < 1 || previous_ < 0 || previous_ >= Count()) return;
  const HistoryEntry current = At(index_);
  const HistoryEntry previous = At(previous_);
  if (index_ == previous_ + 1) {
    // The last move went forward, or the current entry is new: the target is the previous entry.
    if (current.IsWeb() && previous.IsWeb()) {
      BrowserStep(navigator, false);
    } else {
      ShowThenStep(navigator, previous, false);
    }
    return;
  }
  if (previous_ == index_ + 1) {
    // The last move was a step back: the target lies before the current entry.
    const HistoryEntry target = At(index_ - 1);
    if (current.IsWeb()) {
      if (target.IsWeb()) {
        BrowserStep(navigator, false);
      } else {
        ShowThenStep(navigator, target, false);
      }
      return;
    }
    // The window shows an in-app page while the browser still shows `previous` (when it is web).
    if (target.IsWeb() && previous.IsWeb() && previous.address != target.address && navigator.HasBrowser()) {
      navigator.BrowserBack();
    }
    ShowThenStep(navigator, target, false);
  }
}

void CCombinedHistory::Forward(IHistoryNavigator& navigator) {
  if (!CanForward() || previous_ < 0 || previous_ >= Count()) return;
  const HistoryEntry current = At(index_);
  const HistoryEntry previous = At(previous_);
  if (index_ == previous_ + 1) {
    const HistoryEntry target = At(index_ + 1);
    if (current.IsWeb()) {
      if (target.IsWeb()) {
        BrowserStep(navigator, true);
      } else {
        ShowThenStep(navigator, target, true);
      }
      return;
    }
    if (target.IsWeb() && previous.IsWeb() && previous.address != target.address && navigator.HasBrowser()) {
      navigator.BrowserForward();
    }
    ShowThenStep(navigator, target, true);
    return;
  }
  if (previous_ == index_ + 1) {
    // The last move was a step back: the target is the entry it came from.
    if (current.IsWeb() && previous.IsWeb()) {
      BrowserStep(navigator, true);
    } else {
      ShowThenStep(navigator, previous, true);
    }
  }
}

}  // namespace orin
