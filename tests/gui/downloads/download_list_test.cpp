// The download list's rows on their own: the columns' texts as download management updates them,
// the operate and delete buttons under the mouse and the keys, and the list as download
// management sees it (insert, remove, empty).
#include <gtest/gtest.h>

#include <QTest>

#include "support/gui_app.h"
#include "support/scripted_prompt.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"
#include "ui/download_list_view.h"
#include "ui/logic/download_list_rules.h"
#include "ui/paint_manager_ui.h"

namespace orin {
namespace {

constexpr int kCourse = 101;

struct NotifyRecorder : INotifyUI {
  void Notify(TNotifyUI& msg) override { notes.emplace_back(msg.sType, msg.pSender); }
  std::vector<std::pair<std::string, CControlUI*>> notes;
  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (const auto& [type, sender] : notes) types.push_back(type);
    return types;
  }
};

std::unique_ptr<CourseFileItem> File(int fileId, const char* name, int fileType, int state, int64_t length) {
  auto item = std::make_unique<CourseFileItem>();
  item->courseid = kCourse;
  item->fileid = fileId;
  item->itemtype = 4;
  item->filename = name;
  item->filetype = fileType;
  item->dstate = state;
  item->filelen = length;
  item->playtimeleft = -1;
  return item;
}

CourseFileItems Courses() {
  CourseFileItems courses;
  auto course = std::make_unique<CourseFileItem>();
  course->courseid = kCourse;
  course->itemtype = 1;
  course->filename = "Python 入门";
  course->AddChild(File(11, "第一课", 1, 1, 3 << 20));
  course->AddChild(File(12, "第二课", 1, 2, 900 << 10));
  course->AddChild(File(14, "讲义", 2, 4, 1 << 20));
  courses.push_back(std::move(course));
  auto other = std::make_unique<CourseFileItem>();
  other->courseid = 102;
  other->itemtype = 1;
  other->filename = "数据结构";
  auto flash = File(31, "Flash 课件", 0, 5, 0);
  flash->courseid = 102;
  other->AddChild(std::move(flash));
  courses.push_back(std::move(other));
  return courses;
}

class DownloadListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::GuiApp(); }
  void SetUp() override {
    CPaintManagerUI::SetInstancePath(ProgramFolder());
    list_ = new CDownloadListView(&window_);
    manager_.AttachControls(list_);
    manager_.AddNotifier(&recorder_);
    window_.resize(1100, 400);
    list_->resize(1100, 400);
    window_.show();
    list_->ShowCourses(Courses());
    // The rows take the list's width.
    test::WaitFor([&] { return list_->Element(kCourse, 11)->width() > 1000; }, std::chrono::seconds(5));
  }
  void TearDown() override { manager_.RemoveNotifier(&recorder_); }

  CDownloadListElementUI* Row(int fileId, int courseId = kCourse) { return list_->Element(courseId, fileId); }
  void ClickAt(CDownloadListElementUI* row, const QPoint& point) { QTest::mouseClick(row, Qt::LeftButton, {}, point); }

  test::TempFolders folders_;
  test::ContextScope context_;
  QWidget window_;
  CPaintManagerUI manager_{&window_};
  NotifyRecorder recorder_;
  CDownloadListView* list_ = nullptr;
};

TEST_F(DownloadListTest, ColumnsFollowTheRowUpdatesOfDownloadManagement) {
  // With no course open before, the first course opens; the other stays closed.
  EXPECT_TRUE(Row(0)->IsExpanded());
  EXPECT_TRUE(Row(11)->isVisible());
  EXPECT_FALSE(Row(31, 102)->isVisible());

  // 3 MB at 50 KB/s, half done.
  list_->UpdateRow(DownloadRowState{kCourse, 11, 1, 3 << 20, 50, 50 * 1024});
  EXPECT_EQ(SizeText(Row(11)->Item()), "3.0 M");
  EXPECT_EQ(Row(11)->StatusText(), "50.00 kb/s");
  EXPECT_EQ(Row(11)->TimeLeftText(), "剩余 0:31");
  EXPECT_EQ(Row(11)->accessibleName().toStdString(), "Python 入门，第一课，正在下载，50%，剩余 0:31");
  list_->UpdateRow(DownloadRowState{kCourse, 11, 1, 3 << 20, 60, 2 << 20});
  EXPECT_EQ(Row(11)->StatusText(), "2.00 M/S");
  // A paused row shows its percent and no time left; a 900 KB file reads 900.0 kb.
  EXPECT_EQ(Row(12)->StatusText(), "0%");
  EXPECT_EQ(Row(12)->TimeLeftText(), "");
  EXPECT_EQ(SizeText(Row(12)->Item()), "900.0 kb");
  EXPECT_EQ(SizeText(Row(14)->Item()), "0 页");
  // A course row's update changes nothing; a row that is not in the list is skipped.
  list_->UpdateRow(DownloadRowState{kCourse, 0, 5, 1, 1, 1});
  EXPECT_EQ(Row(0)->Item().dstate, 0);
  list_->UpdateRow(DownloadRowState{kCourse, 99, 1, 1, 1, 1});
  EXPECT_EQ(Row(0)->accessibleName().toStdString(), "课程 Python 入门");
}

