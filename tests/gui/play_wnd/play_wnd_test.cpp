// The play window with the real QtWebEngine and a real media server: the course tree beside the
// player, movie addresses mapped to player pages, the keys, the course list's clicks, folding and
// closing.
#include <QTest>

#include "play_wnd_fixture.h"
#include "ui/folder_wnd.h"
#include "ui/option_ui.h"
#include "ui/play_windows.h"
#include "ui/win_container_ui.h"

namespace orin::test {
namespace {

using std::chrono::milliseconds;

// Reads the rows in list order and keeps the FileId of each row that is not hidden. Chapters and
// sections carry their own ids too, so in DemoCourse chapter one shows as 1 and its first section
// as 2.
std::vector<int> VisibleFileIds(CCourseListView* list) {
  std::vector<int> ids;
  for (int i = 0; i < list->Count(); ++i) {
    if (!list->ElementAt(i)->isHidden()) ids.push_back(list->ElementAt(i)->FileId());
  }
  return ids;
}

TEST_F(PlayWndTest, OpensWithTheCourseTreeThePlayingFileAndTheCourseName) {
  Open(11);
  EXPECT_EQ(Control("coursename")->GetText(), "正在播放 : Python 入门——“零”基础");
  CCourseListView* list = List();
  ASSERT_NE(list, nullptr);
  // Every node of the course: file 26, chapter 1 with its seven rows, chapter 3 with two files.
  ASSERT_EQ(list->Count(), 1 + 8 + 3);
  // The chapter holding the playing file is open with its whole subtree; the other is closed.
  EXPECT_EQ(VisibleFileIds(list), (std::vector<int>{26, 1, 2, 11, 12, 4, 25, 13, 14, 3}));
  // ExpandedIndex is a row index, not an id. Row 1 is chapter one, right after file 26 at row 0.
  EXPECT_EQ(list->ExpandedIndex(), 1);
  CQLListElementUI* playing = list->FindElement(101, 11);
  ASSERT_NE(playing, nullptr);
  EXPECT_TRUE(playing->IsPlaying());
  EXPECT_TRUE(playing->IsSelected());
  EXPECT_EQ(list->SelectedIndex(), playing->GetIndex());
  // Level counts depth below the top rows. File 11 sits under chapter one and section 2, which
  // gives 2; file 25, one section deeper, gives 3 in the list tests.
  EXPECT_EQ(playing->Level(), 2);
  // PlayingIds reports the course and file pair last given to the mark. Here that is course 101,
  // which every Item gets, and the file Open was asked for.
  EXPECT_EQ(list->PlayingIds(), std::make_pair(101, 11));
  // The player sits in "flashwnd", the folding tab at the list's edge; both answer to their class names.
  auto* container = window_->PaintManager().FindControlAs<CWinContainerUI>("flashwnd");
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->GetWindow(), Flash());
  EXPECT_TRUE(Flash()->isVisible());
  // Each lookup by class name must return the window the play window itself holds, because the
  // tests post to the Flash window through FindWindow alone.
  EXPECT_EQ(FindWindow(kFlashWndClass), Flash()->GetHWND());
  EXPECT_EQ(FindWindow(kFolderWndClass), window_->FolderWindow()->GetHWND());
  EXPECT_EQ(FindWindow(kPlayWndClass), window_->GetHWND());
  // "coursename" leaves room for the caption's other parts.
  EXPECT_EQ(Control("coursename")->width(), window_->PaintManager().Root()->width() - 324);
}

TEST_F(PlayWndTest, APlayingFileAtTheTopLevelIsSelectedAndNoChapterOpens) {
  Open(26);
  // With the playing file at the top, just the three top rows stay visible: file 26 and the two
  // closed chapters, 1 and 3.
  EXPECT_EQ(VisibleFileIds(List()), (std::vector<int>{26, 1, 3}));
  EXPECT_EQ(List()->SelectedIndex(), 0);
  EXPECT_TRUE(List()->ElementAt(0)->IsPlaying());
}

TEST_F(PlayWndTest, SetMovieLoadsThePlayerPageFromTheMediaServer) {
  Open();
  // The media server root is percent-encoded so its colon and slashes stay inside one query value.
  // The whole query must reach the page unchanged.
  const std::string query = "mediaServerRoot=http%3A%2F%2F127.0.0.1%3A" + std::to_string(port_) +
                            "%2F&fileName=lesson-b.flv&fileType=1&start=0&currentUser=demo&courseId=101&fileId=11";
  // The movie names a .swf under the program folder. The page waited for is the .html of the same
  // name, served by the media server on port_, with the query kept.
  ASSERT_TRUE(PlayMovie(Movie("QuillonVideoPlayer.swf?" + query), PageAddress("QuillonVideoPlayer.html?" + query)));
  EXPECT_EQ(Js("location.search.substring(1)").toStdString(), query);
  EXPECT_EQ(Flash()->CurrentMovie(), Movie("QuillonVideoPlayer.swf?" + query));
  // No UM_FLASH_MISSING means the page was found in the test's own Flash folder.
  EXPECT_TRUE(TakeMainMessages(UM_FLASH_MISSING).empty());
}

TEST_F(PlayWndTest, SpaceAndArrowsReachThePagesFunctionsEnterAndEscNothing) {
  Open();
  ASSERT_TRUE(PlayMovie(Movie("QuillonVideoPlayer.swf?fileId=11"), PageAddress("QuillonVideoPlayer.html?fileId=11")));
  // From the play window (the course list has the mouse, the window the keys) …
  window_->activateWindow();
  // Keys go to the course list widget, not to the player. Space, Left and Right must become the
  // page's space, rewind and wind calls in that order, while Return and Escape add nothing.
  QWidget* list = List();
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Escape}) {
    QTest::keyClick(list, key);
  }
  ASSERT_TRUE(WaitFor([&] { return Js("calls.join()") == "space,rewind,wind"; }));
  // … and in the player itself, where the page's own key handlers see none of them.
  QWidget* view = Player()->View()->focusProxy();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(FocusPage());
  // Left is not sent here, so only Right and Space can make calls. The expected "wind,space" shows
  // that Return, Escape and Enter were dropped before the page.
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter, Qt::Key_Space, Qt::Key_A}) {
    QTest::keyClick(view, key);
  }
  ASSERT_TRUE(WaitFor([&] { return Js("calls.join()") == "wind,space"; }));
  // Other keys still reach the page: the filter, not the test's reach, kept the others away.
  ASSERT_TRUE(WaitFor([&] { return Js("keys.join()") == "a"; }));
  EXPECT_EQ(Js("calls.join()"), "wind,space");
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(PlayWndTest, EnterAndSpaceOnAFocusedCaptionButtonDoNotPressIt) {
  Open();
  QWidget* close = Control("closebtn");
  // The focus policy lets the button take the keyboard focus, so Return and Space go straight to
  // it. The window must stay open and the main window must hear nothing.
  close->setFocusPolicy(Qt::StrongFocus);
  close->setFocus();
  QTest::keyClick(close, Qt::Key_Return);
  QTest::keyClick(close, Qt::Key_Space);
  Pump(milliseconds(100));
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(TakeMainMessages(UM_PLAY_CLOSED).empty());
}

