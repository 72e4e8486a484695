// The browser handler with the real QtWebEngine against the demo school.
#include <QPushButton>
#include <QWebEngineCookieStore>

#include "browser/browser_notice.h"
#include "browser/logic/play_request.h"
#include "browser_fixture.h"

namespace orin::test {

BrowserEnvironment* BrowserEnvironment::instance =
    static_cast<BrowserEnvironment*>(::testing::AddGlobalTestEnvironment(new BrowserEnvironment));

namespace {

// Appends a link to the page and clicks it, as a learner would.
QString ClickNewLink(const std::string& href, const char* target = "") {
  return QStringLiteral(
             "(function () { var a = document.createElement('a'); a.href = '%1'; a.target = '%2';"
             " a.textContent = 'link'; document.body.appendChild(a); a.click(); })();")
      .arg(QString::fromStdString(href), QString::fromLatin1(target));
}

TEST_F(BrowserHandlerTest, PlayAndDownloadLinksPostCommandsAndLoadNothing) {
  OpenBrowser(Site("/kecheng"));
  const std::string page = handler_->GetPageAddress();
  ASSERT_EQ(page, Site("/kecheng"));
  const int entries = handler_->HistoryCount();
  EXPECT_EQ(entries, 1);

  struct Case {
    const char* name;
    std::string href;
    uint32_t message;
    PlayRequest play;
    intptr_t wParam;
    intptr_t lParam;
  };
  const Case cases[] = {
      {"play a snapshot course's file",
       "/viewer.do?courseId=12&snapshotInfoId=7&currentPlaying=34",
       UM_PLAY_FROM_WEB,
       {7, 34, true},
       0,
       0},
      {"play an elective course",
       "/mineOptionalCourse.do?action=viewCourseContent&courseId=21&currentPlaying=8",
       UM_PLAY_FROM_WEB,
       {21, 8, false},
       0,
       0},
      {"download a course", "/course/download?courseId=12&snapshotInfoId=0", UM_OPEN_DOWNLOAD_SELECTION, {}, 12, 0},
      {"download a snapshot course",
       "/course/download?courseId=12&snapshotInfoId=9",
       UM_OPEN_DOWNLOAD_SELECTION,
       {},
       0,
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(ClickNewLink(c.href));
    std::optional<Message> message = NextMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->id, c.message);
    EXPECT_EQ(message->wParam, c.wParam);
    EXPECT_EQ(message->lParam, c.lParam);
    if (c.message == UM_PLAY_FROM_WEB) {
      auto* play = PayloadAs<PlayRequest>(*message);
      ASSERT_NE(play, nullptr);
      EXPECT_EQ(*play, c.play) << play->id << " " << play->currentFileId << " " << play->snapshot;
    }
  }

  // A play link of the demo's own catalogue, clicked on the page, goes the same way.
  const QString href = Run(QStringLiteral("document.querySelector('a.play').getAttribute('href')")).toString();
  ASSERT_TRUE(href.startsWith(QStringLiteral("/viewer.do"))) << href.toStdString();
  Run(QStringLiteral("document.querySelector('a.play').click()"));
  std::optional<Message> message = NextMessage();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->id, UM_PLAY_FROM_WEB);