TEST_F(DownloadListTest, OperateButtonMovesThePausedFileToWaitingWhenEverySlotIsTaken) {
  CAppContext& context = context_.context;
  ASSERT_EQ(context.GetDownloadOptions().downloadnum, 2);
  DownloadPair first{kCourse, 11}, second{kCourse, 14};
  context.AddActiveDownload(first, false);
  context.AddActiveDownload(second, false);

  ClickAt(Row(12), Row(12)->OperateRect().center());
  EXPECT_EQ(Row(12)->Item().dstate, 3);
  ASSERT_EQ(recorder_.Types(), (std::vector<std::string>{"operateitem"}));
  EXPECT_EQ(recorder_.notes.back().second, Row(12));

  // A slot frees: the waiting file pauses on the next click, then starts.
  context.RemoveActiveDownload(first);
  ClickAt(Row(12), Row(12)->OperateRect().center());
  EXPECT_EQ(Row(12)->Item().dstate, 2);
  ClickAt(Row(12), Row(12)->OperateRect().center());
  EXPECT_EQ(Row(12)->Item().dstate, 1);
  // A complete file has no operate button.
  ClickAt(Row(14), Row(14)->OperateRect().center());
  EXPECT_EQ(Row(14)->Item().dstate, 4);
  EXPECT_EQ(recorder_.notes.size(), 3u);
}

TEST_F(DownloadListTest, FlashCoursewareIsRefusedWithTheBoxAndNothingIsSent) {
  test::ScriptedPrompt prompt;
  list_->Expand(Row(0, 102)->GetIndex(), true);
  ClickAt(Row(31, 102), Row(31, 102)->OperateRect().center());
  ClickAt(Row(31, 102), Row(31, 102)->NameRect().center());
  ASSERT_EQ(prompt.calls().size(), 2u);
  EXPECT_EQ(prompt.calls()[0].text.rfind("暂不支持双视频和Flash课件\n", 0), 0u) << prompt.calls()[0].text;
  EXPECT_EQ(prompt.calls()[0].caption, "Orin播放器");
  EXPECT_EQ(prompt.calls()[0].style, MB_ICONWARNING);
  EXPECT_EQ(Row(31, 102)->Item().dstate, 5);
  EXPECT_TRUE(recorder_.notes.empty());
}

TEST_F(DownloadListTest, DeleteAsksFirstAndRefusesThePlayingFile) {
  test::ScriptedPrompt prompt({IDNO, IDYES});
  ClickAt(Row(12), Row(12)->DeleteRect().center());
  EXPECT_TRUE(recorder_.notes.empty());
  ClickAt(Row(12), Row(12)->DeleteRect().center());
  ASSERT_EQ(recorder_.Types(), (std::vector<std::string>{"menu_delete"}));
  ASSERT_EQ(prompt.calls().size(), 2u);
  EXPECT_EQ(prompt.calls()[1].text, "您确定要删除选中的课件吗？");
  EXPECT_EQ(prompt.calls()[1].caption, "确认删除");
  EXPECT_EQ(prompt.calls()[1].style, MB_YESNO | MB_ICONWARNING);

  list_->SetPlaying(kCourse, 11);
  ClickAt(Row(11), Row(11)->DeleteRect().center());
  EXPECT_EQ(prompt.calls().back().text, "该课件正在播放中");
  EXPECT_EQ(prompt.calls().back().caption, "删除");
  EXPECT_EQ(prompt.calls().back().style, MB_ICONINFORMATION);
  EXPECT_EQ(recorder_.notes.size(), 1u);
}