TEST_F(PlayWndTest, NothingReachesTheBlankPage) {
  Open();
  ASSERT_TRUE(PlayMovie(Movie("black.swf"), PageAddress("black.html")));
  // The title confirms the blank page is the one loaded. It defines the same three player
  // functions as the video page, so an empty record below means nothing was forwarded.
  EXPECT_EQ(Js("document.title"), "blank");
  QTest::keyClick(List(), Qt::Key_Space);
  Flash()->OnKeyDown(VK_LEFT);
  Flash()->OnKeyDown(VK_RIGHT);
  // The pause gives any forwarded call time to arrive before the page's record is read.
  Pump(milliseconds(300));
  EXPECT_EQ(Js("calls.join()"), "");
}

TEST_F(PlayWndTest, KeysReachThePlayerOnlyWhileItIsShown) {
  Open();
  ASSERT_TRUE(PlayMovie(Movie("QuillonVideoPlayer.swf?a=1"), PageAddress("QuillonVideoPlayer.html?a=1")));
  Flash()->hide();
  // With the player hidden, OnKeyDown still returns true for Space, yet the page must show no call
  // once it is visible again.
  EXPECT_TRUE(window_->OnKeyDown(VK_SPACE));  // still the window's key: swallowed
  Pump(milliseconds(200));
  Flash()->show();
  EXPECT_EQ(Js("calls.join()"), "");
  EXPECT_TRUE(window_->OnKeyDown(VK_RIGHT));
  EXPECT_TRUE(WaitFor([&] { return Js("calls.join()") == "wind"; }));
  // A letter is not one of the window's keys, so OnKeyDown returns false for it.
  EXPECT_FALSE(window_->OnKeyDown('A'));
}

