/*
 * Tests two lists. CActiveDownloads is an ordered list of course and file pairs; its Add may clear
 * the caller's pair or hand back a displaced pair through that same argument. CDownloadLinkQueue
 * keeps a list of links per course and file and hands them out one at a time, together with a
 * progress fraction, and GetDownloadLinkQueue reaches one queue for the whole process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/active_downloads.h"
#include "app/download_link_queue.h"

namespace orin {
namespace {

// Turns a brace list into a vector so it can be compared with what Pairs() returns.
std::vector<DownloadPair> Pairs(std::initializer_list<DownloadPair> pairs) { return pairs; }

// A pair whose course or file is 0 is not added and the argument is left as it was. A pair that is
// already active is not added again, and Add clears the caller's copy to {0, 0}.
TEST(ActiveDownloads, AddKeepsOrderAndRefusesZeroIdsAndDuplicates) {
  CActiveDownloads active;
  DownloadPair zero_course{0, 5};
  active.Add(zero_course, false);
  DownloadPair zero_file{5, 0};
  active.Add(zero_file, true);
  EXPECT_EQ(active.Count(), 0);
  EXPECT_EQ(zero_course, (DownloadPair{0, 5}));

  DownloadPair a{1, 10}, b{1, 11};
  active.Add(a, false);
  active.Add(b, false);
  EXPECT_EQ(active.Pairs(), Pairs({{1, 10}, {1, 11}}));

  DownloadPair again{1, 10};
  active.Add(again, true);
  EXPECT_EQ(again, (DownloadPair{0, 0}));  // already active: cleared, nothing added or displaced
  EXPECT_EQ(active.Pairs(), Pairs({{1, 10}, {1, 11}}));
}

// With displacing on and an empty list, the pair is simply added and left unchanged. With entries
// present, the oldest pair {2, 20} is removed and written back into the argument, and the new pair
// goes to the end.
TEST(ActiveDownloads, DisplacingHandsBackTheOldest) {
  CActiveDownloads active;
  DownloadPair first{2, 20};
  active.Add(first, true);  // nothing to displace in an empty list
  EXPECT_EQ(first, (DownloadPair{2, 20}));
  EXPECT_EQ(active.Count(), 1);

  DownloadPair second{2, 21};
  active.Add(second, false);
  DownloadPair third{3, 30};
  active.Add(third, true);
  EXPECT_EQ(third, (DownloadPair{2, 20}));
  EXPECT_EQ(active.Pairs(), Pairs({{2, 21}, {3, 30}}));
}

// Removing a pair that is not in the list leaves the list as it was.
TEST(ActiveDownloads, RemoveTakesTheFirstEqualPair) {
  CActiveDownloads active;
  for (DownloadPair p : {DownloadPair{1, 1}, DownloadPair{1, 2}, DownloadPair{1, 3}}) active.Add(p, false);
  active.Remove({1, 2});
  active.Remove({9, 9});
  EXPECT_EQ(active.Pairs(), Pairs({{1, 1}, {1, 3}}));
  EXPECT_TRUE(active.Contains({1, 3}));
  EXPECT_FALSE(active.Contains({1, 2}));
}

// The fraction is the share already done before this Take. With a total of 3 and two links left,
// the first Take gives (3-2)/3 = 1/3 and the next gives (3-1)/3 = 2/3. The emptied entry is
// dropped, and a Take that finds nothing leaves the fraction untouched.
TEST(DownloadLinkQueue, TakesLinksInOrderWithTheirFraction) {
  CDownloadLinkQueue queue;
  queue.Put(7, 70, 3, {"http://a/2.swf", "http://a/3.swf"});  // the first of three is played
  float fraction = -1;
  EXPECT_EQ(queue.Take(7, 70, fraction), "http://a/2.swf");
  EXPECT_FLOAT_EQ(fraction, 1.0f / 3.0f);
  EXPECT_EQ(queue.Take(7, 70, fraction), "http://a/3.swf");
  EXPECT_FLOAT_EQ(fraction, 2.0f / 3.0f);
  EXPECT_TRUE(queue.Entries().empty());  // the emptied entry is gone

  fraction = -1;
  EXPECT_EQ(queue.Take(7, 70, fraction), "");
  EXPECT_EQ(fraction, -1);  // untouched
}

// A second Put for course 1, file 1 replaces both its links and its total, so each file keeps one
// entry.
TEST(DownloadLinkQueue, PutReplacesTheLinksOfTheSameFile) {
  CDownloadLinkQueue queue;
  queue.Put(1, 1, 5, {"old1", "old2"});
  queue.Put(2, 2, 1, {"other"});
  queue.Put(1, 1, 2, {"new1", "new2"});
  ASSERT_EQ(queue.Entries().size(), 2u);
  float fraction = -1;
  EXPECT_EQ(queue.Take(1, 1, fraction), "new1");
  EXPECT_FLOAT_EQ(fraction, 0.0f);  // a fresh entry whose total equals its links
  EXPECT_EQ(queue.Take(2, 2, fraction), "other");
  EXPECT_EQ(queue.Take(3, 3, fraction), "");
}

// Putting an empty list stores nothing that Take can return.
TEST(DownloadLinkQueue, EntriesWithoutLinksOrTotalAreSafe) {
  CDownloadLinkQueue queue;
  queue.Put(1, 1, 0, {});
  float fraction = -1;
  EXPECT_EQ(queue.Take(1, 1, fraction), "");
  queue.Put(1, 1, 0, {"x"});  // a total of 0 gives no progress instead of a division by zero
  EXPECT_EQ(queue.Take(1, 1, fraction), "x");
  EXPECT_EQ(fraction, 0.0f);
}

// Every call returns the same object.
TEST(DownloadLinkQueue, IsProcessWide) { EXPECT_EQ(&GetDownloadLinkQueue(), &GetDownloadLinkQueue()); }

}  // namespace
}  // namespace orin
