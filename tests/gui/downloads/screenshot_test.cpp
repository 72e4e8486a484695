// Pictures of the download page with downloads in progress and of the download selection window.
// The pictures must show the progress bars and the operate buttons where the rows put them.
// ORIN_DOWNLOAD_PAGE_PNG and ORIN_SELECTION_WINDOW_PNG name where they are kept
// (docs/download-page.png, docs/download-selection.png).
#include <QImage>
#include <cstdlib>

#include "downloads_fixture.h"
#include "ui/course_load_list_view.h"
#include "ui/download_list_wnd.h"

namespace orin::test {
namespace {

// Scans every pixel of the area, right and bottom edges included, and stops at the first colour
// the predicate accepts; an empty area yields false.
bool HasColourNear(const QImage& shot, const QRect& area, const std::function<bool(const QColor&)>& wanted) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (wanted(shot.pixelColor(x, y))) return true;
    }
  }
  return false;
}

// Thresholds for the orange of bars, buttons and ticked boxes: (240,130,30) passes, while pure red
// (255,0,0) fails on green.
bool IsOrange(const QColor& c) { return c.red() > 220 && c.green() > 90 && c.green() < 170 && c.blue() < 70; }

TEST_F(DownloadWindowsTest, PictureOfTheDownloadPageWithDownloadsInProgress) {
  OpenSignedInWindow();
  auto python = StoredCourse(kPython);
  auto structures = StoredCourse(102);
  // Copies the lesson from the stored tree and sets its dstate before posting, so the window
  // receives each file already marked 1 (downloading) or 3 (waiting).
  auto start = [&](const CourseFileItem& course, int fileId, int state) {
    auto payload = std::make_unique<CourseItemPayload>(*FindLesson(course, course.courseid, fileId));
    payload->item->dstate = state;
    window_->PostMessage(UM_START_DOWNLOAD, 0, 0, std::move(payload));
  };
  // One complete file, one paused in another course, two downloading, one waiting.
  start(*python, 26, 1);
  start(*structures, 31, 3);
  // File 26 must finish at full speed before the centres are throttled, so it shows as complete
  // while 11 and 12 stay in progress.
  ASSERT_TRUE(WaitFor([&] { return StoredRow(kPython, 26).dstate == 4; }, seconds(30)));
  // At 40 KiB a second the two running files are still partway through when the picture is taken.
  ThrottleCentres(40 * 1024);
  start(*python, 11, 1);
  start(*python, 12, 1);
  start(*python, 14, 3);
  Click(Control("downloadbtn"));
  // Waiting for a minimum percent and a nonzero speed on both running rows gives their bars a
  // visible orange part and a speed text.
  ASSERT_TRUE(WaitFor(
      [&] {
        return Row(kPython, 11) && Row(kPython, 12) && Row(kPython, 11)->Percent() >= 8 &&
               Row(kPython, 11)->Speed() > 0 && Row(kPython, 12)->Percent() >= 20 && Row(kPython, 12)->Speed() > 0 &&
               Row(kPython, 14);
      },
      seconds(60)))
      << [&] {
           std::string rows;
           for (int fileId : {11, 12, 14, 26}) {
             if (Row(kPython, fileId)) rows += Row(kPython, fileId)->accessibleName().toStdString() + " | ";
           }
           for (int fileId : {11, 12, 14, 26})
             rows += std::to_string(fileId) + ":" + std::to_string(StoredRow(kPython, fileId).dstate) + " ";
           for (const auto& call : prompt_.calls()) rows += "box " + call.text + " | ";
           return rows;
         }();
  // Lets pending repaints land before grabbing, so the picture matches the rows' state.
  Pump(std::chrono::milliseconds(300));
  const QImage shot = window_->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  if (const char* keep = std::getenv("ORIN_DOWNLOAD_PAGE_PNG")) shot.save(QString::fromLocal8Bit(keep));

  // A downloading row: the orange part of its progress bar and its orange pause button.
  CDownloadListElementUI* row = Row(kPython, 11);
  const QPoint origin = row->mapTo(window_, QPoint(0, 0));
  // Offset from the row's right edge: width − 550 + 230, so an 800-pixel row puts it at 480; the
  // sampled 10×4 strip sits on the row's vertical middle.
  const int barLeft = row->width() - 550 + 130 + 30 + 50 + 20;
  EXPECT_TRUE(HasColourNear(shot, QRect(origin + QPoint(barLeft, row->height() / 2 - 2), QSize(10, 4)), IsOrange));
  // OperateRect is in row coordinates; adding the row's origin in the window puts it in the grab's
  // pixel space.
  EXPECT_TRUE(HasColourNear(shot, QRect(origin + row->OperateRect().topLeft(), row->OperateRect().size()), IsOrange));
  // The waiting row's button is blue, the complete row has none.
  CDownloadListElementUI* waiting = Row(kPython, 14);
  const QPoint waitingOrigin = waiting->mapTo(window_, QPoint(0, 0));
  EXPECT_TRUE(HasColourNear(shot,
                            QRect(waitingOrigin + waiting->OperateRect().topLeft(), waiting->OperateRect().size()),
                            [](const QColor& c) { return c.blue() > 180 && c.red() < 120; }));
  CDownloadListElementUI* complete = Row(kPython, 26);
  const QPoint completeOrigin = complete->mapTo(window_, QPoint(0, 0));
  // The complete row's operate area must hold no orange, and its status reads 100%.
  EXPECT_FALSE(HasColourNear(
      shot, QRect(completeOrigin + complete->OperateRect().topLeft(), complete->OperateRect().size()), IsOrange));
  EXPECT_EQ(complete->StatusText(), "100%");
}

TEST_F(DownloadWindowsTest, PictureOfTheSelectionWindow) {
  OpenSignedInWindow();
  window_->PostMessage(UM_OPEN_DOWNLOAD_SELECTION, kPython, 0);
  // Looked up afresh on each call, since the window does not exist until the posted message is
  // handled.
  auto selection = [] {
    return qobject_cast<CDownloadListWnd*>(WindowImplBase::FromHandle(FindWindow(CDownloadListWnd::kClassName)));
  };
  ASSERT_TRUE(WaitFor([&] { return selection() && selection()->List()->isVisible(); }, seconds(30)));
  CCourseLoadListView* list = selection()->List();
  // Clicks the box centre of the rows for files 1 and 26 to tick them.
  for (int index = 0; index < list->Count(); ++index) {
    CCourseLoadListElementUI* row = list->Row(index);
    if (row->Item().fileid == 1 || row->Item().fileid == 26) {
      QTest::mouseClick(row, Qt::LeftButton, {}, row->BoxRect().center());
    }
  }
  Pump(std::chrono::milliseconds(300));
  const QImage shot = selection()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  if (const char* keep = std::getenv("ORIN_SELECTION_WINDOW_PNG")) shot.save(QString::fromLocal8Bit(keep));
  // A ticked row's box is orange.
  CCourseLoadListElementUI* ticked = nullptr;
  for (int index = 0; index < list->Count(); ++index) {
    if (list->Row(index)->Item().fileid == 26) ticked = list->Row(index);
  }
  ASSERT_NE(ticked, nullptr);
  // The shot is of the selection window, so the row is mapped into that window, not the main one.
  const QPoint origin = ticked->mapTo(selection(), QPoint(0, 0));
  EXPECT_TRUE(HasColourNear(shot, QRect(origin + ticked->BoxRect().topLeft(), ticked->BoxRect().size()), IsOrange));
}

}  // namespace
}  // namespace orin::test