TEST_F(PlayWndTest, AMissingPlayerPageTellsTheMainWindowAndKeepsThePage) {
  Open();
  ASSERT_TRUE(PlayMovie(Movie("QuillonVideoPlayer.swf?a=1"), PageAddress("QuillonVideoPlayer.html?a=1")));
  // Drains what opening and the first movie left in the queue, so the count below covers just the
  // request for DocumentPlayer, whose page the fixture never wrote.
  TakeMainMessages(UM_FLASH_MISSING);
  PostMessage(FindWindow(kFlashWndClass), UM_FLASH_SET_MOVIE, 0, 0,
              std::make_unique<TextPayload>(Movie("DocumentPlayer.swf?courseId=101&fileId=14")));
  std::vector<Message> missing = TakeMainMessages(UM_FLASH_MISSING, std::chrono::seconds(5));
  ASSERT_EQ(missing.size(), 1u);
  // The test pins both values the main window receives: wParam must be 1 and lParam nonzero.
  EXPECT_EQ(missing[0].wParam, 1);
  EXPECT_NE(missing[0].lParam, 0);  // the main window shows its hint
  // The blank page was loaded first; the missing one never became the movie.
  EXPECT_EQ(Flash()->CurrentMovie(), Movie("black.swf"));
}

TEST_F(PlayWndTest, WithoutTheBlankPageNoMovieLoads) {
  // The blank page is removed before Open. Then even the video page, which does exist, must not
  // become the movie, and one UM_FLASH_MISSING reports it.
  std::filesystem::remove(folders_.program() + "Flash/black.html");
  Open();
  PostMessage(FindWindow(kFlashWndClass), UM_FLASH_SET_MOVIE, 0, 0,
              std::make_unique<TextPayload>(Movie("QuillonVideoPlayer.swf?fileId=11")));
  EXPECT_EQ(TakeMainMessages(UM_FLASH_MISSING, std::chrono::seconds(5)).size(), 1u);
  EXPECT_NE(Flash()->CurrentMovie(), Movie("QuillonVideoPlayer.swf?fileId=11"));
  // An empty address changes nothing and tells nobody.
  EXPECT_FALSE(Flash()->SetMovie(""));
  Pump(milliseconds(50));
  EXPECT_TRUE(TakeMainMessages(UM_FLASH_MISSING).empty());
}

TEST_F(PlayWndTest, TheMouseIsRefusedWhilePlaybackSaysSoAndTheRightButtonAlways) {
  Open();
  ASSERT_TRUE(PlayMovie(Movie("QuillonVideoPlayer.swf?a=1"), PageAddress("QuillonVideoPlayer.html?a=1")));
  QWidget* view = Player()->View()->focusProxy();
  ASSERT_NE(view, nullptr);
  const QPoint middle = view->rect().center();
  ASSERT_TRUE(FocusPage());
  // The block is posted, so waiting on MouseAllowed makes sure it was handled before the clicks
  // are made.
  PostMessage(FindWindow(kFlashWndClass), UM_FLASH_BLOCK_MOUSE);
  ASSERT_TRUE(WaitFor([&] { return !Flash()->MouseAllowed(); }));
  QTest::mouseClick(view, Qt::LeftButton, {}, middle);
  QTest::mouseClick(view, Qt::RightButton, {}, middle);
  PostMessage(FindWindow(kFlashWndClass), UM_FLASH_ALLOW_MOUSE);
  ASSERT_TRUE(WaitFor([&] { return Flash()->MouseAllowed(); }));
  // After the mouse is allowed again, the right button is still refused; just the left press
  // reaches the page, recorded as button 0.
  QTest::mouseClick(view, Qt::RightButton, {}, middle);
  QTest::mouseClick(view, Qt::LeftButton, {}, middle);
  ASSERT_TRUE(WaitFor([&] { return Js("downs.join()") == "0"; }));
  // Looking a second time after the pause catches a refused press that arrives late; "0" must
  // remain the one record.
  Pump(milliseconds(200));
  EXPECT_EQ(Js("downs.join()"), "0");
}

