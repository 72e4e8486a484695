// The browser handler with the real QtWebEngine against the demo school.
#include <QWebEngineCookieStore>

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
}

TEST_F(BrowserHandlerTest, ShareLinksOpenOutsideAndPopupsStayInTheView) {
  OpenBrowser(Site("/kecheng"));
  Run(QStringLiteral("document.querySelector('a.share').click()"));
  ASSERT_TRUE(WaitFor([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_[0].path(), QStringLiteral("/share/share.php"));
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

}  // namespace
}  // namespace orin::test
