// The main window's download page against the demo school: files handed to download management
// show on the page and move with the engine; start, pause, pause all, resume all, play and delete
// from the page; the empty state; paging through many courses.
#include "downloads_fixture.h"

namespace orin::test {
namespace {

void StartDownload(CMainWnd* window, const CourseFileItem& course, int fileId, int state, bool force = false) {
  const CourseFileItem* file = FindLesson(course, course.courseid, fileId);
  ASSERT_NE(file, nullptr) << fileId;
  auto payload = std::make_unique<CourseItemPayload>(*file);
  payload->item->dstate = state;
  window->PostMessage(UM_START_DOWNLOAD, 0, force ? 1 : 0, std::move(payload));
}

TEST_F(DownloadWindowsTest, DownloadPageFollowsTheEngineAndItsButtonsStartPausePlayAndDelete) {
  OpenSignedInWindow();
  // Nothing downloaded: the page's empty state.
  Click(Control("downloadbtn"));
  ASSERT_EQ(ControlAs<CTabLayoutUI>("Page")->GetCurSel(), 1);
  ASSERT_TRUE(WaitFor([&] { return List()->IsEmpty(); }));
  EXPECT_EQ(DownloadPageState(), 1);

  ThrottleCentres(150 * 1024);
  auto course = StoredCourse(kPython);
  StartDownload(window_, *course, 11, 1);  // lesson-a, 2.2 MB
  StartDownload(window_, *course, 26, 1);  // lesson-b, 0.4 MB
  StartDownload(window_, *course, 12, 3);  // waits for a slot

  // The first start finds no course row and has the list read again: the course with its files.
  ASSERT_TRUE(WaitFor([&] { return Row(kPython, 11) && Row(kPython, 26) && Row(kPython, 12); }, seconds(20)));
  EXPECT_EQ(DownloadPageState(), 0);
  EXPECT_TRUE(Row(kPython, 0)->IsExpanded());
  EXPECT_EQ(Row(kPython, 12)->Item().dstate, 3);
  EXPECT_EQ(Row(kPython, 12)->StatusText(), "0%");
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 2);

  // The running rows move: percent up, a speed, a time left.
  int firstPercent = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (Row(kPython, 11)->Percent() > 0 && firstPercent < 0) firstPercent = Row(kPython, 11)->Percent();
        return firstPercent >= 0 && Row(kPython, 11)->Percent() > firstPercent && Row(kPython, 11)->Speed() > 0;
      },
      seconds(30)));
  EXPECT_EQ(Row(kPython, 11)->Item().dstate, 1);
  EXPECT_NE(Row(kPython, 11)->StatusText().find("kb/s"), std::string::npos) << Row(kPython, 11)->StatusText();
  EXPECT_FALSE(Row(kPython, 11)->TimeLeftText().empty());
  EXPECT_NE(Row(kPython, 11)->accessibleName().toStdString().find("正在下载"), std::string::npos);

  // Pause all: the waiting file pauses at once, the running ones once the engine stopped them.
  Click(Control("pauseallbtn"));
  ASSERT_TRUE(WaitFor(
      [&] {
        return StoredRow(kPython, 11).dstate == 2 && StoredRow(kPython, 26).dstate == 2 &&
               StoredRow(kPython, 12).dstate == 2;
      },
      seconds(20)));
  EXPECT_EQ(GetContext().ActiveDownloadCount(), 0);
  for (int fileId : {11, 26, 12}) EXPECT_EQ(Row(kPython, fileId)->Item().dstate, 2) << fileId;

  // Resume all: two slots, three files; the third waits.
  Click(Control("resumeallbtn"));
  ASSERT_TRUE(WaitFor([&] { return GetContext().ActiveDownloadCount() == 2; }, seconds(20)));
  int waiting = 0;
  for (int fileId : {11, 26, 12}) waiting += StoredRow(kPython, fileId).dstate == 3 ? 1 : 0;
  EXPECT_EQ(waiting, 1);

  // The operate button pauses file 11; its slot goes to the waiting file.
  CDownloadListElementUI* lessonA = Row(kPython, 11);
  if (lessonA->Item().dstate != 1) {
    ASSERT_TRUE(WaitFor([&] { return Row(kPython, 11)->Item().dstate == 1; }, seconds(20)));
  }
  QTest::mouseClick(lessonA, Qt::LeftButton, {}, lessonA->OperateRect().center());
  ASSERT_TRUE(WaitFor([&] { return StoredRow(kPython, 11).dstate == 2; }, seconds(20)));
  ASSERT_TRUE(
      WaitFor([&] { return StoredRow(kPython, 12).dstate != 3 && StoredRow(kPython, 26).dstate != 3; }, seconds(20)));

  // Full speed: the others complete, byte for byte the demo's files.
  ThrottleCentres(0);
  ASSERT_TRUE(
      WaitFor([&] { return StoredRow(kPython, 26).dstate == 4 && StoredRow(kPython, 12).dstate == 4; }, seconds(60)));
  ASSERT_TRUE(WaitFor([&] { return Row(kPython, 26)->StatusText() == "100%"; }));
  EXPECT_EQ(ReadFile(StoredRow(kPython, 26).filepath), DemoMedia("video/lesson-b.flv"));
  EXPECT_EQ(StoredRow(kPython, 26).filepath, DataFolder() + "OPlayerCourses/1001_26_lesson-b.flv");

  // Delete asks first; Yes removes the row and its cache file.
  const std::string path26 = StoredRow(kPython, 26).filepath;
  prompt_.Answer(IDYES);
  CDownloadListElementUI* lessonB = Row(kPython, 26);
  QTest::mouseClick(lessonB, Qt::LeftButton, {}, lessonB->DeleteRect().center());
  ASSERT_TRUE(WaitFor([&] { return !List()->HasElement(kPython, 26); }));
  EXPECT_EQ(StoredRow(kPython, 26).dstate, -1);
  EXPECT_FALSE(std::filesystem::exists(path26));
  EXPECT_EQ(prompt_.calls().back().text, "您确定要删除选中的课件吗？");

  // The paused file and the last complete one go too: the course row goes with its last file and
  // the page shows its empty state.
  for (int fileId : {11, 12}) {
    prompt_.Answer(IDYES);
    CDownloadListElementUI* row = Row(kPython, fileId);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->DeleteRect().center());
    ASSERT_TRUE(WaitFor([&] { return !List()->HasElement(kPython, fileId); })) << fileId;
  }
  EXPECT_FALSE(List()->HasElement(kPython, 0));
  EXPECT_TRUE(List()->IsEmpty());
  EXPECT_EQ(DownloadPageState(), 1);
  std::vector<DownloadRecord> rows;
  GetCourseDB().GetDownloadPaths(kUser, rows);
  EXPECT_TRUE(rows.empty());
  for (const auto& entry : std::filesystem::directory_iterator(DataFolder() + "OPlayerCourses")) {
    ADD_FAILURE() << "left in the cache: " << entry.path();
  }
}

