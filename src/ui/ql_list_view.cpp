/*
 * Draws course trees as flat lists of fixed-height rows. Each element holds a childless copy of
 * its item and links to its parent and child elements, while the list keeps every element in
 * screen order with its index. The list tracks the one expanded index, the one selected index and
 * the playing ids. Adding and removing rows shifts or clears these indices and renumbers the
 * following rows. A left click on a row goes to the list, which toggles the row's expansion and
 * selects it, and the row then sends "itemclick".
 */
#include "ui/ql_list_view.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <algorithm>

namespace orin {

// --- element --------------------------------------------------------------------------------------

CQLListElementUI::CQLListElementUI(const CourseFileItem& item, QWidget* parent)
    : CControlUI(parent), item_(item.Clone()) {
  // The row's own fields; the subtree lives in the child elements.
  item_->children.clear();
  SetFixedHeight(kHeight);
  // Mouse tracking makes mouseMoveEvent arrive without a pressed button, so the link cursor can
  // follow the pointer.
  setMouseTracking(true);
}

void CQLListElementUI::AddChild(CQLListElementUI* child) {
  // Null and self are ignored; a duplicate child is not checked for.
  if (!child || child == this) return;
  children_.push_back(child);
  child->parent_ = this;
  child->level_ = level_ + 1;
  child->hide();
}

bool CQLListElementUI::IsDescendantOf(const CQLListElementUI* element) const {
  // Walks the parent chain upward, so an element is never its own descendant.
  for (const CQLListElementUI* up = parent_; up; up = up->parent_) {
    if (up == element) return true;
  }
  return false;
}

void CQLListElementUI::SetExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  // Each setter repaints only when the value changes.
  update();
}

void CQLListElementUI::SetSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void CQLListElementUI::SetPlaying(bool playing) {
  if (playing_ == playing) return;
  playing_ = playing;
  update();
}

void CQLListElementUI::SetOwner(CQLListView* list, int index) {
  list_ = list;
  index_ = index;
}

void CQLListElementUI::SendItemClick() {
  // The list updates its expansion and selection before the window is notified.
  if (list_) list_->OnItemClick(this);
  SendNotify("itemclick");
}

void CQLListElementUI::OnPress(const QPoint&) { SendItemClick(); }

// Unowned elements fall back to white text and their own font.
QColor CQLListElementUI::ItemTextColor() const { return list_ ? list_->ItemTextColor() : QColor(Qt::white); }

QFont CQLListElementUI::ItemFont(int index) const { return list_ ? list_->FontAt(index) : font(); }

void CQLListElementUI::PaintBkColor(QPainter& painter) {
  CControlUI::PaintBkColor(painter);
  if (!list_) return;
  QColor color = list_->ItemBkColor();
  // Selection takes precedence over the hover colour, which takes precedence over the plain item
  // colour.
  if (selected_) {
    color = list_->ItemSelectedBkColor();
  } else if (IsHot()) {
    color = list_->ItemHotBkColor();
  }
  CRenderEngine::DrawColor(painter, rect(), color);
}

void CQLListElementUI::PaintBorder(QPainter& painter) {
  CControlUI::PaintBorder(painter);
  // A fully transparent line colour, which is the default, draws no separator.
  if (list_ && list_->ItemLineColor().alpha() != 0) {
    CRenderEngine::DrawLine(painter, QPoint(0, height() - 1), QPoint(width(), height() - 1), 1, list_->ItemLineColor());
  }
}

void CQLListElementUI::enterEvent(QEnterEvent* event) {
  flags_ |= kHot;
  update();
  CControlUI::enterEvent(event);
}

void CQLListElementUI::leaveEvent(QEvent* event) {
  flags_ &= ~kHot;
  // Leaving the row also drops the link's hand cursor.
  unsetCursor();
  update();
  CControlUI::leaveEvent(event);
}

