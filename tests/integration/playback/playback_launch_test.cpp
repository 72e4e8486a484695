// Playing course files of the demo school: the two requests, the movie handed to the Flash
// window, the bookkeeping, resume positions, data centres, and what happens when the service
// refuses or cannot be reached.

#include "common/conversions.h"
#include "platform/folders.h"
#include "playback_fixture.h"

namespace orin {
namespace {

using test::HttpGet;
using test::PlaybackTest;
using test::ScriptedPrompt;

// The encoded data-centre list of the demo, in the order of the address table.
std::string DemoIdcList(const test::DemoSchoolProcess& demo) {
  const auto& ports = demo.CentrePorts();  // bj, gz, sh
  auto entry = [](const char* name, int port) {
    return std::string("{\"idcFullname\":\"") + name + "\",\"idcUrl\":\"http://127.0.0.1:" + std::to_string(port) +
           "/\"}";
  };
  return "{\"list\":[" + entry("上海多线 Shanghai", ports[2]) + "," + entry("北京电信 Beijing", ports[0]) + "," +
         entry("广州联通 Guangzhou", ports[1]) + "]}";
}

// The movie address posted to the Flash window last.
std::string LastMovie(const std::vector<test::PostedMessage>& posted) {
  std::string movie;
  for (const auto& p : posted) {
    if (p.id == UM_FLASH_SET_MOVIE) movie = p.text;
  }
  return movie;
}

TEST_F(PlaybackTest, VideoPlaysWithItsMovieAddressAndBookkeeping) {
  auto course = Course(kPython);
  CourseFileItem& video = Lesson(*course, 11);
  ASSERT_TRUE(playback_->PlayFile(*course, video));

  // Blank movie first, then the video's movie; the service's query after the file is cut off.
  auto posted = Drain(*flash_);
  auto movies = Only(posted, UM_FLASH_SET_MOVIE);
  ASSERT_EQ(movies.size(), 2u);
  EXPECT_EQ(movies[0].text, ProgramFolder() + "Flash/black.swf");
  const std::string media = Demo().CentreUrl(2, "/media/video/lesson-a.flv");  // the default centre, sh
  EXPECT_EQ(movies[1].text,
            ProgramFolder() + "Flash/QuillonVideoPlayer.swf?mediaServerRoot=" + UrlEncode("http://127.0.0.1:40123/") +
                "&fileName=lesson-a.flv&fileType=1&start=0&currentUser=zhangsan&courseId=101&fileId=11&downloadUrl=" +
                UrlEncode(media) + "&showPlayLogo=true&playLogoPath=" + UrlEncode(Demo().Url("/media/logo.png")) +
                "&playLogoLocation=2&idc=" + UrlEncode(DemoIdcList(Demo())));

  EXPECT_EQ(windows_->opened, (std::vector<std::pair<int, int>>{{101, 11}}));
  EXPECT_EQ(windows_->shown, 1);
  EXPECT_EQ(windows_->closedClients, (std::vector<bool>{true, false}));
  EXPECT_EQ(list_.playing, std::make_pair(101, 11));
  EXPECT_EQ(GetContext().GetPlayingFile().fileId, 11);
  EXPECT_EQ(Row(101, 11).dstate, kDownloadRunning);  // the media server downloads while it plays
  EXPECT_FALSE(GetContext().GetLearnProgress().uuid.empty());
  EXPECT_TRUE(GetServiceOrigins().Allows(media, 40123));  // the media server may fetch it

  auto permission = Requests("action=statistic");
  ASSERT_EQ(permission.size(), 1u);
  EXPECT_EQ(permission[0].find(
                "/course.do?action=statistic&id=11&courseId=101&client=true&type=oc&username=zhangsan&clientkey="),
            0u)
      << permission[0];
  EXPECT_EQ(Requests("action=getLink"),
            (std::vector<std::string>{"/player.do?action=getLink&id=11&username=zhangsan&type=oc&idc="}));

  // Playing the next file reports "end" for this one, which starts the upload.
  EXPECT_FALSE(GetContext().ReportStatus(101, 11, "status=start"));  // measured, not stored yet
  ASSERT_TRUE(playback_->PlayFile(*course, Lesson(*course, 26)));
  EXPECT_EQ(windows_->uploads, 1);
  std::vector<LearnProgressRecord> stored;
  ASSERT_TRUE(GetCourseDB().GetLearnProgresses(kUser, stored));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].fileid, 11);
  EXPECT_EQ(GetContext().GetLearnProgress().fileid, 26);
}

