/*
 * Draws each course row from its item's type. Chapters get a name at 20 pixels and an open or
 * closed arrow; lesson files get a file icon and a name at 40 pixels. The playing row is drawn
 * orange. A press on a lesson marks it running and sends "gotoplay". AddTree fills the list
 * depth-first, so children follow their parent.
 */
#include "ui/course_list_view.h"

#include "ui/logic/play_window_rules.h"

namespace orin {
namespace {

const QColor kTextColor(0xFF, 0xFF, 0xFF);
const QColor kPlayingTextColor(0xFF, 0x7F, 0x00);
constexpr char kExpandedArrow[] = "file='OrinPlayer.png' source='274,4,294,24'";
constexpr char kCollapsedArrow[] = "file='OrinPlayer.png' source='244,4,264,24'";

}  // namespace

QRect CCourseListElementUI::TextRect() const {
  const int left = Item().itemtype == kChapterItem ? kChapterTextLeft : kTextLeft;
  return QRect(left, 0, kTextWidth, height());
}

// Only lessons have a link area, the same rectangle as their name.
QRect CCourseListElementUI::LinkRect() const { return Item().itemtype == kLessonItem ? TextRect() : QRect(); }

void CCourseListElementUI::OnPress(const QPoint&) {
  switch (Item().itemtype) {
    case kChapterItem: SendItemClick(); break;
    case kLessonItem:
      SendItemClick();
      // The state changes before "gotoplay" is sent, so handlers already see the lesson as
      // running.
      Item().dstate = kDownloadRunning;
      SendNotify("gotoplay");
      break;
    default: break;  // sections and the course row do nothing
  }
}

void CCourseListElementUI::PaintStatusImage(QPainter& painter) {
  if (Item().itemtype == kChapterItem) {
    const QRect arrow(width() - 32, 9, 20, 20);
    CRenderEngine::DrawImage(painter, GetManager(), arrow, IsExpanded() ? kExpandedArrow : kCollapsedArrow);
  } else if (Item().itemtype == kLessonItem) {
    const std::string icon = CourseFileIcon(Item().filetype);
    if (!icon.empty()) DrawImage(painter, icon);
  }
}

void CCourseListElementUI::PaintText(QPainter& painter) {
  const bool chapter = Item().itemtype == kChapterItem;
  CRenderEngine::DrawText(painter, TextRect(), Item().filename, IsPlaying() ? kPlayingTextColor : kTextColor,
                          ItemFont(chapter ? 3 : 2), kTextStyle);
}

CCourseListElementUI* CCourseListView::AddCourseItem(const CourseFileItem& item) { return AddTree(item, nullptr); }

CCourseListElementUI* CCourseListView::AddTree(const CourseFileItem& item, CCourseListElementUI* parent) {
  auto* element = new CCourseListElementUI(item);
  if (parent) parent->AddChild(element);
  // If the add fails, the element is deleted, its subtree is skipped and null is returned.
  if (!AddElement(element)) {
    delete element;
    return nullptr;
  }
  // Null children are skipped. Each child recurses with this element as its parent, so
  // grandchildren follow it.
  for (const auto& child : item.children) {
    if (child) AddTree(*child, element);
  }
  return element;
}

}  // namespace orin
