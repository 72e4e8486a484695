#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "app/download_link_queue.h"
#include "common/log.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

// Checks every stored record for a torn state: a viewing's uuid always names its own ids.
class CheckingStore : public IContextStore {
 public:
  bool InitAppOptions(AppOptionsRecord&) override { return false; }
  bool SaveLearnProgress(const LearnProgressRecord& r, const std::string& user) override {
    if (r.uuid != "uuid-" + std::to_string(r.courseid) || r.fileid != r.courseid * 10 || r.type != "oc" ||
        user.rfind("user", 0) != 0) {
      ++torn;
    }
    ++stored;
    return true;
  }
  std::atomic<int> stored{0};
  std::atomic<int> torn{0};
};

// The UI thread and the media server's threads use the context at once: viewings start while
// status reports arrive, fields are rewritten while read, downloads come and go.
TEST(ContextThreads, SharedStateStaysWhole) {
  test::TempFolders folders;
  CAppContext context;
  CheckingStore store;
  context.SetStore(&store);
  std::atomic<uint32_t> clock{1};
  context.SetClock([&] { return clock.fetch_add(1); });

  constexpr int kRounds = 2000;
  std::atomic<int> bad_reads{0};
  std::vector<std::thread> threads;

  std::atomic<bool> ui_done{false};
  context.SetUserName("user0");

  threads.emplace_back([&] {  // UI thread: new viewings and field writes
    for (int i = 0; i < kRounds; ++i) {
      int course = 1 + i % 5;
      context.StartTracking(course, course * 10, "oc", "uuid-" + std::to_string(course));
      context.SetPlayLogo(true, "logo-" + std::to_string(i), i);
      context.SetUserName("user" + std::to_string(i));
    }
    ui_done = true;
  });
  for (int t = 0; t < 2; ++t) {  // media server and play window: status reports for the viewed file
    threads.emplace_back([&, t] {
      const char* statuses[] = {"status=start", "status=paused", "status=play", "end"};
      // Go on a little after the last viewing started, so reports for a stable file are stored too.
      for (int i = 0, after = 0; i < kRounds || !ui_done || after++ < 40; ++i) {
        int course = context.GetLearnProgress().courseid;
        context.ReportStatus(course, course * 10, statuses[(i + t) % 4]);
      }
    });
  }
  threads.emplace_back([&] {  // worker threads: readers
    for (int i = 0; i < kRounds; ++i) {
      PlayLogo logo = context.GetPlayLogo();
      if (logo.show && logo.path != "logo-" + std::to_string(logo.location)) ++bad_reads;
      LearnProgressRecord p = context.GetLearnProgress();
      if (!p.uuid.empty() && p.uuid != "uuid-" + std::to_string(p.courseid)) ++bad_reads;
      std::string user = context.UserName();
      if (!user.empty() && user.rfind("user", 0) != 0) ++bad_reads;
    }
  });
  for (int t = 0; t < 2; ++t) {  // download management and the media server: active downloads
    threads.emplace_back([&, t] {
      for (int i = 1; i <= kRounds; ++i) {
        DownloadPair pair{t + 1, i};
        context.AddActiveDownload(pair, false);
        if (context.ActiveDownloadCount() < 0) ++bad_reads;
        context.RemoveActiveDownload({t + 1, i});
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(bad_reads.load(), 0);
  EXPECT_EQ(store.torn.load(), 0);
  EXPECT_GT(store.stored.load(), 0);
  EXPECT_EQ(context.ActiveDownloadCount(), 0);
  context.SetStore(nullptr);
}

TEST(ContextThreads, EveryQueuedLinkIsTakenExactlyOnce) {
  CDownloadLinkQueue queue;
  constexpr int kFiles = 50, kLinks = 20;
  std::thread producer([&] {
    for (int f = 0; f < kFiles; ++f) {
      std::vector<std::string> links;
      for (int l = 0; l < kLinks; ++l) links.push_back(std::to_string(f) + "/" + std::to_string(l));
      queue.Put(1, f, kLinks, links);
    }
  });
  std::mutex taken_lock;
  std::vector<std::string> taken;
  std::vector<std::thread> consumers;
  for (int c = 0; c < 2; ++c) {
    consumers.emplace_back([&] {
      int found = 0;
      while (found < kFiles * kLinks) {
        found = 0;
        for (int f = 0; f < kFiles; ++f) {
          float fraction = 0;
          std::string link = queue.Take(1, f, fraction);
          if (!link.empty()) {
            std::lock_guard<std::mutex> guard(taken_lock);
            taken.push_back(link);
          }
        }
        std::lock_guard<std::mutex> guard(taken_lock);
        found = static_cast<int>(taken.size());
      }
    });
  }
  producer.join();
  for (auto& consumer : consumers) consumer.join();
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken.size(), static_cast<size_t>(kFiles * kLinks));
  EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());
  EXPECT_TRUE(queue.Entries().empty());
}

}  // namespace
}  // namespace orin