TEST_F(DownloadWindowsTest, NamesClickPlaysTheFileAndTheListRefusesToDeleteIt) {
  auto course = StoredCourse(kPython);
  OpenSignedInWindow();
  StartDownload(window_, *course, 26, 1);
  ASSERT_TRUE(WaitFor([&] { return StoredRow(kPython, 26).dstate == 4; }, seconds(60)));
  Click(Control("downloadbtn"));
  ASSERT_TRUE(WaitFor([&] { return Row(kPython, 26) != nullptr; }));
  CDownloadListElementUI* row = Row(kPython, 26);
  ASSERT_EQ(row->Item().dstate, 4);

  // "gotoplay": the play window opens on this file; the complete file keeps its state.
  QTest::mouseClick(row, Qt::LeftButton, {}, row->NameRect().center());
  ASSERT_TRUE(WaitFor([&] { return FindWindow(kPlayWndClass) != kNoWindow; }, seconds(30)));
  EXPECT_EQ(GetContext().GetPlayingFile().fileId, 26);
  EXPECT_EQ(Row(kPython, 26)->Item().dstate, 4);
  EXPECT_TRUE(Row(kPython, 26)->IsPlaying());
  EXPECT_EQ(StoredRow(kPython, 26).dstate, 4);

  // Deleting the playing file is refused with its box.
  const size_t boxes = prompt_.calls().size();
  QTest::mouseClick(Row(kPython, 26), Qt::LeftButton, {}, Row(kPython, 26)->DeleteRect().center());
  ASSERT_EQ(prompt_.calls().size(), boxes + 1);
  EXPECT_EQ(prompt_.calls().back().text, "该课件正在播放中");
  EXPECT_TRUE(List()->HasElement(kPython, 26));
  if (WindowImplBase* play = WindowImplBase::FromHandle(FindWindow(kPlayWndClass))) play->Close();
}

TEST_F(DownloadWindowsTest, SixteenCoursesTakeTwoPagesAndThePageControlShowsTheSecond) {
  // Sixteen stored courses with one paused download each (no path: nothing to reconcile).
  for (int index = 0; index < 16; ++index) {
    CourseFileItem course;
    course.courseid = 9000 + index;
    course.itemtype = 1;
    course.webtype = "oc";
    course.filename = "课程 " + std::to_string(index);
    auto file = std::make_unique<CourseFileItem>();
    file->courseid = course.courseid;
    file->fileid = 90000 + index;
    file->itemtype = 4;
    file->filetype = 1;
    file->filename = "课件 " + std::to_string(index);
    course.AddChild(std::move(file));
    ASSERT_TRUE(GetCourseDB().SaveCourseware(course, kUser));
    DownloadRecord row;
    row.username = kUser;
    row.courseid = course.courseid;
    row.fileid = 90000 + index;
    row.dstate = 2;
    row.progress = index;
    row.downtime = "2024-01-01 10:00:" + std::string(index < 10 ? "0" : "") + std::to_string(index);
    ASSERT_TRUE(GetCourseDB().SaveDownload(row));
  }
  OpenSignedInWindow();
  Click(Control("downloadbtn"));
  CPageControlUI* pages = ControlAs<CPageControlUI>("PageCtrl");
  ASSERT_TRUE(WaitFor([&] { return List()->Count() > 0 && pages->TotalPages() == 2; }));
  EXPECT_EQ(DownloadPageState(), 0);
  int courses = 0;
  for (int index = 0; index < List()->Count(); ++index) courses += List()->ElementAt(index)->Item().itemtype == 1;
  EXPECT_EQ(courses, 15);
  // The most recently changed course comes first; the oldest is alone on page 2.
  EXPECT_EQ(List()->ElementAt(0)->CourseId(), 9015);
  EXPECT_FALSE(List()->HasElement(9000, 0));

  QTest::mouseClick(pages, Qt::LeftButton, {}, pages->ButtonRect(2).center());
  ASSERT_TRUE(WaitFor([&] { return List()->HasElement(9000, 0); }));
  EXPECT_EQ(pages->CurrentPage(), 2);
  EXPECT_EQ(List()->ShownPage(), 2);
  EXPECT_TRUE(List()->HasElement(9000, 90000));
  EXPECT_EQ(Row(9000, 90000)->StatusText(), "0%");
}

}  // namespace
}  // namespace orin::test
