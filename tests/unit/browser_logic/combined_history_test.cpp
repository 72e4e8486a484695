// The combined history: web pages of the browser mixed with the in-app download list.
#include "browser/logic/combined_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orin {
namespace {

// Records what a step did; the browser's own history is modelled so that the visible web page
// can be checked after each step.
class RecordingNavigator : public IHistoryNavigator {
 public:
  bool ShowPage(const HistoryEntry& entry) override {
    calls.push_back(entry.IsWeb() ? "show web" : "show app " + std::to_string(entry.value));
    return acceptPages;
  }
  bool HasBrowser() const override { return hasBrowser; }
  void BrowserBack() override { calls.push_back("browser back"); }
  void BrowserForward() override { calls.push_back("browser forward"); }

  std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  bool acceptPages = true;
  bool hasBrowser = true;
};

using Calls = std::vector<std::string>;

HistoryEntry Web(const std::string& address) { return HistoryEntry::WebPage(0, address); }
HistoryEntry DownloadList() { return HistoryEntry::InAppPage(HistoryEntry::kDownloadListPage); }

class CombinedHistoryTest : public ::testing::Test {
 protected:
  void ExpectAt(int index, int previous) {
    EXPECT_EQ(history.Index(), index);
    EXPECT_EQ(history.PreviousIndex(), previous);
  }

  CCombinedHistory history;
  RecordingNavigator navigator;
};

TEST_F(CombinedHistoryTest, EmptyAndFirstEntry) {
  ExpectAt(-1, -1);
  EXPECT_FALSE(history.CanForward());
  history.Back(navigator);
  history.Forward(navigator);
  EXPECT_TRUE(navigator.TakeCalls().empty());
  history.Add(Web("A"));
  ExpectAt(0, 0);
  EXPECT_FALSE(history.CanBack());
  EXPECT_FALSE(history.CanForward());
}

TEST_F(CombinedHistoryTest, BackFromDownloadListShowsBrowserPageThenBrowserGoesBack) {
  history.Add(Web("A"));
  history.Add(Web("B"));
  history.Add(DownloadList());
  ExpectAt(2, 1);

  history.Back(navigator);  // to B: the browser still shows it
  EXPECT_EQ(navigator.TakeCalls(), Calls{"show web"});
  ExpectAt(1, 2);

  history.Back(navigator);  // to A: the browser itself goes back
  EXPECT_EQ(navigator.TakeCalls(), Calls{"browser back"});
  ExpectAt(0, 1);

  history.Back(navigator);  // nothing before A
  EXPECT_TRUE(navigator.TakeCalls().empty());
  ExpectAt(0, 1);

  history.Forward(navigator);  // to B again
  EXPECT_EQ(navigator.TakeCalls(), Calls{"browser forward"});
  ExpectAt(1, 0);
  history.Forward(navigator);  // to the download list
  EXPECT_EQ(navigator.TakeCalls(), Calls{"show app 1"});
  ExpectAt(2, 1);
  EXPECT_FALSE(history.CanForward());
}

TEST_F(CombinedHistoryTest, BackFromDownloadListAfterBackStepGoesBackOnlyWhenAddressesDiffer) {
  for (const bool sameAddress : {false, true}) {
    SCOPED_TRACE(sameAddress ? "same address" : "different addresses");
    CCombinedHistory steps;
    // A, D, B: back to D, then back again to A. The browser still shows B unless B is A's page.
    steps.Add(Web("A"));
    steps.Add(DownloadList());
    steps.Add(Web(sameAddress ? "A" : "B"));
    steps.Back(navigator);
    EXPECT_EQ(navigator.TakeCalls(), Calls{"show app 1"});
    steps.Back(navigator);
    EXPECT_EQ(navigator.TakeCalls(), sameAddress ? Calls{"show web"} : (Calls{"browser back", "show web"}));
    EXPECT_EQ(steps.Index(), 0);
  }
}

TEST_F(CombinedHistoryTest, ForwardOntoWebPageFromDownloadListGoesForwardOnlyWhenAddressesDiffer) {
  for (const bool sameAddress : {false, true}) {
    SCOPED_TRACE(sameAddress ? "same address" : "different addresses");
    CCombinedHistory steps;
    steps.Add(Web("A"));
    steps.Add(DownloadList());
    steps.Add(Web(sameAddress ? "A" : "B"));
    steps.Back(navigator);
    steps.Back(navigator);
    navigator.TakeCalls();
    steps.Forward(navigator);  // to D: last move was a step back, current is web, target in-app
    EXPECT_EQ(navigator.TakeCalls(), Calls{"show app 1"});
    steps.Forward(navigator);  // to the web page after D
    EXPECT_EQ(navigator.TakeCalls(), sameAddress ? Calls{"show web"} : (Calls{"browser forward", "show web"}));
    EXPECT_EQ(steps.Index(), 2);
  }
}

TEST_F(CombinedHistoryTest, AddingAfterTwoBackStepsDropsTheForwardEntries) {
  history.Add(Web("A"));
  history.Add(Web("B"));
  history.Add(Web("C"));
  history.Back(navigator);
  history.Back(navigator);
  EXPECT_EQ(navigator.TakeCalls(), (Calls{"browser back", "browser back"}));
  ExpectAt(0, 1);
  history.Add(Web("D"));
  EXPECT_EQ(history.Count(), 2);
  EXPECT_EQ(history.At(1).address, "D");
  ExpectAt(1, 0);
  EXPECT_FALSE(history.CanForward());
}

TEST_F(CombinedHistoryTest, RefusedPageTakesNoStep) {
  history.Add(Web("A"));
  history.Add(DownloadList());
  navigator.acceptPages = false;
  history.Back(navigator);
  EXPECT_EQ(navigator.TakeCalls(), Calls{"show web"});
  ExpectAt(1, 0);
}

TEST_F(CombinedHistoryTest, WithoutBrowserOnlyTheStepIsTaken) {
  navigator.hasBrowser = false;
  history.Add(Web("A"));
  history.Add(Web("B"));
  history.Back(navigator);
  EXPECT_TRUE(navigator.TakeCalls().empty());
  ExpectAt(0, 1);
  history.Forward(navigator);
  EXPECT_TRUE(navigator.TakeCalls().empty());
  ExpectAt(1, 0);
}

TEST_F(CombinedHistoryTest, ClearEmptiesAndStartsOver) {
  history.Add(Web("A"));
  history.Add(Web("B"));
  history.Clear();
  ExpectAt(-1, -1);
  EXPECT_EQ(history.Count(), 0);
  history.Add(Web("C"));
  ExpectAt(0, 0);
}

}  // namespace
}  // namespace orin
