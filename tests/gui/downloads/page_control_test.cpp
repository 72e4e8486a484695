// The paging control under the download list: mouse presses and keys move the page, relabel the
// buttons and tell the window.
#include <gtest/gtest.h>

#include <QTest>

#include "support/gui_app.h"
#include "ui/page_control_ui.h"
#include "ui/paint_manager_ui.h"

namespace orin {
namespace {

// Records the notifications of the controls of one widget.
struct NotifyRecorder : INotifyUI {
  void Notify(TNotifyUI& msg) override { types.push_back(msg.sType); }
  std::vector<std::string> types;
};

std::vector<std::string> Middle(const CPageControlUI& control) {
  const auto& labels = control.Labels();
  return std::vector<std::string>(labels.begin() + 1, labels.end() - 1);
}

TEST(PageControl, TwelvePagesRelabelOnAClickAndSayWhichPageIsCurrent) {
  test::GuiApp();
  QWidget window;
  CPaintManagerUI manager(&window);
  auto* control = new CPageControlUI(&window);
  manager.AttachControls(control);
  NotifyRecorder recorder;
  manager.AddNotifier(&recorder);
  window.resize(500, 60);
  window.show();

  control->SetPage(1, 12);
  EXPECT_EQ(control->width(), 430);
  EXPECT_EQ(Middle(*control), (std::vector<std::string>{"1", "2", "3", "4", "5", "...", "10", "11", "12"}));
  EXPECT_EQ(control->CurrentPage(), 1);

  // The mouse on "11".
  QTest::mouseClick(control, Qt::LeftButton, {}, control->ButtonRect(8).center());
  EXPECT_EQ(Middle(*control), (std::vector<std::string>{"1", "2", "3", "...", "8", "9", "10", "11", "12"}));
  EXPECT_EQ(control->CurrentPage(), 11);
  EXPECT_EQ(control->Labels()[static_cast<size_t>(control->CurrentButton())], "11");
  EXPECT_EQ(recorder.types, (std::vector<std::string>{"clickpage"}));
  EXPECT_EQ(control->accessibleName().toStdString(), "第 11 页，共 12 页");

  // "..." sends nothing; "previous" and the Left key step back into the middle labels.
  QTest::mouseClick(control, Qt::LeftButton, {}, control->ButtonRect(4).center());
  EXPECT_EQ(control->CurrentPage(), 11);
  QTest::mouseClick(control, Qt::LeftButton, {}, control->ButtonRect(0).center());
  EXPECT_EQ(control->CurrentPage(), 10);
  control->setFocus();
  QTest::keyClick(control, Qt::Key_Left);
  EXPECT_EQ(control->CurrentPage(), 9);
  EXPECT_EQ(Middle(*control), (std::vector<std::string>{"1", "2", "3", "...", "8", "9", "10", "11", "12"}));
  QTest::keyClick(control, Qt::Key_Left);
  EXPECT_EQ(control->CurrentPage(), 8);
  EXPECT_EQ(Middle(*control), (std::vector<std::string>{"1", "...", "6", "7", "8", "9", "10", "...", "12"}));
  EXPECT_EQ(recorder.types.size(), 4u);

  // Fewer pages keep the page when it still exists, else show the last.
  control->SetPages(10);
  EXPECT_EQ(control->CurrentPage(), 8);
  control->SetPages(3);
  EXPECT_EQ(control->CurrentPage(), 3);
  EXPECT_EQ(control->width(), 3 * 35 + 115);
  EXPECT_EQ(Middle(*control), (std::vector<std::string>{"1", "2", "3"}));
  QTest::mouseClick(control, Qt::LeftButton, {}, control->ButtonRect(4).center());  // next on the last page
  EXPECT_EQ(control->CurrentPage(), 3);
  EXPECT_EQ(recorder.types.size(), 4u);
  manager.RemoveNotifier(&recorder);
}

}  // namespace
}  // namespace orin
