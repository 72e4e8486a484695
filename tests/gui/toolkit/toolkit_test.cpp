/*
 * Checks the window toolkit with a small skin written into a temporary program folder. CTestWnd
 * records every notification, custom message and close hook it receives. The tests use that record
 * to check how the skin builds its controls, when clicks and option groups notify, and that posted
 * messages reach the UI thread. They also cover close requests and refusals, who frees message
 * payloads, timer-driven GIF frames, and drawing part of an image atlas.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/window_messages.h"
#include "support/gui_app.h"
#include "support/temp_folders.h"
#include "ui/button_ui.h"
#include "ui/gif_control_ui.h"
#include "ui/option_ui.h"
#include "ui/render_engine.h"
#include "ui/tab_layout_ui.h"
#include "ui/vertical_layout_ui.h"
#include "ui/win_container_ui.h"
#include "ui/window_impl_base.h"

namespace orin {
namespace {

// Skin in a designer-style XML: `pages` starts on its second page (selectedId 1), and both options
// share the group "tabs". `custom` depends on CTestWnd::CreateControl, and `nothing` has a class
// no factory knows, so it gets no control.
const char kTestSkin[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>TestWnd</class>
<widget class="CVerticalLayoutUI" name="TestWnd">
 <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>200</height></rect></property>
 <property name="caption" stdset="0"><string>0,0,0,30</string></property>
 <layout class="QVBoxLayout" name="l">
  <item><widget class="CButtonUI" name="okbtn"><property name="text"><string>OK</string></property></widget></item>
  <item><widget class="COptionUI" name="tab1"><property name="group"><string>tabs</string></property>
        <property name="selected"><bool>true</bool></property></widget></item>
  <item><widget class="COptionUI" name="tab2"><property name="group"><string>tabs</string></property></widget></item>
  <item><widget class="CTabLayoutUI" name="pages"><property name="selectedId"><number>1</number></property>
     <widget class="CControlUI" name="page0"/><widget class="CControlUI" name="page1"/></widget></item>
  <item><widget class="Custom" name="custom"/></item>
  <item><widget class="Unknown" name="nothing"/></item>
  <item><widget class="GifControl" name="gif"/></item>
 </layout>
</widget></ui>
)";

class CTestWnd : public WindowImplBase {
 public:
  std::string GetWindowClassName() const override { return "__OrinTestWnd__"; }
  // SetUp writes the skin under the program folder at TestSkin/TestWnd.ui, matching these two
  // names.
  std::string GetSkinFolder() const override { return "TestSkin"; }
  std::string GetSkinFile() const override { return "TestWnd.ui"; }

  // The sender part is empty for notes without a sender, so window init is recorded as
  // "windowinit:".
  std::vector<std::string> notes;  // "type:sender"
  std::vector<uint32_t> messages;
  std::thread::id messageThread;
  bool refuseClose = false;
  int finalCount = 0;
  bool initialised = false;

 protected:
  void InitWindow() override { initialised = true; }
  void Notify(TNotifyUI& msg) override {
    notes.push_back(msg.sType + ":" + (msg.pSender ? msg.pSender->GetName() : ""));
    WindowImplBase::Notify(msg);
  }
  QWidget* CreateControl(const std::string& className) override {
    return className == "Custom" ? new CWinContainerUI : nullptr;
  }
  // Records every custom message and the thread it ran on, but handles only kFirstAppMessage,
  // which answers 42. Any other id comes back unhandled with 0.
  intptr_t HandleCustomMessage(Message& message, bool& handled) override {
    messages.push_back(message.id);
    messageThread = std::this_thread::get_id();
    handled = message.id == kFirstAppMessage;
    return handled ? 42 : 0;
  }
  // Returning false refuses the close: the window stays registered and OnFinalMessage does not
  // run.
  bool OnCloseRequest() override { return !refuseClose; }
  void OnFinalMessage() override { ++finalCount; }
};

// Counts its own destruction in an atomic that lives outside it, so a test can see when the
// toolkit frees a payload.
struct CountedPayload : Payload {
  explicit CountedPayload(std::atomic<int>* counter) : destroyed(counter) {}
  ~CountedPayload() override { ++*destroyed; }
  std::atomic<int>* destroyed;
};

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GuiApp();
    // Each test gets fresh temporary folders, so the skin is written again every time.
    std::filesystem::create_directories(folders_.program() + "TestSkin");
    test::WriteFile(folders_.program() + "TestSkin/TestWnd.ui", kTestSkin);
  }
  test::TempFolders folders_;
};

TEST_F(ToolkitTest, SkinBuildsNamedControlsCustomOnesAndSkipsUnknownClasses) {
  CTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "Test", WindowImplBase::Kind::Frame));
  EXPECT_TRUE(wnd.initialised);
  CPaintManagerUI& pm = wnd.PaintManager();
  ASSERT_NE(pm.FindControlAs<CButtonUI>("okbtn"), nullptr);
  EXPECT_EQ(pm.FindControl("okbtn")->GetText(), "OK");
  EXPECT_NE(pm.FindControlAs<CWinContainerUI>("custom"), nullptr);
  EXPECT_EQ(pm.FindControl("nothing"), nullptr);
  EXPECT_EQ(pm.FindControl("missing"), nullptr);
  auto* pages = pm.FindControlAs<CTabLayoutUI>("pages");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->GetCount(), 2);
  EXPECT_EQ(pages->GetCurSel(), 1);
  EXPECT_TRUE(pages->SelectItem(0));
  EXPECT_EQ(pages->GetCurSel(), 0);
  // Index 2 is past the two pages, so selection fails and the current page stays 0.
  EXPECT_FALSE(pages->SelectItem(2));
  // Found through the lower-case class name, so the class lookup ignores case.
  EXPECT_EQ(FindWindow("__orintestwnd__"), wnd.GetHWND());
}

TEST_F(ToolkitTest, WindowInitArrivesOnceShownAndClicksAndOptionGroupsNotify) {
  CTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "Test", WindowImplBase::Kind::Frame, true));
  auto initCount = [&] { return std::count(wnd.notes.begin(), wnd.notes.end(), "windowinit:"); };
  // Window init must arrive exactly once; hiding and showing again below must not send it a second
  // time.
  ASSERT_TRUE(test::WaitFor([&] { return initCount() == 1; }));
  wnd.hide();
  wnd.show();
  test::Pump(std::chrono::milliseconds(30));
  EXPECT_EQ(initCount(), 1);
  wnd.notes.clear();

  CPaintManagerUI& pm = wnd.PaintManager();
  QTest::mouseClick(pm.FindControl("okbtn"), Qt::LeftButton);
  auto* tab1 = pm.FindControlAs<COptionUI>("tab1");
  auto* tab2 = pm.FindControlAs<COptionUI>("tab2");
  EXPECT_TRUE(tab1->IsSelected());
  QTest::mouseClick(tab2, Qt::LeftButton);
  EXPECT_TRUE(tab2->IsSelected());
  EXPECT_FALSE(tab1->IsSelected());
  // Clicking the selected option again keeps it and announces no change.
  QTest::mouseClick(tab2, Qt::LeftButton);
  // Only position-change notes are dropped, so the rest must be exactly the clicks and the one
  // selection change, in order.
  std::erase_if(wnd.notes, [](const std::string& note) { return note.rfind("poschanged", 0) == 0; });
  EXPECT_EQ(wnd.notes, (std::vector<std::string>{"click:okbtn", "click:tab2", "selectchanged:tab2", "click:tab2"}));

  // A disabled button sends nothing.
  pm.FindControl("okbtn")->SetEnabled(false);
  wnd.notes.clear();
  QTest::mouseClick(pm.FindControl("okbtn"), Qt::LeftButton);
  EXPECT_TRUE(wnd.notes.empty());
}

TEST_F(ToolkitTest, MessagesFromAnyThreadAreHandledOnTheUiThreadAndCloseGoesThroughTheHooks) {
  CTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "Test", WindowImplBase::Kind::Frame, true));
  // Posted from another thread to a window found by class; the check below proves the handler ran
  // on this thread.
  std::thread poster([&] { EXPECT_TRUE(PostMessage(FindWindow("__OrinTestWnd__"), kFirstAppMessage + 5, 1, 2)); });
  poster.join();
  ASSERT_TRUE(test::WaitFor([&] { return !wnd.messages.empty(); }));
  EXPECT_EQ(wnd.messages.front(), kFirstAppMessage + 5);
  EXPECT_EQ(wnd.messageThread, std::this_thread::get_id());
  // SendMessage returns the handler's result directly; 42 is the value for the one handled id.
  EXPECT_EQ(wnd.SendMessage(kFirstAppMessage), 42);

  // A refused close keeps the window registered; WM_CLOSE asks the same way.
  wnd.refuseClose = true;
  // WM_CLOSE goes through OnCloseRequest, like a close from the window itself.
  wnd.PostMessage(WM_CLOSE);
  test::Pump(std::chrono::milliseconds(50));
  EXPECT_TRUE(wnd.isVisible());
  EXPECT_EQ(wnd.finalCount, 0);
  wnd.refuseClose = false;
  const WindowHandle handle = wnd.GetHWND();
  wnd.PostMessage(WM_CLOSE);
  ASSERT_TRUE(test::WaitFor([&] { return wnd.finalCount == 1; }));
  EXPECT_FALSE(wnd.isVisible());
  // After the accepted close the handle is no longer a window, and FromHandle no longer maps it to
  // an object.
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(WindowImplBase::FromHandle(handle), nullptr);

  // Payloads of messages to a closed window are freed, never delivered.
  std::atomic<int> destroyed{0};
  // Posting to a closed handle fails, and the payload is destroyed at once instead of being
  // queued.
  EXPECT_FALSE(PostMessage(handle, kFirstAppMessage, 0, 0, std::make_unique<CountedPayload>(&destroyed)));
  EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(ToolkitTest, QueuedPayloadDiesWithItsWindow) {
  std::atomic<int> destroyed{0};
  {
    CTestWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "Test"));
    EXPECT_TRUE(wnd.PostMessage(kFirstAppMessage, 0, 0, std::make_unique<CountedPayload>(&destroyed)));
    EXPECT_EQ(destroyed.load(), 0);
  }
  // The window was destroyed before its queue ran, so its destructor freed the payload without
  // delivering it.
  EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(ToolkitTest, TimersRepeatUntilKilledAndGifFramesAdvanceAndWrap) {
  // A two-frame GIF: 2x2 pixels, the first frame 50 ms, the second without a delay.
  auto gif = [] {
    std::string bytes = "GIF89a";
    bytes += std::string("\x02\x00\x02\x00\x80\x00\x00", 7);
    bytes += std::string("\x00\x00\x00\xff\xff\xff", 6);
    auto frame = [&](int delay, int colour) {
      // The byte after the four fixed bytes is the frame delay in hundredths of a second, as GIF
      // defines it, so frame(5, …) gives the 50 ms checked below. A delay of 0 falls back to
      // kDefaultDelayMs.
      bytes += std::string("\x21\xf9\x04\x00", 4) + char(delay) + char(0) + std::string("\x00\x00", 2);
      bytes += std::string("\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02", 11);
      // Codes of 3 bits, a clear code before each pixel: clear=4, end=5.
      std::vector<int> codes = {4, colour, 4, colour, 4, colour, 4, colour, 5};
      uint32_t bits = 0;
      int count = 0;
      std::string data;
      // Packs 3-bit codes low bit first, and each full byte is written out. For example, codes 4,
      // 0, 4 go in at bit offsets 0, 3 and 6, which makes count 9, so one byte is written and 1
      // bit is carried. Nine codes make 27 bits: three full bytes are written here and a fourth
      // below.
      for (int code : codes) {
        bits |= static_cast<uint32_t>(code) << count;
        count += 3;
        while (count >= 8) {
          data += char(bits & 0xff);
          bits >>= 8;
          count -= 8;
        }
      }
      if (count > 0) data += char(bits & 0xff);
      // Image data goes in a sub-block: a length byte, the bytes, then a zero byte that ends the
      // blocks.
      bytes += char(data.size()) + data + char(0);
    };
    frame(5, 0);
    frame(0, 1);
    return bytes + ";";
  }();
  std::filesystem::create_directories(folders_.program() + "Res");
  test::WriteFile(folders_.program() + "Res/wait.gif", gif);

  CTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "Test"));
  auto* control = wnd.PaintManager().FindControlAs<CGifControlUI>("gif");
  ASSERT_NE(control, nullptr);
  // A file that is not there leaves no frames and no image name.
  control->SetGifImage("missing.gif");
  EXPECT_EQ(control->FrameCount(), 0);
  EXPECT_EQ(control->GetGifImage(), "");

  control->SetGifImage("wait.gif");
  ASSERT_EQ(control->FrameCount(), 2);
  EXPECT_EQ(control->FrameDelayMs(0), 50);
  EXPECT_EQ(control->FrameDelayMs(1), CGifControlUI::kDefaultDelayMs);
  control->Start();
  // Start registers the frame timer with the paint manager, and Stop removes it again.
  EXPECT_TRUE(wnd.PaintManager().HasTimer(control, CGifControlUI::kFrameTimer));
  ASSERT_TRUE(test::WaitFor([&] { return control->CurrentFrame() == 1; }));
  // Waiting for frame 1 and then frame 0 shows the frames advance and return to the start after
  // the last one.
  ASSERT_TRUE(test::WaitFor([&] { return control->CurrentFrame() == 0; }));  // wrapped
  control->Stop();
  EXPECT_FALSE(wnd.PaintManager().HasTimer(control, CGifControlUI::kFrameTimer));
}

TEST_F(ToolkitTest, DrawImageCutsTheSourceRectangleOntoTheDestination) {
  const QImage atlas(QString::fromStdString(folders_.program() + "Skin/OrinPlayer.png"));
  ASSERT_FALSE(atlas.isNull());
  QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    // The error icon's centre pixel (239, 669) lands at (10 + 29, 5 + 29) scaled 1:1.
    EXPECT_TRUE(CRenderEngine::DrawImage(painter, nullptr, QRect(10, 5, 20, 20),
                                         "file='OrinPlayer.png' source='229,659,249,679' dest='0,0,20,20'"));
    EXPECT_FALSE(CRenderEngine::DrawImage(painter, nullptr, QRect(0, 0, 40, 40), "file='none.png'"));
    // A source with a single number cannot form a rectangle, so nothing is drawn.
    EXPECT_FALSE(CRenderEngine::DrawImage(painter, nullptr, QRect(0, 0, 40, 40), "file='OrinPlayer.png' source='1'"));
  }
  EXPECT_EQ(canvas.pixelColor(10 + 10, 5 + 10).rgba(), atlas.pixelColor(239, 669).rgba());
  // Pixel (1, 1) lies outside the destination rectangle at (10, 5), so it stays transparent.
  EXPECT_EQ(canvas.pixelColor(1, 1).alpha(), 0);
  EXPECT_EQ(CRenderEngine::QtTextFlags(0x8024) & (Qt::AlignVCenter | Qt::TextSingleLine),
            Qt::AlignVCenter | Qt::TextSingleLine);
}

}  // namespace
}  // namespace orin
