/*
 * Runs the settings window. On init it fills the labels with numbered interface texts (built-in
 * texts as fallback), loads the stored download options into the combo box and folder edit, and
 * lists cache usage per course. Clicks are dispatched by control name, and every closing path
 * stops the speed test first. A speed test creates a CGetFastIdcTask, which answers through the
 * UM_IDC_SPEED_RESULT message; meanwhile a one-second QTimer advances the progress text. Deleting
 * a course goes through the injected deleter, after which the cache list is rebuilt.
 */
#include "ui/set_wnd.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/app_context.h"
#include "common/log.h"
#include "course/cache_usage.h"
#include "net/get_fast_idc_task.h"
#include "platform/prompt.h"
#include "platform/window_messages.h"
#include "storage/course_db.h"
#include "ui/button_ui.h"
#include "ui/horizontal_layout_ui.h"
#include "ui/label_ui.h"
#include "ui/logic/download_list_rules.h"
#include "ui/logic/set_wnd_rules.h"
#include "ui/vertical_layout_ui.h"

namespace orin {
namespace {

constexpr char kFolderDialogTitle[] = "Cache Path";
// This object name is shared by every delete button in the cache list. OnClick recognises them by
// it and reads the course id from the tag and the name from the accessible description.
constexpr char kDeleteCourseButton[] = "deletecoursebtn";
constexpr int kCacheRowHeight = 30;

bool IsDirectory(const std::string& path) {
  struct stat info {};
  // False both for a path that does not exist and for one that exists but is not a directory.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> SystemFolderChooser(QWidget* owner, const std::string& title, const std::string& start) {
  const QString chosen =
      QFileDialog::getExistingDirectory(owner, QString::fromStdString(title), QString::fromStdString(start));
  // The dialog returns an empty string on cancel, which is mapped to nullopt so Browse can stop.
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

std::string Text(int number, std::string_view builtIn) { return GetContext().TextOr(number, builtIn); }

}  // namespace

CSetWnd::CSetWnd(CCourseDB& db, CourseDeleter deleteCourse)
    : db_(db), deleteCourse_(std::move(deleteCourse)), chooseFolder_(SystemFolderChooser) {
  speedTimer_.setInterval(kSpeedTestTimerMs);
  connect(&speedTimer_, &QTimer::timeout, this, [this] { OnSpeedTestTick(); });
}

CSetWnd::~CSetWnd() { StopSpeedTest(); }

QComboBox* CSetWnd::DownloadCombo() const {
  // Both controls are looked up by object name under the skin root on every call. Callers get
  // nullptr before the skin is built or when the skin lacks the control.
  return manager_.Root() ? manager_.Root()->findChild<QComboBox*>("DownloadCombo") : nullptr;
}

QLineEdit* CSetWnd::FolderEdit() const {
  return manager_.Root() ? manager_.Root()->findChild<QLineEdit*>("FileDirEdit") : nullptr;
}

void CSetWnd::SetText(const char* control, int number, const char* builtIn) {
  if (CControlUI* found = manager_.FindControl(control)) found->SetText(Text(number, builtIn));
}

void CSetWnd::InitWindow() {
  SetText("CaptionTitle", 31, "设置");
  SetText("TaskSetLabel", 32, "任务设置");
  SetText("DownloadLabel", 34, "同时下载");
  SetText("DownloadLabel2", 35, "个课件");
  SetText("FileDirLable", 36, "下载目录");
  SetText("ScanBtn", 37, "浏览");
  SetText("TestSpeedBtn", 48, "测速");
  SetText("OkBtn", 38, "确定");
  SetText("CancelBtn", 39, "取消");
  const AppOptionsRecord options = GetContext().GetDownloadOptions();
  if (QComboBox* combo = DownloadCombo()) {
    combo->setCurrentIndex(DownloadComboIndex(options.downloadnum));
    combo->setAccessibleName(QString::fromStdString(Text(34, "同时下载")));
  }
  if (QLineEdit* edit = FolderEdit()) {
    edit->setText(QString::fromStdString(options.cachepath));
    edit->setAccessibleName(QString::fromStdString(Text(36, "下载目录")));
  }
  // The result label stays hidden until the first speed test is requested.
  if (CControlUI* result = manager_.FindControl("TestResultLabel")) result->SetVisible(false);
  // Aligning the layout to the top keeps a short list of rows at the top rather than spread over
  // the list's height.
  if (auto* list = manager_.FindControlAs<CVerticalLayoutUI>("CacheCourseList"); list && list->layout()) {
    list->layout()->setAlignment(Qt::AlignTop);
  }
  ShowCacheUsage();
}

// ---- clicks ----

void CSetWnd::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::string name = msg.pSender->GetName();
  if (name == "closebtn" || name == "CancelBtn") {
    StopSpeedTest();
    Close();
  } else if (name == "OkBtn") {
    StoreOptions();
    StopSpeedTest();
    Close();
  } else if (name == "ScanBtn") {
    Browse();
  } else if (name == "TestSpeedBtn") {
    StartSpeedTest();
  } else if (name == kDeleteCourseButton) {
    // The tag holds the course id and the accessible description holds the course name;
    // ShowCacheUsage sets both.
    DeleteCourse(static_cast<int>(msg.pSender->GetTag()), msg.pSender->accessibleDescription().toStdString());
  }
}

void CSetWnd::StoreOptions() {
  CAppContext& context = GetContext();
  AppOptionsRecord options;
  options.username = context.UserName();
  // The combo index is zero-based, so index 0 stores 1 simultaneous download. A missing control
  // keeps the value already in the context.
  options.downloadnum =
      DownloadCombo() ? DownloadCombo()->currentIndex() + 1 : context.GetDownloadOptions().downloadnum;
  options.cachepath =
      FolderEdit() ? FolderEdit()->text().trimmed().toStdString() : context.GetDownloadOptions().cachepath;
  if (!db_.SaveAppOptions(options))
    Log("Error : the download options of %s could not be stored", options.username.c_str());
  // The context is updated even when saving to the database failed, so the running session uses
  // the new values either way.
  context.SetDownloadOptions(options.username, options.downloadnum, options.cachepath);
}

void CSetWnd::Browse() {
  const std::string start = FolderEdit() ? FolderEdit()->text().toStdString() : std::string();
  // Repeats until a real directory is chosen, the chooser is cancelled, or the invalid-folder
  // prompt is cancelled. Each retry reopens the chooser from the same start folder.
  for (;;) {
    const std::optional<std::string> chosen = chooseFolder_(this, kFolderDialogTitle, start);
    if (!chosen) return;
    if (IsDirectory(*chosen)) {
      if (QLineEdit* edit = FolderEdit()) edit->setText(QString::fromStdString(FolderText(*chosen)));
      return;
    }
    const int answer = ShowPrompt(GetHWND(), Text(kInvalidFolderText, "您指定的保存路径无效！"),
                                  Text(kInvalidFolderCaption, "无效路径"), MB_OKCANCEL | MB_ICONERROR);
    // Only Cancel ends the loop; any other answer asks for a folder again.
    if (answer == IDCANCEL) return;
  }
}

// ---- the data-centre speed test ----

void CSetWnd::StartSpeedTest() {
  CControlUI* result = manager_.FindControl("TestResultLabel");
  if (result) result->SetVisible(true);
  // Clicking during a running test shows the label but never starts a second task.
  if (task_) return;  // one test at a time
  // A file the learner has: the first stored download, else the file that plays.
  CAppContext& context = GetContext();
  const std::string user = context.UserName();
  int courseId = 0, fileId = 0;
  std::vector<DownloadRecord> rows;
  // The first stored download is preferred. The playing file is used only when there are no stored
  // downloads or reading them failed.
  if (db_.GetDownloadPaths(user, rows) && !rows.empty()) {
    courseId = rows.front().courseid;
    fileId = rows.front().fileid;
  } else if (const PlayingFile playing = context.GetPlayingFile(); playing.fileId > 0) {
    courseId = playing.courseId;
    fileId = playing.fileId;
  }
  CourseFileItem file;
  if (fileId <= 0 || !db_.GetCourseFile(user, courseId, fileId, file)) {
    if (result) result->SetText(Text(49, "请先播放一个课件，再进行测速"));
    return;
  }
  // A file with an empty webtype is tested as "oc".
  task_ = std::make_unique<CGetFastIdcTask>(GetHWND(), courseId, fileId, file.webtype.empty() ? "oc" : file.webtype);
  // When the task fails to start it is dropped at once. The button stays enabled and the timer is
  // not started.
  if (!task_->Start()) {
    task_.reset();
    return;
  }
  speedTicks_ = 0;
  // The progress text starts at tick 0; each timer tick then increments the count and redraws the
  // text.
  if (result) result->SetText(SpeedTestProgressText(speedTicks_, Text));
  // The button stays disabled until OnSpeedTestResult re-enables it.
  if (CControlUI* button = manager_.FindControl("TestSpeedBtn")) button->SetEnabled(false);
  speedTimer_.start();
}

void CSetWnd::OnSpeedTestTick() {
  ++speedTicks_;
  if (CControlUI* result = manager_.FindControl("TestResultLabel"))
    result->SetText(SpeedTestProgressText(speedTicks_, Text));
}

void CSetWnd::StopSpeedTest() {
  speedTimer_.stop();
  task_.reset();  // stops the test and waits for its threads
}

void CSetWnd::OnSpeedTestResult(Message& message) {
  // The timer and task are cleared first, so a later click can start a new test.
  speedTimer_.stop();
  task_.reset();
  auto* text = PayloadAs<TextPayload>(message);
  const std::string nameAndCode = text ? text->text : std::string();
  // A wParam of 1 marks success. Only then is the centre code taken from the payload's text, and
  // it replaces the context's data centre only when non-empty.
  if (message.wParam == 1) {
    const std::string code = CentreCodeOf(nameAndCode);
    if (!code.empty()) GetContext().SetDataCentre(code);
    Log("Infor : the fastest data centre is %s", nameAndCode.c_str());
  }
  if (CControlUI* result = manager_.FindControl("TestResultLabel")) {
    // The label is updated from wParam, lParam and the payload text whatever the outcome.
    result->SetText(SpeedTestResultText(message.wParam, message.lParam, nameAndCode, Text));
  }
  if (CControlUI* button = manager_.FindControl("TestSpeedBtn")) button->SetEnabled(true);
}

intptr_t CSetWnd::HandleCustomMessage(Message& message, bool& handled) {
  // Only the speed-test result message is marked handled; every other id is passed on.
  handled = message.id == UM_IDC_SPEED_RESULT;
  if (handled) OnSpeedTestResult(message);
  return 0;
}

// ---- the cache ----

void CSetWnd::ShowCacheUsage() {
  auto* list = manager_.FindControlAs<CVerticalLayoutUI>("CacheCourseList");
  if (!list) return;
  // The list is rebuilt from scratch on each call, with one row per course from
  // CacheUsageByCourse.
  list->RemoveAll();
  int64_t total = 0;
  const std::vector<CourseCacheUsage> courses = CacheUsageByCourse(db_);
  for (const CourseCacheUsage& course : courses) {
    total += course.bytes;
    auto* row = new CHorizontalLayoutUI;
    row->setObjectName("cachecourserow");
    row->SetFixedHeight(kCacheRowHeight);
    auto* name = new CLabelUI;
    name->SetText(course.courseName);
    name->SetTextStyle(DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    auto* size = new CLabelUI;
    size->SetText(LengthText(course.bytes));
    // The size column has a fixed width and right-aligned text, so sizes line up while the name
    // label takes the remaining width.
    size->setFixedWidth(90);
    size->SetTextStyle(DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    auto* remove = new CButtonUI;
    remove->setObjectName(kDeleteCourseButton);
    remove->SetText(Text(kTextDelete, "删除"));
    remove->setFixedSize(56, 24);
    remove->SetTag(course.courseId);
    remove->SetTextColor(QColor(0x44, 0x44, 0x44));
    remove->SetBorderColorText("#FFCCCCCC");
    remove->SetBorderSize(1);
    remove->setAccessibleName(QString::fromStdString(Text(kTextDelete, "删除") + " " + course.courseName));
    remove->setAccessibleDescription(QString::fromStdString(course.courseName));
    list->Add(row);
    row->Add(name);
    row->Add(size);
    row->Add(remove);
  }
  std::string summary = Text(kTextCacheTotal, "共 %s");
  // Only the first "%s" is replaced. A numbered text without one is shown unchanged.
  if (const size_t slot = summary.find("%s"); slot != std::string::npos) summary.replace(slot, 2, LengthText(total));
  // With no courses the total text is replaced by the empty-cache text.
  if (courses.empty()) summary = Text(kTextCacheEmpty, "缓存中没有课件");
  if (CControlUI* label = manager_.FindControl("CacheTotalLabel")) label->SetText(summary);
}

void CSetWnd::DeleteCourse(int courseId, const std::string& name) {
  std::string question = Text(kTextDeleteCourse, "删除该课程的全部下载（%s）？");
  if (const size_t slot = question.find("%s"); slot != std::string::npos) question.replace(slot, 2, name);
  // Only Yes deletes. The caption is a fixed string, not a numbered text.
  if (ShowPrompt(GetHWND(), question, "确认删除", MB_YESNO | MB_ICONWARNING) != IDYES) return;
  // With no deleter nothing is removed, but the list is still rebuilt.
  if (deleteCourse_) deleteCourse_(courseId);
  ShowCacheUsage();
}

void CSetWnd::keyPressEvent(QKeyEvent* event) {
  // Escape behaves like Cancel: it stops any test and closes without storing options.
  if (event->key() == Qt::Key_Escape) {
    StopSpeedTest();
    Close();
    return;
  }
  WindowImplBase::keyPressEvent(event);
}

// The window deletes itself once control returns to the event loop, so nothing else may delete it
// after it closes.
void CSetWnd::OnFinalMessage() { deleteLater(); }

}  // namespace orin
