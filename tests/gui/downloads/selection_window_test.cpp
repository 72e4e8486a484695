// The download selection window against the demo school: the course's detail fills the list,
// greyed rows say why, ticks go down and up the tree, select all follows them, Start hands the
// ticked files to the main window, a course with nothing to tick adds nothing, and a cache without
// room queues nothing.
#include <sys/mount.h>

#include "downloads_fixture.h"
#include "ui/course_load_list_view.h"
#include "ui/download_list_wnd.h"
#include "ui/error_tip_wnd.h"
#include "ui/gif_control_ui.h"
#include "ui/logic/download_list_rules.h"
#include "ui/option_ui.h"

namespace orin::test {
namespace {

// A small tmpfs mounted for one test, unmounted when it ends.
struct SmallFileSystem {
  explicit SmallFileSystem(const std::string& folder) : path(folder) {
    std::filesystem::create_directories(path);
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SmallFileSystem() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
  }
  std::string path;
  bool mounted = false;
};

CDownloadListWnd* SelectionWindow() {
  return qobject_cast<CDownloadListWnd*>(WindowImplBase::FromHandle(FindWindow(CDownloadListWnd::kClassName)));
}

// The selection window for a course, once its list is filled.
CDownloadListWnd* OpenSelection(CMainWnd* window, int courseId, int snapshotId = 0) {
  window->PostMessage(UM_OPEN_DOWNLOAD_SELECTION, courseId, snapshotId);
  EXPECT_TRUE(WaitFor([] { return SelectionWindow() && SelectionWindow()->List()->isVisible(); }, seconds(30)));
  return SelectionWindow();
}

CCourseLoadListElementUI* RowOf(CCourseLoadListView* list, int fileId) {
  for (int index = 0; index < list->Count(); ++index) {
    if (list->Row(index)->Item().fileid == fileId) return list->Row(index);
  }
  return nullptr;
}

void ClickBox(CCourseLoadListElementUI* row) { QTest::mouseClick(row, Qt::LeftButton, {}, row->BoxRect().center()); }

// The mouse moving over a point of a row (no button down).
void HoverAt(QWidget* row, const QPoint& point) {
  QMouseEvent move(QEvent::MouseMove, point, row->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(row, &move);
}

TEST_F(DownloadWindowsTest, SelectionListGreysWhatCannotBeDownloadedAndTicksDownAndUpTheTree) {
  OpenSignedInWindow();
  window_->PostMessage(UM_OPEN_DOWNLOAD_SELECTION, kPython, 0);
  ASSERT_TRUE(WaitFor([] { return SelectionWindow() != nullptr; }));
  CDownloadListWnd* selection = SelectionWindow();
  ASSERT_TRUE(WaitFor([&] { return selection->List()->isVisible(); }, seconds(30)));
  auto* waiting = selection->PaintManager().FindControlAs<CGifControlUI>("WaitingRefreshListTipGif");
  EXPECT_FALSE(waiting->IsVisible());
  EXPECT_GT(waiting->FrameCount(), 1) << "the waiting animation is a real GIF";
  EXPECT_EQ(selection->PaintManager().FindControl("coursename")->GetText(), "Python 入门——“零”基础 \"Hello, world\"");

  CCourseLoadListView* list = selection->List();
  // The course row, then every item of the tree in order; the third-level lesson 25 is dropped.
  EXPECT_EQ(list->Row(0)->Item().itemtype, 1);
  EXPECT_EQ(RowOf(list, 25), nullptr);
  for (int fileId : {26, 11, 12, 14, 15}) EXPECT_FALSE(RowOf(list, fileId)->IsGreyed()) << fileId;
  const std::pair<int, const char*> greyed[] = {
      {4, "没有课件信息"},          {13, "暂不支持该类型的课件"}, {17, "暂不支持双视频和Flash课件"},
      {19, "暂不支持该类型的课件"}, {21, "没有权限下载该课件"},   {22, "课件待转换"},
      {23, "课件正在转换"},         {24, "课件转换失败"},
  };
  for (const auto& [fileId, reason] : greyed) {
    ASSERT_NE(RowOf(list, fileId), nullptr) << fileId;
    EXPECT_TRUE(RowOf(list, fileId)->IsGreyed()) << fileId;
    EXPECT_EQ(RowOf(list, fileId)->Reason(), reason) << fileId;
  }

  // Hovering a greyed row's mark shows the error tip with the reason; leaving hides it.
  CCourseLoadListElementUI* flash = RowOf(list, 13);
  HoverAt(flash, flash->InfoRect().center());
  ASSERT_TRUE(WaitFor([&] { return list->ErrorTip() && list->ErrorTip()->isVisible(); }, seconds(5)));
  EXPECT_EQ(list->ErrorTip()->PaintManager().FindControl("errorlabel")->GetText(), "暂不支持该类型的课件");
  EXPECT_EQ(list->ErrorTip()->height(), 35);
  HoverAt(flash, flash->NameRect().center());
  EXPECT_FALSE(list->ErrorTip()->isVisible());

  // Ticking chapter 1 ticks its active files, not the Flash courseware, and its section.
  auto* all = selection->PaintManager().FindControlAs<COptionUI>("selectallbtn");
  ClickBox(RowOf(list, 1));
  for (int fileId : {1, 2, 11, 12, 14}) EXPECT_EQ(RowOf(list, fileId)->Tick(), kTicked) << fileId;
  EXPECT_EQ(RowOf(list, 13)->Tick(), kUnticked);
  EXPECT_EQ(RowOf(list, 26)->Tick(), kUnticked);
  Pump(std::chrono::milliseconds(100));
  EXPECT_FALSE(all->IsSelected());
  // The other active rows: everything active is ticked and "select all" follows.
  ClickBox(RowOf(list, 26));
  ClickBox(RowOf(list, 15));
  ASSERT_TRUE(WaitFor([&] { return all->IsSelected(); }, seconds(5)));
  EXPECT_EQ(list->Row(0)->Tick(), kTicked);
  EXPECT_EQ(selection->PaintManager().FindControl("startdownloadbtn")->GetText(), "开始下载 (5)");
  // Unticking one file unticks its section, chapter and the course; "select all" goes off.
  ClickBox(RowOf(list, 12));
  for (int fileId : {12, 2, 1}) EXPECT_EQ(RowOf(list, fileId)->Tick(), kUnticked) << fileId;
  EXPECT_EQ(list->Row(0)->Tick(), kUnticked);
  EXPECT_EQ(RowOf(list, 11)->Tick(), kTicked);
  ASSERT_TRUE(WaitFor([&] { return !all->IsSelected(); }, seconds(5)));
  // A greyed row's box does nothing.
  ClickBox(RowOf(list, 21));
  EXPECT_EQ(RowOf(list, 21)->Tick(), kUnticked);

  // "Select all" ticks every active row, a second click unticks them.
  Click(all);
  ASSERT_TRUE(WaitFor([&] { return all->IsSelected(); }, seconds(5)));
  for (int fileId : {26, 11, 12, 14, 15}) EXPECT_EQ(RowOf(list, fileId)->Tick(), kTicked) << fileId;
  Click(all);
  ASSERT_TRUE(WaitFor([&] { return !all->IsSelected(); }, seconds(5)));
  EXPECT_EQ(list->TickedFileCount(), 0);

  // The keyboard: Down to the first file, Space ticks it.
  list->setFocus();
  list->Select(0);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(RowOf(list, 26)->Tick(), kTicked);
  EXPECT_EQ(RowOf(list, 26)->accessibleName().toStdString().find("已勾选") != std::string::npos, true);
  QTest::keyClick(selection, Qt::Key_Escape);
  EXPECT_TRUE(WaitFor([] { return SelectionWindow() == nullptr; }));
}

TEST_F(DownloadWindowsTest, StartHandsTheTickedFilesOverTwoRunningAndOneWaiting) {
  OpenSignedInWindow();
  ThrottleCentres(100 * 1024);
  CDownloadListWnd* selection = OpenSelection(window_, kPython);
  ASSERT_NE(selection, nullptr);
  CCourseLoadListView* list = selection->List();
  for (int fileId : {26, 11, 12}) ClickBox(RowOf(list, fileId));
  Click(selection->PaintManager().FindControl("startdownloadbtn"));
  ASSERT_TRUE(WaitFor([] { return SelectionWindow() == nullptr; }));
  ASSERT_TRUE(WaitFor([&] { return !prompt_.calls().empty(); }));
  EXPECT_EQ(prompt_.calls().back().text, "已加入下载列表");
  EXPECT_EQ(prompt_.calls().back().caption, "提示");
  EXPECT_EQ(prompt_.calls().back().style, MB_ICONINFORMATION);
  // Each file took its slot before the next was looked at: 2 downloading, the third waiting.
  EXPECT_EQ(StoredRow(kPython, 26).dstate, 1);
  EXPECT_EQ(StoredRow(kPython, 11).dstate, 1);
  EXPECT_EQ(StoredRow(kPython, 12).dstate, 3);
  CourseFileItem stored;
  ASSERT_TRUE(GetCourseDB().GetCourseInfo(kUser, kPython, stored));
  EXPECT_EQ(stored.filename, "Python 入门——“零”基础 \"Hello, world\"");

  // A second selection of the same course: the three files are greyed as in the list already,
  // and Start then adds nothing.
  selection = OpenSelection(window_, kPython);
  for (int fileId : {26, 11, 12}) {
    EXPECT_EQ(RowOf(selection->List(), fileId)->Reason(), "该课件已加入到下载列表") << fileId;
  }
  Click(selection->PaintManager().FindControl("startdownloadbtn"));
  ASSERT_TRUE(WaitFor([&] { return prompt_.calls().back().text == "没有添加课件"; }));
  EXPECT_EQ(prompt_.calls().back().style, MB_ICONWARNING);
}

TEST_F(DownloadWindowsTest, ACourseWithEveryFileGreyedReportsNothingAdded) {
  OpenSignedInWindow();
  // Snapshot course 501: both its files already downloading leave nothing to tick.
  auto course = std::make_unique<CourseFileItem>();
  ASSERT_TRUE(RefreshCourse(501, true, course.get()));
  ASSERT_TRUE(GetCourseDB().SaveCourseware(*course, kUser));
  for (int fileId : {51, 52}) {
    DownloadRecord row;
    row.username = kUser;
    row.courseid = 501;
    row.fileid = fileId;
    row.dstate = 2;
    ASSERT_TRUE(GetCourseDB().SaveDownload(row));
  }
  CDownloadListWnd* selection = OpenSelection(window_, 0, 501);
  ASSERT_NE(selection, nullptr);
  auto* all = selection->PaintManager().FindControlAs<COptionUI>("selectallbtn");
  Click(all);
  Pump(std::chrono::milliseconds(200));
  EXPECT_FALSE(all->IsSelected()) << "nothing to tick: select all stays off";
  EXPECT_EQ(selection->List()->TickedFileCount(), 0);
  Click(selection->PaintManager().FindControl("startdownloadbtn"));
  ASSERT_TRUE(WaitFor([&] { return !prompt_.calls().empty(); }));
  EXPECT_EQ(prompt_.calls().back().text, "没有添加课件");
  EXPECT_EQ(prompt_.calls().back().caption, "提示");
}

TEST_F(DownloadWindowsTest, AnUnknownCourseSaysTheRequestFailed) {
  OpenSignedInWindow();
  window_->PostMessage(UM_OPEN_DOWNLOAD_SELECTION, 999, 0);
  ASSERT_TRUE(WaitFor([&] { return !prompt_.calls().empty(); }, seconds(30)));
  EXPECT_EQ(prompt_.calls().back().text, "请求课程信息失败");
  EXPECT_EQ(prompt_.calls().back().style, MB_ICONERROR);
  ASSERT_NE(SelectionWindow(), nullptr);
  EXPECT_FALSE(SelectionWindow()->List()->isVisible());
  EXPECT_FALSE(SelectionWindow()->PaintManager().FindControl("WaitingRefreshListTipGif")->IsVisible());
}

TEST_F(DownloadWindowsTest, ACacheWithoutRoomForTheTickedFilesQueuesNone) {
  // A 1 MiB file system as the cache folder: lesson-a (2.2 MB) does not fit.
  SmallFileSystem cache(folders_->root() + "small-cache/");
  if (!cache.mounted) GTEST_SKIP() << "cannot mount a small file system here";
  const std::string& small = cache.path;
  OpenSignedInWindow();
  GetContext().SetDownloadOptions(kUser, 2, small);
  ASSERT_TRUE(GetCourseDB().SaveAppOptions(GetContext().GetDownloadOptions()));
  CDownloadListWnd* selection = OpenSelection(window_, kPython);
  ClickBox(RowOf(selection->List(), 11));
  ClickBox(RowOf(selection->List(), 26));
  Click(selection->PaintManager().FindControl("startdownloadbtn"));
  ASSERT_TRUE(WaitFor([&] { return !prompt_.calls().empty(); }));
  const std::string text = prompt_.calls().back().text;
  EXPECT_EQ(prompt_.calls().back().caption, "磁盘空间不足");
  EXPECT_NE(text.find("还差"), std::string::npos) << text;
  EXPECT_NE(text.find(LengthText(
                static_cast<int64_t>(DemoMedia("video/lesson-a.flv").size() + DemoMedia("video/lesson-b.flv").size()))),
            std::string::npos)
      << text;
  // Nothing was queued and the window stays for the learner to untick files.
  EXPECT_EQ(StoredRow(kPython, 11).dstate, -1);
  EXPECT_EQ(StoredRow(kPython, 26).dstate, -1);
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 0);
  EXPECT_NE(SelectionWindow(), nullptr);

  // lesson-b alone (0.4 MB) fits.
  ClickBox(RowOf(selection->List(), 11));
  Click(selection->PaintManager().FindControl("startdownloadbtn"));
  ASSERT_TRUE(WaitFor([&] { return prompt_.calls().back().text == "已加入下载列表"; }));
  ASSERT_TRUE(WaitFor([&] { return StoredRow(kPython, 26).dstate == 4; }, seconds(30)));
  EXPECT_EQ(StoredRow(kPython, 26).filepath, small + "1001_26_lesson-b.flv");
  CloseWindow();
}

}  // namespace
}  // namespace orin::test
