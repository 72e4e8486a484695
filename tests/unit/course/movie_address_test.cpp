// The movie address of each kind of course file, byte for byte, and the address rewrites and box
// texts around it.
#include "course/movie_address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/conversions.h"
#include "course/download_manager.h"
#include "course/interface_text.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

// Builds lesson 15 of course 101; the slave file id is 16 only when a slave type is given and 0
// otherwise, so the single-screen cases carry no slave file.
CourseFileItem Lesson(int fileType, int slaveFileType) {
  CourseFileItem item;
  item.courseid = 101;
  item.fileid = 15;
  item.slavefileid = slaveFileType ? 16 : 0;
  item.filetype = fileType;
  item.slavefiletype = slaveFileType;
  item.webtype = "oc";
  item.itemtype = 4;
  item.docpages = 3;
  return item;
}

// Start second 120, last page 4, port 40123 and the user name are values that the templates must
// echo back unchanged.
MovieRequest Request() {
  MovieRequest request;
  request.programFolder = "/opt/orin/";
  request.mediaServerPort = 40123;
  request.userName = "zhangsan";
  request.start = 120;
  request.lastPage = 4;
  return request;
}

// "http%3A%2F%2F127%2E0%2E0%2E1%3A40123%2F"
const std::string kRoot = UrlEncode("http://127.0.0.1:40123/");
// The data-centre tail for an empty table; it ends every expected address here, because none of
// these requests carries data-centre entries.
const std::string kEmptyList = "&idc=" + UrlEncode("{\"list\":[]}");

// File type 3 with no slave selects the video player. fileName is the last path segment of the
// main address, and the whole main address is repeated url-encoded as downloadUrl, where even "."
// and "-" are escaped.
TEST(MovieAddress, VideoTemplate) {
  FileLinks links;
  links.mainAddress = "http://dc.example/media/video/lesson-a.flv";
  EXPECT_EQ(BuildMovieAddress(Lesson(3, 0), links, Request()),
            "/opt/orin/Flash/QuillonVideoPlayer.swf?mediaServerRoot=" + kRoot +
                "&fileName=lesson-a.flv&fileType=3&start=120&currentUser=zhangsan&courseId=101&fileId=15"
                "&downloadUrl=http%3A%2F%2Fdc%2Eexample%2Fmedia%2Fvideo%2Flesson%2Da%2Eflv" +
                kEmptyList);
}

// File type 2 selects the document player; downloadUrl is the main address cut after its last
// slash, the folder holding page1.swf, and length comes from documentLength.
TEST(MovieAddress, DocumentTemplateNamesTheFolderOfItsMovies) {
  FileLinks links;
  links.mainAddress = "http://dc/media/doc/14/page1.swf";
  links.documentLength = 3;
  EXPECT_EQ(
      BuildMovieAddress(Lesson(2, 0), links, Request()),
      "/opt/orin/Flash/DocumentPlayer.swf?mediaServerRoot=" + kRoot +
          "&courseId=101&fileId=15&fileType=2&lastPage=4&length=3&downloadUrl=http%3A%2F%2Fdc%2Fmedia%2Fdoc%2F14%2F" +
          kEmptyList);
}

// Main type 1 with slave type 2 selects the three-screen player; pdfUrl is the slave address cut
// to its folder. The doubled "&" before slaveFileId belongs to the expected bytes, and xmlFileType
// is 5 although no item field holds 5.
TEST(MovieAddress, ThreeScreenTemplateWithItsDoubleAmpersand) {
  FileLinks links;
  links.mainAddress = "http://dc/media/video/lesson-b.flv";
  links.slaveAddress = "http://dc/media/doc/16/page1.swf";
  links.documentLength = 3;
  EXPECT_EQ(BuildMovieAddress(Lesson(1, 2), links, Request()),
            "/opt/orin/Flash/threeScreens.swf?mediaServerRoot=" + kRoot +
                "&videoName=lesson-b.flv&videoFileType=1&pdfFileType=2&xmlFileType=5&courseId=101&fileId=15"
                "&&slaveFileId=16&start=120&type=oc&currentUser=zhangsan&lastPage=4&docLength=3"
                "&videoUrl=http%3A%2F%2Fdc%2Fmedia%2Fvideo%2Flesson%2Db%2Eflv"
                "&pdfUrl=http%3A%2F%2Fdc%2Fmedia%2Fdoc%2F16%2F" +
                kEmptyList);
}

// A port of -1 is written into the root as it is, giving ":-1". The logo parameters come after
// downloadUrl and before idc, and the logo path is url-encoded, its space included.
TEST(MovieAddress, PlayLogoOnlyWithAPathAndNoServerGivesPortMinusOne) {
  FileLinks links;
  links.mainAddress = "http://dc/v.flv";
  MovieRequest request = Request();
  request.mediaServerPort = -1;
  request.logo = {true, "http://school/logo 1.png", 2};
  const std::string address = BuildMovieAddress(Lesson(1, 0), links, request);
  EXPECT_NE(address.find("mediaServerRoot=" + UrlEncode("http://127.0.0.1:-1/") + "&"), std::string::npos);
  EXPECT_NE(address.find("&downloadUrl=http%3A%2F%2Fdc%2Fv%2Eflv&showPlayLogo=true&playLogoPath=" +
                         UrlEncode("http://school/logo 1.png") + "&playLogoLocation=2&idc="),
            std::string::npos)
      << address;

  // The logo parameters are left out when the path is empty, and also when the show flag is off.
  request.logo = {true, "", 2};
  EXPECT_EQ(BuildMovieAddress(Lesson(1, 0), links, request).find("showPlayLogo"), std::string::npos);
  request.logo = {false, "http://school/logo.png", 2};
  EXPECT_EQ(BuildMovieAddress(Lesson(1, 0), links, request).find("showPlayLogo"), std::string::npos);
}

