#include "ui/logic/course_load_rules.h"

#include <gtest/gtest.h>

namespace orin {
namespace {

// A lesson that can be downloaded; each case changes one thing.
CourseFileItem Lesson() {
  CourseFileItem item;
  item.itemtype = 4;
  item.filetype = 1;
  item.hasPermission = true;
  item.convertState = 3;
  item.playtimeleft = -1;
  return item;
}

TEST(CourseLoadRules, GreyedRowsAndTheirReasons) {
  struct Case {
    const char* name;
    CourseFileItem item;
    bool greyed;
    const char* reason;
  };
  std::vector<Case> cases;
  auto add = [&cases](const char* name, auto change, bool greyed, const char* reason) {
    CourseFileItem item = Lesson();
    change(item);
    cases.push_back({name, std::move(item), greyed, reason});
  };
  // clang-format off
  add("a video", [](CourseFileItem&) {}, false, "没有课件信息");
  add("a failed download may be tried again", [](CourseFileItem& i) { i.dstate = 5; }, false, "没有课件信息");
  add("plays left", [](CourseFileItem& i) { i.playtimeleft = 5; }, false, "没有课件信息");
  add("a three-screen lesson with a document", [](CourseFileItem& i) { i.slavefiletype = 2; }, false, "没有课件信息");
  add("Flash courseware", [](CourseFileItem& i) { i.filetype = 0; }, true, "暂不支持该类型的课件");
  add("file type 4", [](CourseFileItem& i) { i.filetype = 4; }, true, "暂不支持双视频和Flash课件");
  add("a second video", [](CourseFileItem& i) { i.slavefiletype = 1; }, true, "暂不支持双视频和Flash课件");
  add("no permission", [](CourseFileItem& i) { i.hasPermission = false; }, true, "没有权限下载该课件");
  add("no plays left", [](CourseFileItem& i) { i.playtimeleft = 0; }, true, "没有权限下载该课件");
  add("waiting for conversion", [](CourseFileItem& i) { i.convertState = 1; }, true, "课件待转换");
  add("being converted", [](CourseFileItem& i) { i.convertState = 2; }, true, "课件正在转换");
  add("conversion failed", [](CourseFileItem& i) { i.convertState = 4; }, true, "课件转换失败");
  add("no conversion state given", [](CourseFileItem& i) { i.convertState = 0; }, true, "没有课件信息");
  add("downloading", [](CourseFileItem& i) { i.dstate = 1; }, true, "该课件已加入到下载列表");
  add("complete", [](CourseFileItem& i) { i.dstate = 4; }, true, "该课件已加入到下载列表");
  // clang-format on
  add(
      "no permission wins over conversion",
      [](CourseFileItem& i) {
        i.hasPermission = false;
        i.convertState = 2;
      },
      true, "没有权限下载该课件");
  add(
      "an empty chapter",
      [](CourseFileItem& i) {
        i = CourseFileItem();
        i.itemtype = 2;
      },
      true, "没有课件信息");
  add(
      "a section whose children the row does not carry",
      [](CourseFileItem& i) {
        i = CourseFileItem();
        i.itemtype = 3;
        i.hasChildren = true;
      },
      false, "没有课件信息");
  add(
      "the course row",
      [](CourseFileItem& i) {
        i = CourseFileItem();
        i.itemtype = 1;
      },
      false, "没有课件信息");
  CourseFileItem chapter;
  chapter.itemtype = 2;
  chapter.hasChildren = true;
  EXPECT_EQ(GreyedReason(chapter), "没有课件信息") << "a chapter greyed for the files it holds";
  for (const Case& c : cases) {
    EXPECT_EQ(IsGreyedRow(c.item), c.greyed) << c.name;
    if (c.greyed) {
      EXPECT_EQ(GreyedReason(c.item), c.reason) << c.name;
    }
  }
}

// course 0 ─ chapter 1 ─ file 2, file 3 (greyed), section 4 ─ file 5; file 6 at the top.
std::vector<TickRow> Tree() {
  return {{-1, true, kUnticked, false}, {0, true, kUnticked, false}, {1, true, kUnticked, true},
          {1, false, kUnticked, true},  {1, true, kUnticked, false}, {4, true, kUnticked, true},
          {0, true, kUnticked, true}};
}

std::vector<int> Ticks(const std::vector<TickRow>& rows) {
  std::vector<int> ticks;
  for (const TickRow& row : rows) ticks.push_back(row.tick);
  return ticks;
}

TEST(CourseLoadRules, TickingGoesDownToActiveRowsAndUpToEveryAncestor) {
  std::vector<TickRow> rows = Tree();
  // Ticking the chapter ticks its active rows, not the greyed one; the course waits for file 6.
  ASSERT_TRUE(ClickTick(rows, 1));
  EXPECT_EQ(Ticks(rows), (std::vector<int>{1, 0, 0, 1, 0, 0, 1}));
  EXPECT_FALSE(AllActiveTicked(rows));
  ASSERT_TRUE(ClickTick(rows, 6));
  EXPECT_EQ(Ticks(rows), (std::vector<int>{0, 0, 0, 1, 0, 0, 0}));
  EXPECT_TRUE(AllActiveTicked(rows));

  // Unticking the deepest file unticks its section, chapter and course.
  ASSERT_TRUE(ClickTick(rows, 5));
  EXPECT_EQ(Ticks(rows), (std::vector<int>{1, 1, 0, 1, 1, 1, 0}));
  EXPECT_FALSE(AllActiveTicked(rows));
  // Ticking it again ticks them all again.
  ASSERT_TRUE(ClickTick(rows, 5));
  EXPECT_TRUE(AllActiveTicked(rows));

  // A greyed row's box does nothing; nor does an index outside the list.
  EXPECT_FALSE(ClickTick(rows, 3));
  EXPECT_FALSE(ClickTick(rows, 7));
  EXPECT_EQ(rows[3].tick, kUnticked);

  // The course row unticks everything active.
  ASSERT_TRUE(ClickTick(rows, 0));
  EXPECT_EQ(Ticks(rows), (std::vector<int>{1, 1, 1, 1, 1, 1, 1}));
}

TEST(CourseLoadRules, SelectAllAndACourseWithNothingToTick) {
  std::vector<TickRow> rows = Tree();
  TickAllActive(rows, kTicked);
  EXPECT_TRUE(AllActiveTicked(rows));
  EXPECT_EQ(rows[3].tick, kUnticked);
  TickAllActive(rows, kUnticked);
  EXPECT_EQ(Ticks(rows), (std::vector<int>{1, 1, 1, 1, 1, 1, 1}));

  // Only greyed files: the course and its chapter have nothing to tick either; "select all"
  // stays off and ticking the course does nothing.
  std::vector<TickRow> greyed{{-1, true, kUnticked, false}, {0, true, kUnticked, false}, {1, false, kUnticked, true}};
  EXPECT_EQ(DeactivateEmptyGroups(greyed), (std::vector<int>{0, 1}));
  EXPECT_FALSE(ClickTick(greyed, 0));
  TickAllActive(greyed, kTicked);
  EXPECT_FALSE(AllActiveTicked(greyed));
  // A chapter holding an active file stays active, an empty section does not.
  std::vector<TickRow> withEmptySection = Tree();
  withEmptySection.push_back({1, true, kUnticked, false});
  EXPECT_EQ(DeactivateEmptyGroups(withEmptySection), (std::vector<int>{7}));
}

TEST(CourseLoadRules, Images) {
  EXPECT_EQ(TickBoxImage(kTicked, false), "file='OrinPlayer.png' source='185,5,202,22'");
  EXPECT_EQ(TickBoxImage(kUnticked, false), "file='OrinPlayer.png' source='125,5,142,22'");
  EXPECT_EQ(TickBoxImage(kTicked, true), "file='OrinPlayer.png' source='155,5,172,22'");
  EXPECT_EQ(LoadFileIcon(3, false), "file='OrinPlayer.png' source='0,0,28,28'");
  EXPECT_EQ(LoadFileIcon(2, true), "file='OrinPlayer.png' source='330,30,358,58'");
  EXPECT_EQ(LoadFileIcon(0, false), "file='OrinPlayer.png' source='360,30,388,58'");
}

}  // namespace
}  // namespace orin