TEST_F(PlaybackTest, DefaultDataCentreIsNamedWhenTheMediaComeFromALaterEntry) {
  auto course = Course(kPython);
  struct Case {
    const char* idc;
    std::string defaultIdc;
  } cases[] = {
      {"", ""},  // the service's default centre, sh, is the table's first entry
      {"sh", ""},
      {"bj", "&defaultIdc=" + UrlEncode("北京电信 Beijing")},
      {"gz", "&defaultIdc=" + UrlEncode("广州联通 Guangzhou")},
  };
  for (const Case& c : cases) {
    GetContext().SetDataCentre(c.idc);
    ASSERT_TRUE(playback_->LoadMovie(Lesson(*course, 11))) << c.idc;
    const std::string movie = LastMovie(Drain(*flash_));
    const std::string tail = c.defaultIdc + "&idc=" + UrlEncode(DemoIdcList(Demo()));
    ASSERT_GE(movie.size(), tail.size());
    EXPECT_EQ(movie.substr(movie.size() - tail.size()), tail) << c.idc;
    EXPECT_EQ(movie.find("defaultIdc") != std::string::npos, !c.defaultIdc.empty()) << c.idc;
  }
}

TEST_F(PlaybackTest, DocumentOfThreeMoviesPlaysTheFirstAndQueuesTwoWithTotalThree) {
  auto course = Course(kPython);
  ASSERT_TRUE(playback_->PlayFile(*course, Lesson(*course, 14)));
  const std::string pages = Demo().CentreUrl(2, "/media/doc/14/");
  EXPECT_EQ(LastMovie(Drain(*flash_)),
            ProgramFolder() + "Flash/DocumentPlayer.swf?mediaServerRoot=" + UrlEncode("http://127.0.0.1:40123/") +
                "&courseId=101&fileId=14&fileType=2&lastPage=-1&length=3&downloadUrl=" + UrlEncode(pages) +
                "&showPlayLogo=true&playLogoPath=" + UrlEncode(Demo().Url("/media/logo.png")) +
                "&playLogoLocation=2&idc=" + UrlEncode(DemoIdcList(Demo())));
  auto entries = GetDownloadLinkQueue().Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].courseId, 101);
  EXPECT_EQ(entries[0].fileId, 14);
  EXPECT_EQ(entries[0].total, 3);
  EXPECT_EQ(entries[0].links, (std::vector<std::string>{pages + "page2.swf", pages + "page3.swf"}));
}

TEST_F(PlaybackTest, ThreeScreenLessonPassesVideoDocumentAndResumesFromTheCommand) {
  auto course = Course(kPython);
  ASSERT_EQ(
      GetContext().ParseCommand("courseId=101&username=zhangsan&id=15&lastTime=120&lastPage=4&type=oc&action=playfile"),
      0);
  ASSERT_TRUE(playback_->PlayFile(*course, Lesson(*course, 15)));
  EXPECT_EQ(LastMovie(Drain(*flash_)),
            ProgramFolder() + "Flash/threeScreens.swf?mediaServerRoot=" + UrlEncode("http://127.0.0.1:40123/") +
                "&videoName=lesson-b.flv&videoFileType=1&pdfFileType=2&xmlFileType=5&courseId=101&fileId=15"
                "&&slaveFileId=16&start=120&type=oc&currentUser=zhangsan&lastPage=4&docLength=3&videoUrl=" +
                UrlEncode(Demo().CentreUrl(2, "/media/video/lesson-b.flv")) +
                "&pdfUrl=" + UrlEncode(Demo().CentreUrl(2, "/media/doc/16/")) + "&showPlayLogo=true&playLogoPath=" +
                UrlEncode(Demo().Url("/media/logo.png")) + "&playLogoLocation=2&idc=" + UrlEncode(DemoIdcList(Demo())));
  EXPECT_FALSE(GetContext().PendingCommand().present);  // used once
  EXPECT_EQ(
      Requests("action=getLink"),
      (std::vector<std::string>{"/player.do?action=getLink&id=15&username=zhangsan&type=oc&idc=&isThreeWin=true"}));
  auto entries = GetDownloadLinkQueue().Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].total, 3);
  EXPECT_EQ(entries[0].links.size(), 2u);
}

