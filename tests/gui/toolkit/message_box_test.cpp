/*
 * Checks the skinned message box that CQLMessageBox::Show runs as a modal loop. Each test first
 * queues InspectThenClick or its own timer, then calls Show. The queued code runs inside the box's
 * loop: it finds the box by window class, reads its button page, focus, icon and text, and
 * activates a button. The answer Show returns is then compared with what was seen. ShowPrompt is
 * checked on the UI thread and on a worker thread, and CErrorTipWnd's width rule is checked as
 * well.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <thread>

#include "platform/prompt.h"
#include "support/gui_app.h"
#include "support/temp_folders.h"
#include "ui/button_ui.h"
#include "ui/label_ui.h"
#include "ui/message_box_prompt.h"
#include "ui/ql_message_box.h"
#include "ui/tab_layout_ui.h"

namespace orin {
namespace {

// What InspectThenClick saw in the open box; the tests compare these fields after Show returns.
struct BoxView {
  std::string page;
  std::string focus;
  std::string icon;
  int iconHeight = 0;
  unsigned textStyle = 0;
  std::string text;
  std::string caption;
};

// Looks at the open box, records what it shows, then clicks `button` (a name on its current page).
void InspectThenClick(BoxView* view, const std::string& button, bool* done) {
  // Must be queued before Show, because Show blocks; a zero delay runs it as soon as the box's own
  // loop takes events. `view` and `done` are copied as pointers, so they must outlive the box.
  QTimer::singleShot(0, [=] {
    auto* box = WindowImplBase::FromHandle(FindWindow(CQLMessageBox::kClassName));
    ASSERT_NE(box, nullptr);
    CPaintManagerUI& pm = box->PaintManager();
    auto* pages = pm.FindControlAs<CTabLayoutUI>("ButtonLayout");
    ASSERT_NE(pages, nullptr);
    // Only the current page's buttons count, because the other tab pages can hold buttons of the
    // same name.
    CControlUI* page = pages->GetItemAt(pages->GetCurSel());
    view->page = page->GetName();
    view->focus = box->focusWidget() ? box->focusWidget()->objectName().toStdString() : "";
    view->icon = pm.FindControl("MsgIcon")->GetBkImage();
    view->iconHeight = pm.FindControl("MsgIcon")->height();
    view->textStyle = pm.FindControlAs<CLabelUI>("MsgText")->GetTextStyleBits();
    view->text = pm.FindControl("MsgText")->GetText();
    view->caption = pm.FindControl("BoxCaption")->GetText();
    auto* target = qobject_cast<CButtonUI*>(pm.FindSubControlByName(page, button));
    // A button outside the current page is searched in the whole box; the third test's CloseBtn is
    // found this way.
    if (!target) target = qobject_cast<CButtonUI*>(pm.FindControl(button));
    ASSERT_NE(target, nullptr) << button;
    target->Activate();
    *done = true;
  });
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { test::GuiApp(); }
  test::TempFolders folders_;
};

TEST_F(MessageBoxTest, YesNoWarningShowsItsPageFocusAndAnswersTheClickedButton) {
  BoxView view;
  bool done = false;
  InspectThenClick(&view, "NoBtn", &done);
  const int code = CQLMessageBox::Show(nullptr, "删除吗？", "确认删除", MB_YESNO | MB_ICONWARNING);
  ASSERT_TRUE(done);
  EXPECT_EQ(code, IDNO);
  // MB_YESNO shows BtnTab6 and focuses the first button, YesBtn; clicking NoBtn makes Show answer
  // IDNO.
  EXPECT_EQ(view.page, "BtnTab6");
  EXPECT_EQ(view.focus, "YesBtn");
  EXPECT_EQ(view.icon, "file='OrinPlayer.png' source='390,640,448,698'");
  EXPECT_EQ(view.text, "删除吗？");
  EXPECT_EQ(view.caption, "确认删除");
  // The box is gone from the bus once answered.
  EXPECT_EQ(FindWindow(CQLMessageBox::kClassName), kNoWindow);
}

TEST_F(MessageBoxTest, SecondDefaultButtonTakesTheFocus) {
  BoxView view;
  bool done = false;
  InspectThenClick(&view, "YesBtn", &done);
  EXPECT_EQ(CQLMessageBox::Show(nullptr, "t", "c", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2), IDYES);
  EXPECT_EQ(view.focus, "NoBtn");
}

TEST_F(MessageBoxTest, CloseButtonAnswersOkAndAPlainBoxCentresItsTextWithoutIcon) {
  BoxView view;
  bool done = false;
  InspectThenClick(&view, "CloseBtn", &done);
  // The close button answers IDOK even though the buttons are Yes, No and Cancel; MB_DEFBUTTON3
  // focuses Cancel, the third.
  EXPECT_EQ(CQLMessageBox::Show(nullptr, "text", "caption", MB_YESNOCANCEL | MB_DEFBUTTON3), IDOK);
  EXPECT_EQ(view.page, "BtnTab7");
  EXPECT_EQ(view.focus, "CancelBtn");

  BoxView plain;
  done = false;
  InspectThenClick(&plain, "OKBtn", &done);
  EXPECT_EQ(CQLMessageBox::Show(nullptr, "text", "caption", MB_OK), IDOK);
  EXPECT_EQ(plain.page, "BtnTab3");
  EXPECT_EQ(plain.icon, "");
  // Without an icon flag the icon has no image and a height of 1, and the text is centred instead.
  EXPECT_EQ(plain.iconHeight, 1);
  EXPECT_TRUE(plain.textStyle & DT_CENTER);
}

TEST_F(MessageBoxTest, HelpButtonClosesNothing) {
  bool helpClicked = false;
  QTimer::singleShot(0, [&] {
    auto* box = WindowImplBase::FromHandle(FindWindow(CQLMessageBox::kClassName));
    ASSERT_NE(box, nullptr);
    auto* pages = box->PaintManager().FindControlAs<CTabLayoutUI>("ButtonLayout");
    CControlUI* page = pages->GetItemAt(pages->GetCurSel());
    qobject_cast<CButtonUI*>(box->PaintManager().FindSubControlByName(page, "HelpBtn"))->Activate();
    helpClicked = true;
    // Checked 50 ms later, still inside the box's loop; `box` and `page` stay valid because OK has
    // not been pressed yet.
    QTimer::singleShot(50, [box, page] {
      // Still open after the help button; OK closes it.
      EXPECT_TRUE(box->isVisible());
      qobject_cast<CButtonUI*>(box->PaintManager().FindSubControlByName(page, "OKBtn"))->Activate();
    });
  });
  EXPECT_EQ(CQLMessageBox::Show(nullptr, "t", "c", MB_OK | MB_HELP), IDOK);
  EXPECT_TRUE(helpClicked);
}

TEST_F(MessageBoxTest, PromptShowsTheBoxOnTheUiThreadAndAnswersByDefaultElsewhere) {
  CMessageBoxPrompt prompt;
  // SetPrompt returns the prompt it replaces, which is put back at the end so later tests keep
  // their own.
  Prompt* previous = SetPrompt(&prompt);
  BoxView view;
  bool done = false;
  InspectThenClick(&view, "RetryBtn", &done);
  EXPECT_EQ(ShowPrompt(kNoWindow, "again?", "c", MB_RETRYCANCEL | MB_ICONERROR), IDRETRY);
  EXPECT_EQ(view.icon, "file='OrinPlayer.png' source='210,640,268,698'");

  int offThread = 0;
  // On a thread other than the UI thread no box is shown and InspectThenClick is not used; the
  // default button answers, so MB_DEFBUTTON2 of Yes/No gives IDNO.
  std::thread worker([&] { offThread = ShowPrompt(kNoWindow, "t", "c", MB_YESNO | MB_DEFBUTTON2); });
  worker.join();
  EXPECT_EQ(offThread, IDNO);
  SetPrompt(previous);
}

}  // namespace
}  // namespace orin

#include "ui/error_tip_wnd.h"
#include "ui/render_engine.h"

namespace orin {
namespace {

// Uses MessageBoxTest only for its GUI app and temporary folders; the tip needs the label's
// measured text width plus 50.
TEST_F(MessageBoxTest, ErrorTipNeedsItsTextWidthPlusFifty) {
  CErrorTipWnd tip;
  ASSERT_TRUE(tip.Create(nullptr, "", WindowImplBase::Kind::Popup));
  auto* label = tip.PaintManager().FindControlAs<CLabelUI>("errorlabel");
  ASSERT_NE(label, nullptr);
  const std::string reason = "暂不支持双视频和Flash课件";
  tip.SetText(reason);
  EXPECT_EQ(label->GetText(), reason);
  EXPECT_EQ(tip.NeededWidth(),
            CRenderEngine::GetTextSize(label->font(), reason, label->GetTextStyleBits()).width() + 50);
  EXPECT_EQ(FindWindow(CErrorTipWnd::kClassName), tip.GetHWND());
}

}  // namespace
}  // namespace orin