TEST_F(PlayWndTest, FocusInThePlayerBringsTheFoldingTabToTheTop) {
  Open();
  CFolderWnd* folder = window_->FolderWindow();
  ASSERT_NE(folder, nullptr);
  // Lowering moves the tab away from the end of its parent's children, the place Qt gives to the
  // sibling drawn on top.
  folder->lower();
  QWidget* parent = folder->parentWidget();
  ASSERT_NE(parent->children().last(), folder);
  QWidget* view = Player()->View()->focusProxy();
  ASSERT_NE(view, nullptr);
  window_->activateWindow();
  List()->setFocus();
  // Focus goes to the list first, so the move into the player's view is a real focus change. After
  // it, the tab must be raised back to the last place.
  view->setFocus();
  EXPECT_TRUE(WaitFor([&] { return parent->children().last() == folder; }));
}

TEST_F(PlayWndTest, ClickingAFilePostsPlayItemWithItsIdsAndTheCourse) {
  Open(11);
  CQLListElementUI* file = List()->FindElement(101, 13);
  ASSERT_NE(file, nullptr);
  // The click lands inside the row, 24 pixels down. File 13 is in the chapter opened for file 11,
  // so it is visible and can be hit.
  QTest::mouseClick(file, Qt::LeftButton, {}, QPoint(100, 24));
  std::vector<Message> play = TakeMainMessages(UM_PLAY_ITEM, std::chrono::seconds(5));
  ASSERT_EQ(play.size(), 1u);
  auto* payload = PayloadAs<CoursePlayPayload>(play[0]);
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->item->courseid, 101);
  EXPECT_EQ(payload->item->fileid, 13);
  // File 13 was built with file type 0, and the posted item carries dstate 1. The course comes
  // along whole, with its three top children.
  EXPECT_EQ(payload->item->filetype, 0);
  EXPECT_EQ(payload->item->dstate, 1);
  EXPECT_EQ(payload->course->itemtype, 1);
  EXPECT_EQ(payload->course->courseid, 101);
  ASSERT_EQ(payload->course->children.size(), 3u);
  // The click selected the row; the playing mark waits for playback to switch.
  EXPECT_TRUE(file->IsSelected());
  EXPECT_FALSE(file->IsPlaying());
  EXPECT_TRUE(List()->FindElement(101, 11)->IsPlaying());
  // The chapter holding it stays open.
  EXPECT_EQ(VisibleFileIds(List()), (std::vector<int>{26, 1, 2, 11, 12, 4, 25, 13, 14, 3}));
}

TEST_F(PlayWndTest, ChaptersOpenOneAtATimeAndSectionsIgnoreClicks) {
  Open(11);
  CCourseListView* list = List();
  // FindElement finds file rows but gave nullptr for chapter id 1 in the list tests, so chapters
  // and sections are matched here by item type and id together.
  auto rowOf = [&](int itemType, int id) -> CQLListElementUI* {
    for (int i = 0; i < list->Count(); ++i) {
      if (list->ElementAt(i)->FileId() == id && list->ElementAt(i)->Item().itemtype == itemType)
        return list->ElementAt(i);
    }
    return nullptr;
  };
  // Clicking section 2 must change nothing: the same ten rows stay visible.
  QTest::mouseClick(rowOf(3, 2), Qt::LeftButton, {}, QPoint(100, 24));
  EXPECT_EQ(VisibleFileIds(list), (std::vector<int>{26, 1, 2, 11, 12, 4, 25, 13, 14, 3}));
  QTest::mouseClick(rowOf(2, 3), Qt::LeftButton, {}, QPoint(100, 24));
  // Opening chapter 3 closes chapter 1 and hides its whole subtree, leaving 15 and 19 below
  // chapter 3.
  EXPECT_EQ(VisibleFileIds(list), (std::vector<int>{26, 1, 3, 15, 19}));
  EXPECT_TRUE(rowOf(2, 3)->IsExpanded());
  EXPECT_FALSE(rowOf(2, 1)->IsExpanded());
  EXPECT_TRUE(rowOf(2, 3)->IsSelected());
  QTest::mouseClick(rowOf(2, 3), Qt::LeftButton, {}, QPoint(100, 24));
  // A second click on the open chapter closes it, so no chapter is open. No click in this test may
  // post UM_PLAY_ITEM.
  EXPECT_EQ(VisibleFileIds(list), (std::vector<int>{26, 1, 3}));
  EXPECT_EQ(list->ExpandedIndex(), -1);
  EXPECT_TRUE(TakeMainMessages(UM_PLAY_ITEM).empty());
}