TEST_F(PlaybackTest, ResumePositionComesFromTheCommandOrElseFromWhereTheUserLeftTheFile) {
  auto course = Course(kPython);
  CourseFileItem& video = Lesson(*course, 11);
  auto startOf = [&] {
    std::string movie = LastMovie(Drain(*flash_));
    size_t at = movie.find("&start=");
    return at == std::string::npos ? std::string("none") : movie.substr(at + 7, movie.find('&', at + 1) - at - 7);
  };

  // A command for another file is ignored and consumed.
  ASSERT_EQ(GetContext().ParseCommand("courseId=101&username=zhangsan&id=12&lastTime=120&lastPage=4&type=oc"), 0);
  ASSERT_TRUE(playback_->LoadMovie(video));
  EXPECT_EQ(startOf(), "0");
  EXPECT_FALSE(GetContext().PendingCommand().present);

  // Where the user left it last time.
  ASSERT_TRUE(GetCourseDB().SaveResumePoint(ResumePointRecord{kUser, 101, 11, 95, -1}));
  ASSERT_TRUE(playback_->LoadMovie(video));
  EXPECT_EQ(startOf(), "95");

  // The command's own time wins when it has one.
  ASSERT_EQ(GetContext().ParseCommand("courseId=101&username=zhangsan&id=11&lastTime=120&lastPage=4&type=oc"), 0);
  ASSERT_TRUE(playback_->LoadMovie(video));
  EXPECT_EQ(startOf(), "120");

  // Another user's command stays pending for that user.
  ASSERT_EQ(GetContext().ParseCommand("courseId=101&username=lisi&id=11&lastTime=300&lastPage=4&type=oc"), 0);
  ASSERT_TRUE(playback_->LoadMovie(video));
  EXPECT_EQ(startOf(), "95");
  EXPECT_TRUE(GetContext().PendingCommand().present);
}

TEST_F(PlaybackTest, ReplyWithoutUuidStillPlaysWithTheTrackerOff) {
  ASSERT_EQ(HttpGet(Demo().Url("/_demo/permission?uuid=off")).status, 200);
  auto course = Course(kPython);
  ASSERT_TRUE(playback_->PlayFile(*course, Lesson(*course, 11)));
  EXPECT_EQ(GetContext().GetLearnProgress().uuid, "");
  EXPECT_FALSE(GetContext().ReportStatus(101, 11, "status=start"));
  EXPECT_FALSE(GetContext().ReportStatus(101, 11, "end"));
  std::vector<LearnProgressRecord> stored;
  ASSERT_TRUE(GetCourseDB().GetLearnProgresses(kUser, stored));
  EXPECT_TRUE(stored.empty());
  EXPECT_NE(LogText().find("Error : Get file uuid error!  http://127.0.0.1:"), std::string::npos);
}

TEST_F(PlaybackTest, FilesThatCannotPlayNeverReachTheService) {
  auto course = Course(kPython);
  ScriptedPrompt prompt;
  for (int fileId : {13, 17}) {  // Flash courseware (file type 0); double video (slave file type 1)
    auto copy = Lesson(*course, fileId).Clone();
    CourseFileItem& item = *copy;
    EXPECT_FALSE(playback_->PlayFile(*course, item)) << fileId;
    FileLinks links;
    EXPECT_FALSE(playback_->GetFileLinks(item, links, true)) << fileId;
    item.dstate = kDownloadRunning;
    EXPECT_FALSE(downloads_->StartDownload(item, true)) << fileId;
    EXPECT_FALSE(HasRow(101, fileId));
  }
  EXPECT_TRUE(Requests("action=statistic").empty());
  EXPECT_TRUE(Requests("action=getLink").empty());
  EXPECT_TRUE(windows_->opened.empty());
  EXPECT_EQ(engine_.TaskCount(), 0u);
  auto boxes = prompt.calls();
  ASSERT_EQ(boxes.size(), 2u);  // the two download attempts
  EXPECT_EQ(boxes[0].caption, "Orin播放器");
  EXPECT_EQ(boxes[0].style, MB_ICONWARNING);
  EXPECT_EQ(boxes[0].owner, main_->handle());
  // The Flash window's mouse is off while the box shows, and back on after it.
  auto flash = Drain(*flash_);
  EXPECT_EQ(Only(flash, UM_FLASH_BLOCK_MOUSE).size(), 2u);
  EXPECT_EQ(Only(flash, UM_FLASH_ALLOW_MOUSE).size(), 2u);
}

TEST_F(PlaybackTest, RefusalShowsTheServiceReasonAndCreatesNoRow) {
  auto course = Course(kPython);
  ScriptedPrompt prompt;
  EXPECT_FALSE(playback_->PlayFile(*course, Lesson(*course, 21)));  // hasAuth false
  auto boxes = prompt.calls();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "查询uuid失败,Error=没有播放权限 (no permission for this course file) ！");
  EXPECT_EQ(boxes[0].caption, "播放课件错误");
  EXPECT_EQ(boxes[0].style, MB_ICONERROR);
  EXPECT_FALSE(HasRow(101, 21));
  EXPECT_EQ(windows_->opened.size(), 1u);  // the play window stays open on the blank movie
  EXPECT_EQ(windows_->shown, 0);
  EXPECT_EQ(Only(Drain(*flash_), UM_FLASH_SET_MOVIE).size(), 1u);
  EXPECT_NE(LogText().find("Error : Don't have play permission!"), std::string::npos);
}