TEST_F(DownloadListTest, KeyboardMovesThroughVisibleRowsPlaysStartsAndDeletes) {
  test::ScriptedPrompt prompt({IDYES});
  list_->setFocus();
  QTest::keyClick(list_, Qt::Key_Down);  // the first course row
  QTest::keyClick(list_, Qt::Key_Down);  // its first file
  EXPECT_EQ(list_->SelectedIndex(), Row(11)->GetIndex());
  for (int step = 0; step < 3; ++step) QTest::keyClick(list_, Qt::Key_Down);
  EXPECT_EQ(list_->SelectedIndex(), Row(0, 102)->GetIndex());
  QTest::keyClick(list_, Qt::Key_Down);  // the closed course's file is hidden: nothing below
  EXPECT_EQ(list_->SelectedIndex(), Row(0, 102)->GetIndex());
  QTest::keyClick(list_, Qt::Key_Return);  // opens the course as a click does, closing the other
  EXPECT_TRUE(Row(0, 102)->IsExpanded());
  EXPECT_FALSE(Row(0)->IsExpanded());
  QTest::keyClick(list_, Qt::Key_Up);
  EXPECT_EQ(list_->SelectedIndex(), Row(0)->GetIndex());

  list_->Expand(Row(0)->GetIndex(), true);
  list_->Select(Row(12)->GetIndex());
  QTest::keyClick(list_, Qt::Key_Space);
  QTest::keyClick(list_, Qt::Key_Return);
  QTest::keyClick(list_, Qt::Key_Delete);
  EXPECT_EQ(recorder_.Types(), (std::vector<std::string>{"itemclick", "operateitem", "gotoplay", "menu_delete"}));
  EXPECT_EQ(Row(12)->Item().dstate, 1);
}

TEST_F(DownloadListTest, InsertedRowsFollowTheirCourseAndTheLastRowsGoing) {
  // A file comes in right after its course row, shown as its course is.
  auto extra = File(13, "第三课", 3, 3, 0);
  ASSERT_TRUE(list_->InsertElementAfter(kCourse, *extra));
  EXPECT_EQ(Row(13)->GetIndex(), Row(0)->GetIndex() + 1);
  EXPECT_TRUE(Row(13)->isVisible());
  EXPECT_EQ(Row(13)->StatusText(), "0%");
  auto elsewhere = File(32, "另一门", 1, 3, 0);
  elsewhere->courseid = 102;
  ASSERT_TRUE(list_->InsertElementAfter(102, *elsewhere));
  EXPECT_FALSE(Row(32, 102)->isVisible());
  EXPECT_FALSE(list_->InsertElementAfter(999, *extra));
  EXPECT_TRUE(list_->HasElement(102, 32));

  // A refresh keeps the open course open and drops the inserted rows it does not know.
  list_->Expand(Row(0, 102)->GetIndex(), true);
  list_->ShowCourses(Courses());
  EXPECT_TRUE(Row(0, 102)->IsExpanded());
  EXPECT_FALSE(Row(0)->IsExpanded());
  EXPECT_FALSE(list_->HasElement(kCourse, 13));

  for (int fileId : {11, 12, 14}) list_->RemoveElement(kCourse, fileId);
  list_->RemoveElement(kCourse, 0);
  list_->RemoveElement(102, 31);
  list_->RemoveElement(102, 0);
  EXPECT_TRUE(list_->IsEmpty());
}

TEST_F(DownloadListTest, APageReadBeforeARowCameIsDroppedNotShownOverIt) {
  // A refresh begins; meanwhile download management adds a row: the page read before is stale.
  list_->BeginRefresh();
  auto extra = File(13, "第三课", 3, 1, 0);
  ASSERT_TRUE(list_->InsertElementAfter(kCourse, *extra));
  list_->ShowDownloadPage(2, Courses());
  test::Pump(std::chrono::milliseconds(50));
  EXPECT_TRUE(list_->HasElement(kCourse, 13)) << "the stale page replaced the list";
  EXPECT_EQ(list_->ShownPage(), 1);

  // A refresh that began after the last change is shown.
  list_->BeginRefresh();
  list_->ShowDownloadPage(2, Courses());
  ASSERT_TRUE(test::WaitFor([&] { return list_->ShownPage() == 2; }, std::chrono::seconds(5)));
  EXPECT_FALSE(list_->HasElement(kCourse, 13));
  EXPECT_TRUE(list_->HasElement(kCourse, 11));
}

}  // namespace
}  // namespace orin