TEST_F(PlayWndTest, SwitchingTheFileMovesThePlayingMarkAndAnotherCourseRefillsTheList) {
  Open(11);
  auto course = DemoCourse();
  // children[2]->children[0] is file 15, the first file of chapter 3.
  const CourseFileItem& file15 = *course->children[2]->children[0];
  // SendMessage is handled before it returns, so the checks that follow need no wait. The course
  // stays the same, so the list keeps its 12 rows while the mark, the selection and the open
  // chapter move to file 15.
  SendMessage(window_->GetHWND(),
              Message(UM_SWITCH_PLAY_FILE, 0, 0, std::make_unique<CoursePlayPayload>(file15, *course)));
  CCourseListView* list = List();
  EXPECT_EQ(list->Count(), 12);
  EXPECT_FALSE(list->FindElement(101, 11)->IsPlaying());
  EXPECT_TRUE(list->FindElement(101, 15)->IsPlaying());
  EXPECT_TRUE(list->FindElement(101, 15)->IsSelected());
  EXPECT_FALSE(list->FindElement(101, 11)->IsSelected());
  EXPECT_EQ(VisibleFileIds(list), (std::vector<int>{26, 1, 3, 15, 19}));
  EXPECT_EQ(window_->PlayingItem().fileid, 15);

  // Another course: its own tree and name.
  auto other = Item(1, 0, "数据结构 Data Structures");
  // Item always sets course 101, so each node of the other course is given 102 by hand.
  other->courseid = 102;
  CourseFileItem& chapter = other->AddChild(Item(2, 30, "第一章 线性表"));
  chapter.courseid = 102;
  chapter.AddChild(Item(4, 31, "链表 Linked lists")).courseid = 102;
  other->AddChild(Item(4, 33, "树 Trees")).courseid = 102;
  const CourseFileItem& trees = *other->children[1];
  // This message is posted, so the test waits for the course to change. The list is then rebuilt
  // with three rows: chapter 30 closed over file 31, and file 33 at the top.
  PostMessage(window_->GetHWND(), UM_SWITCH_PLAY_FILE, 0, 0, std::make_unique<CoursePlayPayload>(trees, *other));
  ASSERT_TRUE(WaitFor([&] { return window_->Course().courseid == 102; }));
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(VisibleFileIds(list), (std::vector<int>{30, 33}));
  EXPECT_TRUE(list->FindElement(102, 33)->IsPlaying());
  EXPECT_EQ(Control("coursename")->GetText(), "正在播放 : 数据结构 Data Structures");
}

TEST_F(PlayWndTest, TheFoldingTabFoldsTheListAndBringsItBack) {
  Open();
  CFolderWnd* folder = window_->FolderWindow();
  auto* tab = folder->PaintManager().FindControlAs<COptionUI>("foldCourseList");
  ASSERT_NE(tab, nullptr);
  QWidget* content = window_->PaintManager().Root();
  CControlUI* column = Control("CourseListVer");
  auto* container = window_->PaintManager().FindControlAs<CWinContainerUI>("flashwnd");
  const int playerWidth = container->width();
  // The tab sits 300 inside the right edge, the same amount the player gains when the list folds.
  // It is centred in the height left under the title.
  EXPECT_EQ(folder->x(), content->width() - folder->width() - 300);
  CControlUI* title = Control("title");
  EXPECT_EQ(folder->y(), title->height() + (content->height() - title->height()) / 2 - folder->height() / 2);

  QTest::mouseClick(tab, Qt::LeftButton);
  EXPECT_TRUE(column->isHidden());
  EXPECT_EQ(folder->x(), content->width() - folder->width());
  // The container's growth may come after the click, hence the wait; the Flash window must then
  // match its width.
  ASSERT_TRUE(WaitFor([&] { return container->width() == playerWidth + 300; }));
  EXPECT_EQ(Flash()->width(), container->width());  // the player follows its container

  QTest::mouseClick(tab, Qt::LeftButton);
  EXPECT_FALSE(column->isHidden());
  EXPECT_EQ(folder->x(), content->width() - folder->width() - 300);
  EXPECT_TRUE(WaitFor([&] { return container->width() == playerWidth; }));
}

TEST_F(PlayWndTest, CloseButtonAndCloseCommandTellTheMainWindow) {
  // Runs once for each way of closing. Each pass opens a fresh window, since the previous one is
  // destroyed and window_ falls back to null.
  for (bool button : {true, false}) {
    SCOPED_TRACE(button ? "close button" : "close command");
    Open();
    if (button) {
      QTest::mouseClick(Control("closebtn"), Qt::LeftButton);
    } else {
      window_->SendSysCommand(SC_CLOSE);
    }
    EXPECT_EQ(TakeMainMessages(UM_PLAY_CLOSED, std::chrono::seconds(5)).size(), 1u);
    EXPECT_TRUE(WaitFor([&] { return window_.isNull(); }));
    // Once closed, none of the three window classes can be found any more.
    EXPECT_EQ(FindWindow(kPlayWndClass), kNoWindow);
    EXPECT_EQ(FindWindow(kFlashWndClass), kNoWindow);
    EXPECT_EQ(FindWindow(kFolderWndClass), kNoWindow);
  }
}

