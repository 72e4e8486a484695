#include "ui/logic/play_window_rules.h"

#include <gtest/gtest.h>

#include "app/language.h"
#include "platform/window_messages.h"

namespace orin {
namespace {

TEST(PlayerPage, MovieAddressesOfTheTemplatesMapToPagesWithTheirQueryUnchanged) {
  struct Case {
    const char* movie;
    const char* address;  // "" when the movie is refused
    bool blank;
  };
  // Accepted movies lose everything before the Flash folder, whatever the separator or drive.
  // ".swf" becomes ".html", and the query is kept byte for byte, even "&&". "flash/Black.SWF?"
  // shows that the folder name and extension are matched regardless of case, the name keeps its
  // case, and an empty query is dropped. Refused movies include empty or dotted names, spaces,
  // percent signs, subfolders, other folders and non-movies. In the last case the "/Flash/y.swf"
  // inside the query does not count.
  const Case cases[] = {
      {"/opt/orin/Flash/"
       "QuillonVideoPlayer.swf?mediaServerRoot=http%3A%2F%2F127.0.0.1%3A4711%2F&fileName=a.flv&fileType=1",
       "http://127.0.0.1:4711/Flash/"
       "QuillonVideoPlayer.html?mediaServerRoot=http%3A%2F%2F127.0.0.1%3A4711%2F&fileName=a.flv&fileType=1",
       false},
      {"Flash/threeScreens.swf?courseId=1&fileId=2&&slaveFileId=3&start=0",
       "http://127.0.0.1:4711/Flash/threeScreens.html?courseId=1&fileId=2&&slaveFileId=3&start=0", false},
      {"C:\\Orin\\Flash\\DocumentPlayer.swf?lastPage=-1", "http://127.0.0.1:4711/Flash/DocumentPlayer.html?lastPage=-1",
       false},
      {"/opt/orin/Flash/black.swf", "http://127.0.0.1:4711/Flash/black.html", true},
      {"flash/Black.SWF?", "http://127.0.0.1:4711/Flash/Black.html", true},
      {"", "", false},
      {"QuillonVideoPlayer.swf?x=1", "", false},  // no Flash folder
      {"/opt/orin/Other/QuillonVideoPlayer.swf", "", false},
      {"/opt/orin/Flash/player.html?x=1", "", false},  // not a movie
      {"/opt/orin/Flash/.swf", "", false},
      {"/opt/orin/Flash/.hidden.swf", "", false},
      {"/opt/orin/Flash/a b.swf", "", false},
      {"/opt/orin/Flash/a%2F..%2Fb.swf", "", false},
      {"/opt/orin/Flash/sub/x.swf", "", false},  // only the folder itself
      {"/opt/orin/Flash/x.swf?next=/Flash/y.swf", "http://127.0.0.1:4711/Flash/x.html?next=/Flash/y.swf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    const std::optional<PlayerPage> page = PlayerPageForMovie(c.movie);
    if (std::string(c.address).empty()) {
      EXPECT_FALSE(page.has_value());
      continue;
    }
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(PlayerPageAddress(*page, 4711), c.address);
    EXPECT_EQ(page->blank, c.blank);
  }
}

// Only ports 1 to 65535 give an address; -1, 0 and 65536 give an empty string. The target path
// without a host is still available.
TEST(PlayerPage, NoAddressWithoutAMediaServerPort) {
  const PlayerPage page = *PlayerPageForMovie("Flash/black.swf");
  EXPECT_EQ(PlayerPageTarget(page), "/Flash/black.html");
  EXPECT_EQ(PlayerPageAddress(page, -1), "");
  EXPECT_EQ(PlayerPageAddress(page, 0), "");
  EXPECT_EQ(PlayerPageAddress(page, 65536), "");
  EXPECT_EQ(PlayerPageAddress(page, 65535), "http://127.0.0.1:65535/Flash/black.html");
}

// The language goes in as "lang=" after "&" when a query exists, otherwise after "?". It is
// skipped when the movie already has a lang parameter in any position. "slang" does not count as
// one, and an empty language adds nothing.
TEST(PlayerPage, TheInterfaceLanguageGoesToThePageUnlessTheMovieNamesOne) {
  struct Case {
    const char* movie;
    const char* language;
    const char* address;
  };
  const Case cases[] = {
      {"Flash/black.swf", "en", "http://127.0.0.1:80/Flash/black.html?lang=en"},
      {"Flash/DocumentPlayer.swf?courseId=1&fileId=2", "zh",
       "http://127.0.0.1:80/Flash/DocumentPlayer.html?courseId=1&fileId=2&lang=zh"},
      {"Flash/DocumentPlayer.swf?courseId=1&lang=en", "zh",
       "http://127.0.0.1:80/Flash/DocumentPlayer.html?courseId=1&lang=en"},
      {"Flash/DocumentPlayer.swf?lang=en&courseId=1", "zh",
       "http://127.0.0.1:80/Flash/DocumentPlayer.html?lang=en&courseId=1"},
      // Another parameter ending in "lang" is not the language.
      {"Flash/DocumentPlayer.swf?slang=x", "en", "http://127.0.0.1:80/Flash/DocumentPlayer.html?slang=x&lang=en"},
      {"Flash/DocumentPlayer.swf?courseId=1", "", "http://127.0.0.1:80/Flash/DocumentPlayer.html?courseId=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    EXPECT_EQ(PlayerPageAddress(*PlayerPageForMovie(c.movie), 80, c.language), c.address);
  }
  // Only Simplified Chinese maps to "zh"; English and German both map to "en".
  EXPECT_EQ(PlayerPageLanguage(CLanguage::kSimpleChinese), "zh");
  EXPECT_EQ(PlayerPageLanguage(CLanguage::kEnglish), "en");
  EXPECT_EQ(PlayerPageLanguage(CLanguage::kGerman), "en");
}

// Enter and Esc are swallowed. Space and the left and right arrows go to the page and name its
// functions. Any other key, such as up or 'A', passes, and has no function name.
TEST(PlayerKeys, EnterAndEscAreSwallowedSpaceAndArrowsGoToThePage) {
  EXPECT_EQ(ClassifyPlayerKey(VK_RETURN), PlayerKey::Swallow);
  EXPECT_EQ(ClassifyPlayerKey(VK_ESCAPE), PlayerKey::Swallow);
  EXPECT_EQ(ClassifyPlayerKey(VK_SPACE), PlayerKey::Player);
  EXPECT_EQ(ClassifyPlayerKey(VK_LEFT), PlayerKey::Player);
  EXPECT_EQ(ClassifyPlayerKey(VK_RIGHT), PlayerKey::Player);
  EXPECT_EQ(ClassifyPlayerKey(38), PlayerKey::Pass);  // up
  EXPECT_EQ(ClassifyPlayerKey('A'), PlayerKey::Pass);
  EXPECT_STREQ(PlayerKeyFunction(VK_SPACE), "spaceInterface");
  EXPECT_STREQ(PlayerKeyFunction(VK_LEFT), "rewindInterface");
  EXPECT_STREQ(PlayerKeyFunction(VK_RIGHT), "windInterface");
  EXPECT_EQ(PlayerKeyFunction(VK_RETURN), nullptr);
}

// Every node belongs to course 101. In these tests item type 1 is the course, 2 a chapter, 3 a
// section and 4 a file, matching the layout comment below.
std::unique_ptr<CourseFileItem> Node(int itemType, int fileId) {
  auto node = std::make_unique<CourseFileItem>();
  node->itemtype = itemType;
  node->fileid = fileId;
  node->courseid = 101;
  return node;
}

// course: file 26; chapter 1 { section 2 { file 11, section 4 { file 25 } }, file 13 }; chapter 3 { file 15 }
std::unique_ptr<CourseFileItem> DemoCourse() {
  auto course = Node(1, 0);
  course->AddChild(Node(4, 26));
  CourseFileItem& chapter = course->AddChild(Node(2, 1));
  CourseFileItem& section = chapter.AddChild(Node(3, 2));
  section.AddChild(Node(4, 11));
  // AddChild returns the new child, so the chained call nests file 25 inside section 4.
  section.AddChild(Node(3, 4)).AddChild(Node(4, 25));
  chapter.AddChild(Node(4, 13));
  course->AddChild(Node(2, 3)).AddChild(Node(4, 15));
  return course;
}

TEST(CourseTree, FilesAreFoundDepthFirstWithTheirTopLevelItem) {
  const auto course = DemoCourse();
  struct Case {
    int fileId;
    int topLevelId;  // -1: none
  };
  // File 26 sits directly under the course, so it is its own top-level item. Chapter and section
  // ids 1 and 2 are not files, so both searches give null, as do 0 and 99.
  const Case cases[] = {{26, 26}, {11, 1}, {25, 1}, {13, 1}, {15, 3}, {2, -1}, {1, -1}, {0, -1}, {99, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileId);
    const CourseFileItem* top = FindTopLevelItemOf(*course, c.fileId);
    const CourseFileItem* file = FindCourseFile(*course, c.fileId);
    if (c.topLevelId < 0) {
      EXPECT_EQ(top, nullptr);
      EXPECT_EQ(file, nullptr);
      continue;
    }
    ASSERT_NE(top, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(top->fileid, c.topLevelId);
    EXPECT_EQ(file->fileid, c.fileId);
    EXPECT_EQ(file->itemtype, 4);
  }
}

// Id 0 means the first file in depth-first order. Once file 26 is erased, that becomes file 11 two
// levels down. An unknown id does not fall back to the first file, and a tree without files gives
// null.
TEST(CourseTree, FileIdZeroPlaysTheFirstFileDepthFirstAtAnyLevel) {
  auto course = DemoCourse();
  EXPECT_EQ(FindFileToPlay(*course, 0)->fileid, 26);  // at the top level
  EXPECT_EQ(FindFileToPlay(*course, 13)->fileid, 13);
  EXPECT_EQ(FindFileToPlay(*course, 99), nullptr);
  course->children.erase(course->children.begin());
  EXPECT_EQ(FindFileToPlay(*course, 0)->fileid, 11);  // inside a section of a chapter
  auto empty = Node(1, 0);
  empty->AddChild(Node(2, 1)).AddChild(Node(3, 2));
  EXPECT_EQ(FindFileToPlay(*empty, 0), nullptr);
}

// A section with id 7 comes first, but both searches skip it and return the file with id 7.
TEST(CourseTree, ASectionIdEqualToAFileIdIsNotTheFile) {
  auto course = Node(1, 0);
  course->AddChild(Node(3, 7)).AddChild(Node(4, 8));
  course->AddChild(Node(4, 7));
  EXPECT_EQ(FindTopLevelItemOf(*course, 7), course->children[1].get());
  EXPECT_EQ(FindCourseFile(*course, 7), course->children[1].get());
}

// File types 0, 3 and 4 have icons; types 1 and 2 get an empty string.
TEST(CourseListIcons, FlashVideoAndLessonIconsByFileType) {
  EXPECT_EQ(CourseFileIcon(0), "file='OrinPlayer.png' source='390,30,418,58' dest='0,10,28,38'");
  EXPECT_EQ(CourseFileIcon(3), "file='OrinPlayer.png' source='30,0,58,28' dest='0,10,28,38'");
  EXPECT_EQ(CourseFileIcon(4), "file='OrinPlayer.png' source='90,0,118,28' dest='0,10,28,38'");
  EXPECT_EQ(CourseFileIcon(1), "");
  EXPECT_EQ(CourseFileIcon(2), "");
}

// Shown, x is 1000 - 16 - 300 = 684; folded, it is 1000 - 16 = 984. In both states y is 40 + 300 -
// 30 = 310.
TEST(FolderWindow, SitsAtTheListsEdgeHalfwayDownBelowTheTitle) {
  // 1000 x 640 window, title 40 high, list 300 wide, tab 16 x 60.
  FolderPlacement shown = PlaceFolderWindow(1000, 640, 40, 300, true, 16, 60);
  EXPECT_EQ(shown.x, 1000 - 16 - 300);
  EXPECT_EQ(shown.y, 40 + 300 - 30);
  FolderPlacement folded = PlaceFolderWindow(1000, 640, 40, 300, false, 16, 60);
  EXPECT_EQ(folded.x, 1000 - 16);
  EXPECT_EQ(folded.y, shown.y);
}

TEST(NowPlaying, PrefixesTheCourseName) { EXPECT_EQ(NowPlayingText("Python 入门"), "正在播放 : Python 入门"); }

}  // namespace
}  // namespace orin