// File type 0 matches no template, so only the program folder and the data-centre tail remain.
TEST(MovieAddress, OtherFileTypesGetNoTemplate) {
  FileLinks links;
  links.mainAddress = "http://dc/v.flv";
  EXPECT_EQ(BuildMovieAddress(Lesson(0, 0), links, Request()), "/opt/orin/" + kEmptyList);
}

// The main address is compared with each entry's URL. A match on the first entry adds no
// defaultIdc, a later match names that entry url-encoded, and no match names none; the whole table
// is always listed in idc, in table order.
TEST(MovieAddress, DefaultDataCentreIsTheFirstLaterEntryInTheMainAddress) {
  const IdcTable table = {{"a-first", "http://127.0.0.1:8363/"},
                          {"b-second", "http://127.0.0.1:8361/"},
                          {"c-third", "http://127.0.0.1:8362/"}};
  const std::string list =
      "{\"list\":[{\"idcFullname\":\"a-first\",\"idcUrl\":\"http://127.0.0.1:8363/\"},"
      "{\"idcFullname\":\"b-second\",\"idcUrl\":\"http://127.0.0.1:8361/\"},"
      "{\"idcFullname\":\"c-third\",\"idcUrl\":\"http://127.0.0.1:8362/\"}]}";
  struct Case {
    const char* name;
    const char* mainAddress;
    std::string defaultIdc;
  } cases[] = {
      {"first entry is never named", "http://127.0.0.1:8363/media/v.flv", ""},
      {"second entry", "http://127.0.0.1:8361/media/v.flv", "&defaultIdc=b%2Dsecond"},
      {"third entry", "http://127.0.0.1:8362/media/v.flv", "&defaultIdc=c%2Dthird"},
      {"no entry", "http://elsewhere/media/v.flv", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataCentrePart(table, c.mainAddress), c.defaultIdc + "&idc=" + UrlEncode(list)) << c.name;
  }
  // An empty table still yields idc with an empty list.
  EXPECT_EQ(DataCentrePart({}, "http://x/"), kEmptyList);
}

// CutCourseQuery removes everything from "courseId=" to the end together with the single character
// before it, whether "?" or "&". An address without it is unchanged, and one starting with it
// becomes empty.
TEST(MovieAddress, CourseQueryIsCutWithTheCharacterBeforeIt) {
  struct Case {
    const char* address;
    const char* cut;
  } cases[] = {
      {"http://dc/media/video/a.flv?courseId=101&fileId=11", "http://dc/media/video/a.flv"},
      {"http://dc/media/video/a.flv?x=1&courseId=101", "http://dc/media/video/a.flv?x=1"},
      {"http://dc/media/video/a.flv", "http://dc/media/video/a.flv"},
      {"courseId=1", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CutCourseQuery(c.address), c.cut) << c.address;
}

// An empty server, an address with no slash after the host, or a scheme other than http leaves the
// address unchanged. Otherwise the host text is replaced wherever it recurs, in the path and query
// too, as the last three changed cases show.
TEST(MovieAddress, FileServerSubstitution) {
  struct Case {
    const char* address;
    const char* server;
    const char* result;
  } cases[] = {
      {"http://video.a.com/v/x.flv", "", "http://video.a.com/v/x.flv"},
      {"http://fs.b.com/v/x.flv", "fs.b.com", "http://fs.b.com/v/x.flv"},  // already there
      {"http://video.a.com/v/x.flv", "fs.b.com", "http://fs.b.com/v/x.flv"},
      {"http://cdn.video.a.com/video.a.com/x.flv", "fs.b.com", "http://cdn.fs.b.com/fs.b.com/x.flv"},
      {"http://dc1:8361/media/x.flv?h=dc1:8361", "fs:80", "http://fs:80/media/x.flv?h=fs:80"},
      {"http://noslash", "fs", "http://noslash"},
      {"ftp://host/x", "fs", "ftp://host/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(SubstituteFileServer(c.address, c.server), c.result) << c.address;
}

// FillText fills only the first "%s"; later placeholders and any "%" inside the filler stay as
// they are. BoxText turns the two characters backslash and n into a real line break and keeps "%s"
// for a later fill.
TEST(BoxTexts, OnlyTheFirstPlaceIsFilledAndLineBreaksAreMade) {
  test::TempFolders folders;
  test::ContextScope context;  // box texts come from its language table
  EXPECT_EQ(FillText("查询uuid失败,Error=%s ！", "no %d here"), "查询uuid失败,Error=no %d here ！");
  EXPECT_EQ(FillText("%d %s %s", "x"), "%d x %s");
  EXPECT_EQ(FillText("none", "x"), "none");
  EXPECT_EQ(BoxText(-1, "课件下载失败！\\n%s"), "课件下载失败！\n%s");
}

// Percent gives 0 when total is 0 and rounds to the nearest whole: 1 of 3 gives 33 and 2 of 3
// gives 67. Sizes beyond 32 bits must not overflow, and more received than total caps at 100.
TEST(DownloadPercent, LongFilesCountWithoutOverflow) {
  struct Case {
    int64_t received, total;
    int percent;
  } cases[] = {
      {0, 0, 0},
      {5, 0, 0},
      {1, 3, 33},
      {2, 3, 67},
      {int64_t{3} << 30, int64_t{4} << 30, 75},        // 3 of 4 GiB
      {int64_t{2147483648}, int64_t{4294967296}, 50},  // past int and unsigned 32-bit
      {int64_t{5} << 40, int64_t{5} << 40, 100},
      {int64_t{1} << 41, int64_t{1} << 40, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(CDownloadManager::Percent(c.received, c.total), c.percent) << c.received;
}

}  // namespace
}  // namespace orin