void CQLListElementUI::mousePressEvent(QMouseEvent* event) {
  // Non-left buttons are passed to the base class and do not select the row.
  if (event->button() != Qt::LeftButton) return CControlUI::mousePressEvent(event);
  event->accept();
  OnPress(event->position().toPoint());
}

void CQLListElementUI::mouseMoveEvent(QMouseEvent* event) {
  const QRect link = LinkRect();
  if (!link.isEmpty() && link.contains(event->position().toPoint())) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  CControlUI::mouseMoveEvent(event);
}

// --- list -------------------------------------------------------------------------------------------

CQLListView::CQLListView(QWidget* parent) : CVerticalLayoutUI(parent) {
  // Aligning to the top keeps rows stacked from the top instead of spread over the height.
  if (QBoxLayout* box = ItemLayout()) box->setAlignment(Qt::AlignTop);
}

CQLListElementUI* CQLListView::ElementAt(int index) const {
  return index >= 0 && index < Count() ? elements_[static_cast<size_t>(index)] : nullptr;
}

bool CQLListView::AddElement(CQLListElementUI* element) { return AddElementAt(element, Count()); }

bool CQLListView::AddElementAt(CQLListElementUI* element, int index) {
  // The index may equal Count(), which appends. An element already in the list is refused.
  if (!element || index < 0 || index > Count()) return false;
  if (std::find(elements_.begin(), elements_.end(), element) != elements_.end()) return false;
  if (!AddAt(element, index)) return false;
  elements_.insert(elements_.begin() + index, element);
  // Stored indices at or after the insert point move down one; for example, a selection at 3
  // becomes 4 when a row is inserted at 2.
  if (expandedIndex_ >= index) ++expandedIndex_;
  if (selectedIndex_ >= index) ++selectedIndex_;
  Renumber(index);
  // A child shows only below an expanded element that shows itself.
  CQLListElementUI* parent = element->Parent();
  element->setVisible(!parent || (parent->IsExpanded() && !parent->isHidden()));
  // A row added later for the playing ids gets the playing mark at once.
  if (element->CourseId() == playingCourseId_ && element->FileId() == playingFileId_) element->SetPlaying(true);
  return true;
}

bool CQLListView::RemoveElement(CQLListElementUI* element) {
  auto found = std::find(elements_.begin(), elements_.end(), element);
  if (found == elements_.end()) return false;
  const int index = static_cast<int>(found - elements_.begin());
  // The tree must not point at a row that is gone.
  if (CQLListElementUI* parent = element->Parent()) {
    // The parent's child list is edited in place, so expanding the parent no longer reaches this
    // row.
    auto& siblings = const_cast<std::vector<CQLListElementUI*>&>(parent->Children());
    siblings.erase(std::remove(siblings.begin(), siblings.end(), element), siblings.end());
  }
  elements_.erase(found);
  // Any selection at or after the removed row is cleared rather than shifted.
  if (selectedIndex_ >= index) selectedIndex_ = -1;
  if (expandedIndex_ == index) {
    expandedIndex_ = -1;
  } else if (expandedIndex_ > index) {
    --expandedIndex_;
  }
  // The owner is cleared first, so a late click on the row is ignored by OnItemClick.
  element->SetOwner(nullptr, -1);
  Remove(element);
  Renumber(index);
  return true;
}

void CQLListView::RemoveAllElements() {
  for (CQLListElementUI* element : elements_) element->SetOwner(nullptr, -1);
  elements_.clear();
  RemoveAll();
  expandedIndex_ = -1;
  selectedIndex_ = -1;
}

void CQLListView::Renumber(int from) {
  for (int i = std::max(from, 0); i < Count(); ++i) elements_[static_cast<size_t>(i)]->SetOwner(this, i);
}

