// The settings window from the account menu, against the demo school: the stored options shown,
// Cancel and OK, the folder chooser with its invalid-folder box, the data-centre speed test with
// its moving progress text, and the cache's room per course with a delete.
#include <QComboBox>
#include <QLineEdit>
#include <cstdlib>
#include <set>

#include "downloads_fixture.h"
#include "ui/logic/download_list_rules.h"
#include "ui/menu_wnd_ui.h"
#include "ui/set_wnd.h"

namespace orin::test {
namespace {

CSetWnd* SettingsWindow() {
  return qobject_cast<CSetWnd*>(WindowImplBase::FromHandle(FindWindow(CSetWnd::kClassName)));
}

CSetWnd* OpenSettings(CMainWnd* window) {
  window->PostMessage(UM_MENU_COMMAND, kMenuSettings, 0);
  EXPECT_TRUE(WaitFor([] { return SettingsWindow() && SettingsWindow()->isVisible(); }));
  return SettingsWindow();
}

AppOptionsRecord StoredOptions() {
  AppOptionsRecord options;
  EXPECT_TRUE(GetCourseDB().GetAppOptions("zhangsan", options));
  return options;
}

TEST_F(DownloadWindowsTest, SettingsShowTheStoredOptionsAndCancelLeavesThemAsTheyWere) {
  OpenSignedInWindow();
  const std::string folder = folders_->root() + "courses/";
  std::filesystem::create_directories(folder);
  GetContext().SetDownloadOptions(kUser, 3, folder);
  ASSERT_TRUE(GetCourseDB().SaveAppOptions(GetContext().GetDownloadOptions()));

  // The account menu's settings entry is on and opens the window.
  window_->ShowAccountMenu();
  ASSERT_NE(window_->AccountMenu(), nullptr);
  CControlUI* entry = window_->AccountMenu()->PaintManager().FindControl("settingbtn");
  ASSERT_TRUE(entry->IsEnabled());
  Click(entry);
  ASSERT_TRUE(WaitFor([] { return SettingsWindow() != nullptr; }));
  CSetWnd* settings = SettingsWindow();
  EXPECT_EQ(settings->DownloadCombo()->currentIndex(), 2) << "3 downloads at once: the third item";
  EXPECT_EQ(settings->FolderEdit()->text().toStdString(), folder);
  EXPECT_EQ(settings->PaintManager().FindControl("CaptionTitle")->GetText(), "设置");
  EXPECT_EQ(settings->PaintManager().FindControl("ScanBtn")->GetText(), "浏览");
  // A second request shows the same window.
  EXPECT_EQ(OpenSettings(window_), settings);

  // Changes then Cancel: nothing stored, nothing changed.
  settings->DownloadCombo()->setCurrentIndex(4);
  settings->FolderEdit()->setText("/somewhere/else/");
  Click(settings->PaintManager().FindControl("CancelBtn"));
  ASSERT_TRUE(WaitFor([] { return SettingsWindow() == nullptr; }));
  EXPECT_EQ(StoredOptions().downloadnum, 3);
  EXPECT_EQ(StoredOptions().cachepath, folder);
  EXPECT_EQ(GetContext().GetDownloadOptions().downloadnum, 3);
  EXPECT_EQ(GetContext().GetDownloadOptions().cachepath, folder);
}

TEST_F(DownloadWindowsTest, BrowsingRefusesWhatIsNotAFolderAndOkStoresTheChoice) {
  OpenSignedInWindow();
  CSetWnd* settings = OpenSettings(window_);
  ASSERT_NE(settings, nullptr);
  const std::string chosen = folders_->root() + "chosen";
  std::filesystem::create_directories(chosen);
  const std::string file = folders_->root() + "not-a-folder.txt";
  WriteFile(file, "x");

  // The chooser is asked again after the box's OK, and gives up on its Cancel.
  std::vector<std::optional<std::string>> answers = {file, chosen};
  std::vector<std::string> titles;
  settings->SetFolderChooser([&](QWidget*, const std::string& title, const std::string&) {
    titles.push_back(title);
    std::optional<std::string> answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  prompt_.Answer(IDOK);
  Click(settings->PaintManager().FindControl("ScanBtn"));
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0], "Cache Path");
  ASSERT_EQ(prompt_.calls().size(), 1u);
  EXPECT_EQ(prompt_.calls()[0].text, "您指定的保存路径无效！");
  EXPECT_EQ(prompt_.calls()[0].caption, "无效路径");
  EXPECT_EQ(prompt_.calls()[0].style, MB_OKCANCEL | MB_ICONERROR);
  EXPECT_EQ(settings->FolderEdit()->text().toStdString(), chosen + "/");

  // A folder ending in "/" stays as it is; a cancelled chooser changes nothing; Cancel on the box
  // ends the browse.
  answers = {chosen + "/", std::nullopt, file};
  Click(settings->PaintManager().FindControl("ScanBtn"));
  EXPECT_EQ(settings->FolderEdit()->text().toStdString(), chosen + "/");
  Click(settings->PaintManager().FindControl("ScanBtn"));
  EXPECT_EQ(settings->FolderEdit()->text().toStdString(), chosen + "/");
  prompt_.Answer(IDCANCEL);
  Click(settings->PaintManager().FindControl("ScanBtn"));
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(settings->FolderEdit()->text().toStdString(), chosen + "/");

  settings->DownloadCombo()->setCurrentIndex(0);
  Click(settings->PaintManager().FindControl("OkBtn"));
  ASSERT_TRUE(WaitFor([] { return SettingsWindow() == nullptr; }));
  EXPECT_EQ(StoredOptions().downloadnum, 1);
  EXPECT_EQ(StoredOptions().cachepath, chosen + "/");
  EXPECT_EQ(GetContext().GetDownloadOptions().downloadnum, 1);

  // Downloads now go to the chosen folder.
  auto course = StoredCourse(kPython);
  auto payload = std::make_unique<CourseItemPayload>(*FindLesson(*course, kPython, 26));
  payload->item->dstate = 1;
  window_->PostMessage(UM_START_DOWNLOAD, 0, 0, std::move(payload));
  ASSERT_TRUE(WaitFor([&] { return StoredRow(kPython, 26).dstate == 4; }, seconds(30)));
  EXPECT_EQ(StoredRow(kPython, 26).filepath, chosen + "/1001_26_lesson-b.flv");
}

TEST_F(DownloadWindowsTest, SpeedTestNeedsAFileThenMovesItsTextAndChoosesTheFastestCentre) {
  OpenSignedInWindow();
  CSetWnd* settings = OpenSettings(window_);
  CControlUI* result = settings->PaintManager().FindControl("TestResultLabel");
  Click(settings->PaintManager().FindControl("TestSpeedBtn"));
  EXPECT_TRUE(result->IsVisible());
  EXPECT_EQ(result->GetText(), "请先播放一个课件，再进行测速");
  EXPECT_FALSE(settings->SpeedTestRunning());

  // With a downloaded file the centres are tested for ten seconds; the text moves every second.
  StoredCourse(kPython);
  DownloadRecord row;
  row.username = kUser;
  row.courseid = kPython;
  row.fileid = 11;
  row.dstate = 2;
  ASSERT_TRUE(GetCourseDB().SaveDownload(row));
  Click(settings->PaintManager().FindControl("TestSpeedBtn"));
  ASSERT_TRUE(settings->SpeedTestRunning());
  EXPECT_FALSE(settings->PaintManager().FindControl("TestSpeedBtn")->IsEnabled());
  std::set<std::string> texts{result->GetText()};
  ASSERT_TRUE(WaitFor(
      [&] {
        texts.insert(result->GetText());
        return !settings->SpeedTestRunning();
      },
      seconds(40)));
  EXPECT_TRUE(texts.count("正在测速.") && texts.count("正在测速..") && texts.count("正在测速..."));
  EXPECT_EQ(result->GetText(), "最快的数据中心：上海多线 Shanghai");
  EXPECT_EQ(GetContext().DataCentre(), "sh");
  EXPECT_TRUE(settings->PaintManager().FindControl("TestSpeedBtn")->IsEnabled());

  // Closing in the middle of a test stops it.
  Click(settings->PaintManager().FindControl("TestSpeedBtn"));
  ASSERT_TRUE(settings->SpeedTestRunning());
  Click(settings->PaintManager().FindControl("closebtn"));
  EXPECT_TRUE(WaitFor([] { return SettingsWindow() == nullptr; }));
}

TEST_F(DownloadWindowsTest, CacheRoomPerCourseAndDeletingACoursesDownloads) {
  OpenSignedInWindow();
  auto python = StoredCourse(kPython);
  auto structures = StoredCourse(102);
  for (const auto& [course, fileId] :
       std::vector<std::pair<CourseFileItem*, int>>{{python.get(), 26}, {python.get(), 12}, {structures.get(), 31}}) {
    auto payload = std::make_unique<CourseItemPayload>(*FindLesson(*course, course->courseid, fileId));
    payload->item->dstate = 1;
    window_->PostMessage(UM_START_DOWNLOAD, 0, 0, std::move(payload));
  }
  ASSERT_TRUE(WaitFor(
      [&] {
        return StoredRow(kPython, 26).dstate == 4 && StoredRow(kPython, 12).dstate == 4 &&
               StoredRow(102, 31).dstate == 4;
      },
      seconds(60)));

  CSetWnd* settings = OpenSettings(window_);
  const int64_t lessonA = static_cast<int64_t>(DemoMedia("video/lesson-a.flv").size());
  const int64_t lessonB = static_cast<int64_t>(DemoMedia("video/lesson-b.flv").size());
  auto rows = settings->PaintManager().Root()->findChildren<CControlUI*>("cachecourserow");
  ASSERT_EQ(rows.size(), 2);
  // The larger course first: 102 with lesson-a, then 101 with two copies of lesson-b.
  auto texts = [](CControlUI* row) {
    std::vector<std::string> out;
    for (CControlUI* child : row->findChildren<CControlUI*>()) out.push_back(child->GetText());
    return out;
  };
  EXPECT_EQ(texts(rows[0]), (std::vector<std::string>{"数据结构 Data Structures", LengthText(lessonA), "删除"}));
  EXPECT_EQ(texts(rows[1])[1], LengthText(2 * lessonB));
  EXPECT_EQ(settings->PaintManager().FindControl("CacheTotalLabel")->GetText(),
            "共 " + LengthText(lessonA + 2 * lessonB));
  // ORIN_SETTINGS_WINDOW_PNG names where a picture of the window is kept (docs/settings-window.png).
  if (const char* keep = std::getenv("ORIN_SETTINGS_WINDOW_PNG")) {
    Pump(std::chrono::milliseconds(200));
    settings->grab().save(QString::fromLocal8Bit(keep));
  }

  // Deleting course 101 asks first, then removes its files, rows and download list rows.
  CControlUI* remove = nullptr;
  for (CControlUI* child : rows[1]->findChildren<CControlUI*>("deletecoursebtn")) remove = child;
  ASSERT_NE(remove, nullptr);
  prompt_.Answer(IDYES);
  Click(remove);
  EXPECT_NE(prompt_.calls().back().text.find("Python"), std::string::npos);
  EXPECT_EQ(StoredRow(kPython, 26).dstate, -1);
  EXPECT_EQ(StoredRow(kPython, 12).dstate, -1);
  EXPECT_FALSE(std::filesystem::exists(DataFolder() + "OPlayerCourses/1001_26_lesson-b.flv"));
  EXPECT_EQ(StoredRow(102, 31).dstate, 4);
  ASSERT_TRUE(WaitFor(
      [&] { return settings->PaintManager().Root()->findChildren<CControlUI*>("cachecourserow").size() == 1; }));
  EXPECT_EQ(settings->PaintManager().FindControl("CacheTotalLabel")->GetText(), "共 " + LengthText(lessonA));
}

}  // namespace
}  // namespace orin::test