TEST_F(PlayWndTest, ClosingByTheMainWindowsRequestTellsNobody) {
  Open();
  // WM_CLOSE posted from outside stands for the main window's request; closing this way must not
  // send UM_PLAY_CLOSED back.
  PostMessage(window_->GetHWND(), WM_CLOSE);
  EXPECT_TRUE(WaitFor([&] { return window_.isNull(); }));
  EXPECT_TRUE(TakeMainMessages(UM_PLAY_CLOSED).empty());
}

TEST_F(PlayWndTest, PlaybackOpensOneWindowAndSwitchesItAfterwards) {
  // The host gets no parent, the fixture's port and "en" as the interface language.
  CPlayWindows host(
      nullptr, [this] { return port_; }, "en");
  auto course = DemoCourse();
  const CourseFileItem& first = *course->children[1]->children[0]->children[0];  // file 11
  const CourseFileItem& second = *course->children[0];                           // file 26
  ASSERT_TRUE(host.OpenPlayWindow(*course, first));
  // Kept in window_ so TearDown closes it.
  window_ = host.PlayWindow();
  ASSERT_NE(window_, nullptr);
  EXPECT_TRUE(window_->isVisible());
  // The second open must reuse the same window and just switch its file, playing mark included.
  ASSERT_TRUE(host.OpenPlayWindow(*course, second));
  EXPECT_EQ(host.PlayWindow(), window_.data());
  EXPECT_EQ(window_->PlayingItem().fileid, 26);
  EXPECT_TRUE(List()->FindElement(101, 26)->IsPlaying());
  host.ShowPlayWindow();
  EXPECT_TRUE(window_->isVisible());
  // Its pages speak the interface language, unless a movie names one.
  EXPECT_TRUE(PlayMovie(Movie("QuillonVideoPlayer.swf?a=1"), PageAddress("QuillonVideoPlayer.html?a=1&lang=en")));
  EXPECT_TRUE(PlayMovie(Movie("QuillonVideoPlayer.swf?lang=zh"), PageAddress("QuillonVideoPlayer.html?lang=zh")));
}

TEST(WinContainer, LetterBoxesToTheRatioAndShowsAPendingWindowOnceItHasAnArea) {
  GuiApp();
  QWidget window;
  window.resize(600, 500);
  auto* box = new CWinContainerUI(&window);
  CWinContainerUI& container = *box;
  // The container starts with no area, so a window set now cannot be shown yet.
  container.setGeometry(0, 0, 0, 0);
  window.show();
  fprintf(stderr, "container %dx%d\n", container.width(), container.height());
  auto* hosted = new QWidget;
  container.SetWindow(hosted);
  EXPECT_TRUE(container.IsShowPending());
  EXPECT_TRUE(hosted->isHidden());
  EXPECT_TRUE(hosted->isHidden());  // still without an area
  container.resize(400, 400);
  // Resizing to 400 by 400 gives the container an area. The pending window is shown and fills it,
  // as no ratio is set yet.
  EXPECT_FALSE(container.IsShowPending());
  EXPECT_FALSE(hosted->isHidden());
  EXPECT_EQ(hosted->geometry(), QRect(0, 0, 400, 400));
  container.SetAspectRatio(16, 9);
  // At 16:9 in 400 by 400 the width limits: the height is 400 × 9 / 16 = 225, and centring gives
  // (400 − 225) / 2 = 87.5, taken as 87.
  EXPECT_EQ(hosted->geometry(), QRect(0, 87, 400, 225));
  // At 500 by 100 the height limits instead, and the x of 161 is (500 − 178) / 2.
  container.resize(500, 100);
  EXPECT_EQ(hosted->geometry(), QRect(161, 0, 178, 100));  // 100 × 16 / 9 = 177.8 → 178, centred
  container.SetWindow(hosted);                             // a new window resets the ratio
  EXPECT_EQ(hosted->geometry(), QRect(0, 0, 500, 100));
}

}  // namespace
}  // namespace orin::test