  // The page stayed as it was: same address, no new history entry, and the school never saw a
  // request for a play or download address.
  EXPECT_EQ(handler_->GetPageAddress(), page);
  EXPECT_EQ(handler_->HistoryCount(), entries);
  EXPECT_EQ(Run(QStringLiteral("document.querySelectorAll('a').length > 5")).toBool(), true);
  EXPECT_TRUE(RequestsTo("/viewer.do").empty());
  EXPECT_TRUE(RequestsTo("/mineOptionalCourse.do").empty());
  EXPECT_TRUE(RequestsTo("/course/download").empty());
  EXPECT_EQ(window_->PendingCount(), 0u);
  // Each command is in the log with what was read from its address.
  const std::string log = LogText();
  EXPECT_NE(log.find("Infor : web command play. id = 7, current file id = 34, snapshot = 1. [URL = " +
                     Site("/viewer.do?courseId=12&snapshotInfoId=7&currentPlaying=34]")),
            std::string::npos);
  EXPECT_NE(log.find("Infor : web command play. id = 21, current file id = 8, snapshot = 0."), std::string::npos);
  EXPECT_NE(log.find("Infor : web command download. course id = 0, snapshot id = 9. [URL = " +
                     Site("/course/download?courseId=12&snapshotInfoId=9]")),
            std::string::npos);
}

TEST_F(BrowserHandlerTest, ShareLinksOpenOutsideAndPopupsStayInTheView) {
  OpenBrowser(Site("/kecheng"));
  Run(QStringLiteral("document.querySelector('a.share').click()"));
  ASSERT_TRUE(WaitFor([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_[0].path(), QStringLiteral("/share/share.php"));
  EXPECT_NE(LogText().find("Infor : web command share. [URL = http://microblog.share.invalid/share/share.php?"),
            std::string::npos);
  EXPECT_EQ(handler_->GetPageAddress(), Site("/kecheng"));

  // A link for a new window loads in this view and adds a history entry.
  QSignalSpy finished(Page(), &QWebEnginePage::loadFinished);
  Run(ClickNewLink("/index.do", "_blank"));
  ASSERT_TRUE(WaitFor([&] { return handler_->GetPageAddress() == Site("/index.do") && !finished.isEmpty(); }));
  EXPECT_TRUE(WaitFor([&] { return handler_->HistoryCount() == 2; }));
  EXPECT_GE(delegate_.historyChanges, 2);

  // A popup that is a play link is a command like any other.
  Run(ClickNewLink("/viewer.do?courseId=5&currentPlaying=6", "_blank"));
  std::optional<Message> message = NextMessage();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->id, UM_PLAY_FROM_WEB);
  EXPECT_EQ(handler_->GetPageAddress(), Site("/index.do"));
}

TEST_F(BrowserHandlerTest, BrowserBackAndForwardAddNoHistoryEntries) {
  OpenBrowser(Site("/index.do"));
  Load(Site("/kecheng"));
  ASSERT_TRUE(WaitFor([&] { return handler_->HistoryCount() == 2; }));
  handler_->AddHistoryEntry(HistoryEntry::InAppPage(HistoryEntry::kDownloadListPage), true);
  ASSERT_EQ(handler_->HistoryIndex(), 2);

  handler_->HistoryBack();  // shows the browser page again, no navigation
  ASSERT_EQ(delegate_.shown.size(), 1u);
  EXPECT_TRUE(delegate_.shown[0].IsWeb());
  EXPECT_EQ(handler_->HistoryIndex(), 1);

  QSignalSpy finished(Page(), &QWebEnginePage::loadFinished);
  handler_->HistoryBack();  // the browser goes back to the home page
  ASSERT_TRUE(WaitFor([&] { return handler_->GetPageAddress() == Site("/index.do") && !finished.isEmpty(); }));
  EXPECT_EQ(handler_->HistoryIndex(), 0);
  EXPECT_EQ(handler_->HistoryCount(), 3);
  EXPECT_TRUE(handler_->CanHistoryForward());

  finished.clear();
  handler_->HistoryForward();
  ASSERT_TRUE(WaitFor([&] { return handler_->GetPageAddress() == Site("/kecheng") && !finished.isEmpty(); }));
  EXPECT_EQ(handler_->HistoryIndex(), 1);
  EXPECT_EQ(handler_->HistoryCount(), 3);

  // A new page after the step drops the download-list entry ahead.
  Load(Site("/orinplayer/toLogin"));
  ASSERT_TRUE(WaitFor([&] { return handler_->HistoryIndex() == 2; }));
  EXPECT_EQ(handler_->HistoryCount(), 3);
  EXPECT_TRUE(handler_->Browser() != nullptr);
  EXPECT_FALSE(handler_->CanHistoryForward());
}

TEST_F(BrowserHandlerTest, CloseHandshakeEndsWithBrowserClosed) {
  OpenBrowser(Site("/index.do"));
  CBrowserView* browser = handler_->Browser();
  ASSERT_FALSE(handler_->IsClosing());
  handler_->RequestClose();
  ASSERT_TRUE(WaitFor([&] { return !delegate_.closed.empty(); }));
  EXPECT_EQ(delegate_.closed[0], browser);
  EXPECT_TRUE(handler_->IsClosing());
  EXPECT_EQ(handler_->Browser(), nullptr);
  EXPECT_EQ(handler_->GetPageAddress(), "");
}

// A school that cannot be reached: the client's own page in the interface language instead of
// Chromium's, with a Retry that loads the address again once the school is back.
TEST_F(BrowserHandlerTest, UnreachablePageShowsTheClientsOwnPageWithRetry) {
  OpenBrowser(Site("/kecheng"));
  CBrowserNotice* notice = handler_->Browser()->Notice();
  EXPECT_EQ(notice->CurrentKind(), CBrowserNotice::Kind::None);
  ASSERT_EQ(HttpGet(Demo().Url("/_demo/dc?idc=bj&state=down")).status, 200);
  const std::string unreachable = Demo().CentreUrl(0, "/media/logo.png");
  handler_->LoadPage(unreachable);
  ASSERT_TRUE(WaitFor([&] { return notice->CurrentKind() == CBrowserNotice::Kind::LoadFailed; }));
  EXPECT_EQ(notice->TitleText(), QStringLiteral("无法打开网校的页面"));
  EXPECT_TRUE(notice->DetailText().contains(QString::fromStdString(unreachable))) << notice->DetailText().toStdString();
  EXPECT_EQ(notice->RetryButton()->text(), QStringLiteral("重试"));
  ASSERT_EQ(delegate_.failed.size(), 1u);
  EXPECT_EQ(delegate_.failed[0], unreachable);
  EXPECT_NE(LogText().find("Error : Load page failed. [errorcode = -102] [error = "), std::string::npos);
  EXPECT_NE(LogText().find("[URL = " + unreachable + "]"), std::string::npos);
  // Chromium's own error page (in English) is not in the page either.
  EXPECT_EQ(
      Run(QStringLiteral("document.body ? document.body.innerText : ''")).toString().indexOf(QStringLiteral("refused")),
      -1);

  ASSERT_EQ(HttpGet(Demo().Url("/_demo/dc?idc=bj&state=up")).status, 200);
  notice->RetryButton()->click();
  ASSERT_TRUE(WaitFor([&] { return notice->CurrentKind() == CBrowserNotice::Kind::None; }));
  EXPECT_EQ(handler_->GetPageAddress(), unreachable);
  EXPECT_EQ(delegate_.failed.size(), 1u);
}

}  // namespace
}  // namespace orin::test
