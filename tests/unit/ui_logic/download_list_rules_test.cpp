/*
 * Checks the pure rules behind the paged download list and its rows, with no window involved.
 * PageButtonLabels builds the row of page buttons, always with previous and next at the ends.
 * ButtonOfPage and PageForPress read a press back from the labels currently shown, and the labels
 * are then rebuilt for the new page. Geometry rules turn a page count into a control width and
 * pixel places for each button. Text rules turn byte counts, speeds, states and plays into column
 * texts, sprite descriptions and accessible names.
 */
#include "ui/logic/download_list_rules.h"

#include <gtest/gtest.h>

#include "ui/logic/page_control_rules.h"

namespace orin {
namespace {

// Wraps the expected middle labels in the previous and next labels, so index 0 is always previous
// and the last index is next.
std::vector<std::string> Labels(std::initializer_list<const char*> middle) {
  std::vector<std::string> labels{kPreviousPageLabel};
  for (const char* label : middle) labels.emplace_back(label);
  labels.emplace_back(kNextPageLabel);
  return labels;
}

// Up to nine pages show one button each, and 0 counts as one page. Beyond nine there are always
// nine middle labels: pages up to 4 keep 1-5, pages near the end keep the last five, and others
// centre five pages between two '...'. Page 8 of 12 and page 6 of 10 are still in the middle, page
// 7 of 10 is at the end, and a page past the end is clamped.
TEST(PageControlRules, LabelsForEveryKindOfPageCount) {
  struct Case {
    const char* name;
    int total, page;
    std::vector<std::string> labels;
  } cases[] = {
      {"no pages counts as one", 0, 1, Labels({"1"})},
      {"nine pages each have a button", 9, 7, Labels({"1", "2", "3", "4", "5", "6", "7", "8", "9"})},
      {"12 pages, page 1", 12, 1, Labels({"1", "2", "3", "4", "5", "...", "10", "11", "12"})},
      {"12 pages, page 4 still at the start", 12, 4, Labels({"1", "2", "3", "4", "5", "...", "10", "11", "12"})},
      {"12 pages, page 5 in the middle", 12, 5, Labels({"1", "...", "3", "4", "5", "6", "7", "...", "12"})},
      {"12 pages, page 8 still in the middle", 12, 8, Labels({"1", "...", "6", "7", "8", "9", "10", "...", "12"})},
      {"12 pages, page 11 at the end", 12, 11, Labels({"1", "2", "3", "...", "8", "9", "10", "11", "12"})},
      {"ten pages, page 6 still in the middle", 10, 6, Labels({"1", "...", "4", "5", "6", "7", "8", "...", "10"})},
      {"ten pages, page 7 at the end", 10, 7, Labels({"1", "2", "3", "...", "6", "7", "8", "9", "10"})},
      {"a page past the end is the last", 12, 40, Labels({"1", "2", "3", "...", "8", "9", "10", "11", "12"})},
  };
  for (const Case& c : cases) EXPECT_EQ(PageButtonLabels(c.total, c.page), c.labels) << c.name;
}

TEST(PageControlRules, PressesMoveToTheirPageAndRelabel) {
  // 12 pages on page 1: pressing "11" relabels to 1, 2, 3, "...", 8-12 with 11 current.
  std::vector<std::string> labels = PageButtonLabels(12, 1);
  // On page 1 of 12 the labels are previous, 1-5, '...', 10, 11, 12, next, so page 11 is button 8;
  // after relabelling for page 11 it is still button 8.
  const int eleven = ButtonOfPage(labels, 11);
  ASSERT_EQ(eleven, 8);
  ASSERT_EQ(PageForPress(labels, eleven, 1, 12), 11);
  labels = PageButtonLabels(12, 11);
  EXPECT_EQ(labels, Labels({"1", "2", "3", "...", "8", "9", "10", "11", "12"}));
  EXPECT_EQ(ButtonOfPage(labels, 11), 8);

  // Previous and next step one page; not past either end; "..." goes nowhere.
  EXPECT_EQ(PageForPress(labels, 0, 11, 12), 10);
  EXPECT_EQ(PageForPress(labels, 10, 11, 12), 12);
  EXPECT_EQ(PageForPress(PageButtonLabels(12, 12), 10, 12, 12), std::nullopt);
  EXPECT_EQ(PageForPress(PageButtonLabels(12, 1), 0, 1, 12), std::nullopt);
  EXPECT_EQ(PageForPress(labels, 4, 11, 12), std::nullopt);
  EXPECT_EQ(PageForPress(labels, 11, 11, 12), std::nullopt);
  EXPECT_EQ(PageForPress(labels, -1, 11, 12), std::nullopt);
}

TEST(PageControlRules, WidthAndButtonPlaces) {
  // The width is 115 pixels plus 35 per page button, capped at nine buttons: 1 page gives 150, and
  // 9 or more give 430.
  EXPECT_EQ(PageControlWidth(1), 150);
  EXPECT_EQ(PageControlWidth(9), 430);
  EXPECT_EQ(PageControlWidth(12), 430);
  // The outer buttons take 55 pixels at each end; page button i starts 35 i - 30 after the first.
  EXPECT_EQ(PageButtonRectAt(0, 11, 430).right, 55);
  EXPECT_EQ(PageButtonRectAt(10, 11, 430).left, 375);
  // Button 1 starts 5 pixels after the previous button's right edge at 55 and ends at 89; button 9
  // starts at 55 + 35 × 9 - 30 = 340.
  EXPECT_EQ(PageButtonRectAt(1, 11, 430).left, 60);
  EXPECT_EQ(PageButtonRectAt(1, 11, 430).right, 89);
  EXPECT_EQ(PageButtonRectAt(9, 11, 430).left, 340);
  EXPECT_EQ(PageButtonAt(70, 11, 430), 1);
  EXPECT_EQ(PageButtonAt(57, 11, 430), -1);  // between two buttons
  EXPECT_EQ(PageButtonAt(429, 11, 430), 10);
  // Fifteen courses fit on one page, 16 need two, and none still counts as one page.
  EXPECT_EQ(PagesForCourses(0), 1);
  EXPECT_EQ(PagesForCourses(15), 1);
  EXPECT_EQ(PagesForCourses(16), 2);
}

// Kilobyte lengths count whole kilobytes, so 999 KB plus 1023 bytes stays 999.0 kb; from 1000 KB
// the megabyte value 0.977 is shown as 1.0 M, and there is no larger unit. Speeds use two
// decimals. State 1 shows the speed, states 2-4 the percent and state 5 nothing. Time left for 3
// MB at 50% and 50 kb/s is 1572864 / 51200 ≈ 30.7 s, shown as 0:31.
TEST(DownloadListRules, ColumnTexts) {
  struct Case {
    const char* name;
    std::string text, expected;
  } cases[] = {
      {"3 MB", LengthText(3 * 1024 * 1024), "3.0 M"},
      {"900 KB", LengthText(900 * 1024), "900.0 kb"},
      {"999 KB stays in kb", LengthText(999 * 1024 + 1023), "999.0 kb"},
      {"1000 KB is megabytes", LengthText(1000 * 1024), "1.0 M"},
      {"a 4 GiB file", LengthText(int64_t{4} << 30), "4096.0 M"},
      {"50 KB/s", SpeedText(50 * 1024), "50.00 kb/s"},
      {"2 MB/s", SpeedText(2 * 1024 * 1024), "2.00 M/S"},
      {"no speed", SpeedText(0), "0.00 kb/s"},
      {"downloading shows the speed", StatusText(1, 40, 50 * 1024), "50.00 kb/s"},
      {"paused shows the percent", StatusText(2, 40, 50 * 1024), "40%"},
      {"waiting", StatusText(3, 0, 0), "0%"},
      {"complete", StatusText(4, 100, 0), "100%"},
      {"failed shows nothing", StatusText(5, 40, 0), ""},
      {"unlimited plays", PlaysLeftText(-1), "无限次"},
      {"no permission", PlaysLeftText(-100), "0"},
      {"plays left", PlaysLeftText(5), "5"},
      {"time left", TimeLeftText(SecondsLeft(3 * 1024 * 1024, 50, 50 * 1024)), "剩余 0:31"},
      {"time left past an hour", TimeLeftText(3725), "剩余 1:02:05"},
      {"no speed, no time left", TimeLeftText(SecondsLeft(1000, 10, 0)), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;

  // Documents (filetype 2) show their page count instead of the length; a video shows 3 << 20
  // bytes as 3.0 M.
  CourseFileItem document;
  document.filetype = 2;
  document.docpages = 4;
  document.filelen = 5 << 20;
  EXPECT_EQ(SizeText(document), "4 页");
  CourseFileItem video;
  video.filetype = 1;
  video.filelen = 3 << 20;
  EXPECT_EQ(SizeText(video), "3.0 M");
}

// States 0, 5 and 2 go to 1 when fewer than the allowed number of downloads are active, and to 3
// otherwise; states 1 and 3 go to 2, and state 4 stays.
TEST(DownloadListRules, OperateClicksWithFreeAndFullSlots) {
  struct Case {
    int state, active, allowed, expected;
  } cases[] = {
      {0, 0, 2, 1}, {0, 2, 2, 3},  // not downloaded: start, or wait for a slot
      {5, 1, 2, 1}, {5, 2, 2, 3},  // failed: the same
      {2, 1, 2, 1}, {2, 2, 2, 3},  // paused with every slot taken: waiting
      {1, 2, 2, 2}, {3, 2, 2, 2},  // downloading or waiting: paused
      {4, 0, 2, 4},                // complete: no button, no change
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextOperateState(c.state, c.active, c.allowed), c.expected)
        << "state " << c.state << " with " << c.active << " of " << c.allowed;
  }
  // Playing a downloading or paused item sets state 1; a complete item keeps state 4.
  EXPECT_EQ(PlayClickState(1), 1);
  EXPECT_EQ(PlayClickState(2), 1);
  EXPECT_EQ(PlayClickState(4), 4);
}

TEST(DownloadListRules, ButtonImagesAndIcons) {
  // The second argument moves the source rectangle from row 34 to row 64 of the sprite. States 2
  // and 5 share an image, and state 4 has none.
  EXPECT_EQ(OperateButtonImage(2, false), "file='OrinPlayer.png' source='215,34,234,53' dest='0,8,20,28'");
  EXPECT_EQ(OperateButtonImage(5, true), "file='OrinPlayer.png' source='215,64,234,83' dest='0,8,20,28'");
  EXPECT_EQ(OperateButtonImage(1, false), "file='OrinPlayer.png' source='245,34,264,53' dest='0,8,20,28'");
  EXPECT_EQ(OperateButtonImage(3, true), "file='OrinPlayer.png' source='305,64,324,83' dest='0,8,20,28'");
  EXPECT_EQ(OperateButtonImage(4, false), "");
  EXPECT_EQ(DeleteButtonImage(true), "file='OrinPlayer.png' source='275,64,294,83' dest='0,8,20,28'");

  CourseFileItem item;
  item.filetype = 3;
  // The file type picks the icon column, and a second video overrides the icon of filetype 1.
  EXPECT_EQ(DownloadFileIcon(item), "file='OrinPlayer.png' source='34,4,53,23' dest='0,8,20,28'");
  item.filetype = 2;
  EXPECT_EQ(DownloadFileIcon(item), "file='OrinPlayer.png' source='94,4,113,23' dest='0,8,20,28'");
  item.filetype = 1;
  item.slavefiletype = 1;  // a second video
  EXPECT_EQ(DownloadFileIcon(item), "file='OrinPlayer.png' source='394,34,413,53' dest='0,8,20,28'");
}

// Parts are joined by full-width commas. A downloading row ends with the time left, 512000 bytes
// at 100 kb/s giving 0:05, while a paused row at speed 0 ends at the percent.
TEST(DownloadListRules, AccessibleNamesTellCourseFileStateAndPercent) {
  CourseFileItem item;
  item.filename = "第一课";
  item.dstate = 1;
  item.filelen = 1000 * 1024;
  EXPECT_EQ(FileRowAccessibleName("Python", item, 50, 100 * 1024), "Python，第一课，正在下载，50%，剩余 0:05");
  item.dstate = 2;
  EXPECT_EQ(FileRowAccessibleName("Python", item, 50, 0), "Python，第一课，已暂停，50%");
  EXPECT_EQ(CourseRowAccessibleName("Python"), "课程 Python");
}

}  // namespace
}  // namespace orin