TEST_F(PlaybackTest, MissingPlayerShowsTheInstallHintWithoutAsking) {
  windows_->flashPresent = false;
  auto course = Course(kPython);
  ScriptedPrompt prompt;
  EXPECT_FALSE(playback_->LoadMovie(Lesson(*course, 11)));
  auto boxes = prompt.calls();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "未安装Flash");
  EXPECT_EQ(boxes[0].style, MB_ICONWARNING);
  EXPECT_TRUE(Requests("action=statistic").empty());
  EXPECT_TRUE(Requests("action=getLink").empty());
}

TEST_F(PlaybackTest, CompleteCachedFilePlaysFromStoredLinksWhileTheServiceIsUnreachable) {
  auto course = Course(kPython);
  CourseFileItem& video = Lesson(*course, 11);
  // Downloaded earlier: the links were kept, the file is complete in the cache.
  ASSERT_TRUE(playback_->LoadMovie(video));
  const std::string firstMovie = LastMovie(Drain(*flash_));
  const std::string cached = folders_.data() + "cache/1001_11_lesson-a.flv";
  std::filesystem::create_directories(folders_.data() + "cache");
  test::WriteFile(cached, "FLV");
  DownloadRecord complete = Row(101, 11);
  complete.dstate = kDownloadComplete;
  complete.filepath = cached;
  complete.username = kUser;
  ASSERT_TRUE(GetCourseDB().SaveDownload(complete));

  // A refusal by the service still refuses.
  {
    AddFault("mode=refuse&match=action%3Dstatistic");
    ScriptedPrompt prompt;
    EXPECT_FALSE(playback_->LoadMovie(video));
    EXPECT_EQ(prompt.calls().size(), 1u);
  }

  // The service cannot be reached: the stored links play it, under a key of our own.
  WriteIni(test::UnusedLoopbackPort());
  RereadContext();
  UseSignIn(cookie_);
  GetServiceOrigins().Clear();
  ScriptedPrompt prompt;
  ASSERT_TRUE(playback_->LoadMovie(video));
  EXPECT_TRUE(prompt.calls().empty());
  const std::string movie = LastMovie(Drain(*flash_));
  const std::string downloadUrl = "&downloadUrl=" + UrlEncode(Demo().CentreUrl(2, "/media/video/lesson-a.flv"));
  EXPECT_NE(movie.find(downloadUrl), std::string::npos) << movie;
  EXPECT_NE(firstMovie.find(downloadUrl), std::string::npos);
  EXPECT_NE(movie.find("&idc=" + UrlEncode("{\"list\":[]}")), std::string::npos);  // no list without the service
  EXPECT_TRUE(GetServiceOrigins().Allows(Demo().CentreUrl(2, "/media/video/lesson-a.flv"), 40123));

  // Starting its download (as playing it from a course page does) fetches nothing and keeps the
  // row complete: a file whole in the cache is never marked failed for want of the service.
  auto again = video.Clone();
  again->dstate = kDownloadRunning;
  EXPECT_TRUE(downloads_->StartDownload(*again, false));
  EXPECT_TRUE(prompt.calls().empty());
  EXPECT_EQ(Row(101, 11).dstate, kDownloadComplete);
  EXPECT_EQ(Row(101, 11).filepath, cached);

  // The report waits in the outbox of learning progress.
  const std::string uuid = GetContext().GetLearnProgress().uuid;
  ASSERT_FALSE(uuid.empty());
  EXPECT_EQ(uuid.find_first_not_of("0123456789"), std::string::npos);
  GetContext().ReportStatus(101, 11, "status=start");
  EXPECT_TRUE(GetContext().ReportStatus(101, 11, "end"));
  std::vector<LearnProgressRecord> stored;
  ASSERT_TRUE(GetCourseDB().GetLearnProgresses(kUser, stored));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].uuid, uuid);

  // Not complete (or its file gone): no offline play, and its download fails.
  std::filesystem::remove(cached);
  EXPECT_FALSE(playback_->LoadMovie(video));
  EXPECT_EQ(prompt.calls().size(), 1u);
  again->dstate = kDownloadRunning;
  EXPECT_FALSE(downloads_->StartDownload(*again, false));
  EXPECT_EQ(Row(101, 11).dstate, kDownloadFailed);
}

}  // namespace
}  // namespace orin