void CQLListView::ShowSubtree(CQLListElementUI* element, bool show) {
  for (CQLListElementUI* child : element->Children()) {
    child->setVisible(show);
    // Hiding also collapses every descendant, while showing makes the whole subtree visible
    // regardless of the descendants' expanded flags.
    if (!show) child->SetExpanded(false);
    ShowSubtree(child, show);
  }
}

void CQLListView::Expand(int index, bool expand) {
  CQLListElementUI* element = ElementAt(index);
  if (!element) return;
  if (element->Children().empty()) {
    // A row without children has nothing to show or hide: the expanded element stays open.
    element->SetExpanded(expand);
    return;
  }
  if (expand) {
    // The open element is collapsed unless it is the same element or an ancestor of the new one;
    // for example, expanding a section under open chapter 0 keeps the chapter open and moves
    // expandedIndex_ to the section.
    CQLListElementUI* open = ElementAt(expandedIndex_);
    if (open && open != element && !element->IsDescendantOf(open)) {
      open->SetExpanded(false);
      ShowSubtree(open, false);
    }
    element->SetExpanded(true);
    ShowSubtree(element, true);
    expandedIndex_ = index;
    if (scrollSelect_) EnsureVisible(element);
  } else {
    element->SetExpanded(false);
    ShowSubtree(element, false);
    // Collapsing another row leaves the recorded expanded index alone.
    if (expandedIndex_ == index) expandedIndex_ = -1;
  }
}

void CQLListView::Select(int index) {
  CQLListElementUI* previous = ElementAt(selectedIndex_);
  CQLListElementUI* next = ElementAt(index);
  if (previous) previous->SetSelected(false);
  // An index outside the list stores -1.
  selectedIndex_ = next ? index : -1;
  if (!next) return;
  next->SetSelected(true);
  if (scrollSelect_) EnsureVisible(next);
}

void CQLListView::SetPlaying(int courseId, int fileId) {
  if (CQLListElementUI* old = FindElement(playingCourseId_, playingFileId_)) old->SetPlaying(false);
  // The ids are kept even when no row matches, so AddElementAt can mark the row when it arrives.
  playingCourseId_ = courseId;
  playingFileId_ = fileId;
  if (CQLListElementUI* now = FindElement(courseId, fileId)) now->SetPlaying(true);
}

CQLListElementUI* CQLListView::FindElement(int courseId, int fileId) const {
  for (CQLListElementUI* element : elements_) {
    // Only files are rows with a file id of their own; chapters share the id space of the tree.
    if (element->CourseId() == courseId && element->FileId() == fileId && element->Item().itemtype != kChapterItem &&
        element->Item().itemtype != kSectionItem) {
      return element;
    }
  }
  return nullptr;
}

void CQLListView::OnItemClick(CQLListElementUI* element) {
  // Clicks from elements that are unowned or belong to another list are ignored.
  if (!element || element->GetList() != this) return;
  const int index = element->GetIndex();
  Expand(index, !element->IsExpanded());
  Select(index);
}

unsigned CQLListView::ItemTextStyle() const {
  unsigned style = DT_SINGLELINE | DT_VCENTER;
  if (endEllipsis_) style |= DT_END_ELLIPSIS;
  return style;
}

QFont CQLListView::FontAt(int index) const {
  QFont chosen = font();
  // The sizes are 9 points for index 0, 9 bold for 1, 11 bold for 3, and 10 points for everything
  // else, including 2.
  switch (index) {
    case 0: chosen.setPointSize(9); break;
    case 1:
      chosen.setPointSize(9);
      chosen.setBold(true);
      break;
    case 3:
      chosen.setPointSize(11);
      chosen.setBold(true);
      break;
    default: chosen.setPointSize(10); break;
  }
  return chosen;
}

void CQLListView::EnsureVisible(CQLListElementUI* element) {
  // Only the nearest enclosing QScrollArea scrolls, with zero margins; without one, nothing
  // happens.
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up)) {
      area->ensureWidgetVisible(element, 0, 0);
      return;
    }
  }
}

}  // namespace orin
