#pragma once
// The tree lists drawn by hand: rows of course items (CQLListElementUI) in a vertical list
// (CQLListView). The tree is flat on screen: an element's descendants follow it in the list and
// show only while it is expanded. The list expands one element at a time, keeps one selected
// element and marks the row of the playing file.
#include <QFont>
#include <memory>
#include <vector>

#include "storage/course_file_item.h"
#include "ui/control_ui.h"
#include "ui/render_engine.h"
#include "ui/vertical_layout_ui.h"

namespace orin {

class CQLListView;

class CQLListElementUI : public CControlUI {
  Q_OBJECT

 public:
  static constexpr int kHeight = 48;
  static constexpr unsigned kTextStyle = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER;  // 0x8024
  static constexpr unsigned kHot = 8;

  // Keeps its own copy of `item` (without the subtree: children are elements of their own).
  explicit CQLListElementUI(const CourseFileItem& item, QWidget* parent = nullptr);

  // UI thread.
  std::string GetClass() const override { return "QLListElementUI"; }
  const CourseFileItem& Item() const { return *item_; }
  CourseFileItem& Item() { return *item_; }
  int CourseId() const { return item_->courseid; }
  int FileId() const { return item_->fileid; }

  // The tree. Children are not owned (the list owns every element); a child added here gets
  // this element's level + 1 and is hidden.
  void AddChild(CQLListElementUI* child);
  const std::vector<CQLListElementUI*>& Children() const { return children_; }
  CQLListElementUI* Parent() const { return parent_; }
  bool IsDescendantOf(const CQLListElementUI* element) const;
  int Level() const { return level_; }

  bool IsHot() const { return (flags_ & kHot) != 0; }
  bool IsExpanded() const { return expanded_; }
  bool IsSelected() const { return selected_; }
  bool IsPlaying() const { return playing_; }
  void SetExpanded(bool expanded);
  void SetSelected(bool selected);
  void SetPlaying(bool playing);

  CQLListView* GetList() const { return list_; }
  int GetIndex() const { return index_; }
  void SetOwner(CQLListView* list, int index);

 protected:
  // A left-button press inside the element; the base sends "itemclick".
  virtual void OnPress(const QPoint& point);
  // Where the cursor becomes the hand; empty: nowhere.
  virtual QRect LinkRect() const { return {}; }
  // Tells the list and the window about a click on this element.
  void SendItemClick();

  void PaintBkColor(QPainter& painter) override;
  void PaintBorder(QPainter& painter) override;
  QColor ItemTextColor() const;
  QFont ItemFont(int index) const;

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::unique_ptr<CourseFileItem> item_;
  std::vector<CQLListElementUI*> children_;
  CQLListElementUI* parent_ = nullptr;
  int level_ = 0;
  unsigned flags_ = 0;
  bool expanded_ = false;
  bool selected_ = false;
  bool playing_ = false;
  CQLListView* list_ = nullptr;
  int index_ = -1;
};

class CQLListView : public CVerticalLayoutUI {
  Q_OBJECT
  Q_PROPERTY(QString itemtextcolor READ ItemTextColorText WRITE SetItemTextColorText)
  Q_PROPERTY(QString itembkcolor READ ItemBkColorText WRITE SetItemBkColorText)
  Q_PROPERTY(QString itemhotbkcolor READ ItemHotBkColorText WRITE SetItemHotBkColorText)
  Q_PROPERTY(QString itemselectedbkcolor READ ItemSelectedBkColorText WRITE SetItemSelectedBkColorText)
  Q_PROPERTY(QString itemlinecolor READ ItemLineColorText WRITE SetItemLineColorText)
  Q_PROPERTY(bool itemendellipsis READ ItemEndEllipsis WRITE SetItemEndEllipsis)
  Q_PROPERTY(int itemfont READ ItemFontIndex WRITE SetItemFontIndex)
  Q_PROPERTY(bool scrollselect READ ScrollSelect WRITE SetScrollSelect)

 public:
  explicit CQLListView(QWidget* parent = nullptr);

  // UI thread.
  std::string GetClass() const override { return "QLListView"; }
  int Count() const { return static_cast<int>(elements_.size()); }
  CQLListElementUI* ElementAt(int index) const;
  // The list owns its elements. Adding at an index renumbers the elements after it.
  bool AddElement(CQLListElementUI* element);
  bool AddElementAt(CQLListElementUI* element, int index);
  // Removes and deletes the element; a selection at or after it is cleared.
  bool RemoveElement(CQLListElementUI* element);
  void RemoveAllElements();

  // One element is expanded at a time: expanding another collapses the expanded one first
  // (unless it holds the new one). Expanding shows the element's whole subtree, collapsing hides it.
  void Expand(int index, bool expand);
  // Selects the element at `index` (an index outside the list clears the selection).
  void Select(int index);
  // Moves the playing mark to the row with these ids (-1, -1: no row).
  void SetPlaying(int courseId, int fileId);
  CQLListElementUI* FindElement(int courseId, int fileId) const;
  int ExpandedIndex() const { return expandedIndex_; }
  int SelectedIndex() const { return selectedIndex_; }
  std::pair<int, int> PlayingIds() const { return {playingCourseId_, playingFileId_}; }

  // An element's click: toggles its expansion and selects it.
  virtual void OnItemClick(CQLListElementUI* element);

  // Item colours and fonts. Font indices: 0 and 1 small, 2 the rows' text, 3 its bold form.
  QColor ItemTextColor() const { return itemTextColor_; }
  QColor ItemBkColor() const { return itemBkColor_; }
  QColor ItemHotBkColor() const { return itemHotBkColor_; }
  QColor ItemSelectedBkColor() const { return itemSelectedBkColor_; }
  QColor ItemLineColor() const { return itemLineColor_; }
  unsigned ItemTextStyle() const;
  QFont FontAt(int index) const;

  QString ItemTextColorText() const { return itemTextColor_.name(QColor::HexArgb); }
  void SetItemTextColorText(const QString& text) { itemTextColor_ = ParseColor(text); }
  QString ItemBkColorText() const { return itemBkColor_.name(QColor::HexArgb); }
  void SetItemBkColorText(const QString& text) { itemBkColor_ = ParseColor(text); }
  QString ItemHotBkColorText() const { return itemHotBkColor_.name(QColor::HexArgb); }
  void SetItemHotBkColorText(const QString& text) { itemHotBkColor_ = ParseColor(text); }
  QString ItemSelectedBkColorText() const { return itemSelectedBkColor_.name(QColor::HexArgb); }
  void SetItemSelectedBkColorText(const QString& text) { itemSelectedBkColor_ = ParseColor(text); }
  QString ItemLineColorText() const { return itemLineColor_.name(QColor::HexArgb); }
  void SetItemLineColorText(const QString& text) { itemLineColor_ = ParseColor(text); }
  bool ItemEndEllipsis() const { return endEllipsis_; }
  void SetItemEndEllipsis(bool on) { endEllipsis_ = on; }
  int ItemFontIndex() const { return itemFont_; }
  void SetItemFontIndex(int index) { itemFont_ = index; }
  bool ScrollSelect() const { return scrollSelect_; }
  void SetScrollSelect(bool on) { scrollSelect_ = on; }

 protected:
  void Renumber(int from);
  void ShowSubtree(CQLListElementUI* element, bool show);
  // Scrolls an enclosing scroll area to the element.
  void EnsureVisible(CQLListElementUI* element);

 private:
  std::vector<CQLListElementUI*> elements_;
  int expandedIndex_ = -1;
  int selectedIndex_ = -1;
  int playingCourseId_ = -1;
  int playingFileId_ = -1;
  QColor itemTextColor_ = QColor(0xFF, 0xFF, 0xFF);
  QColor itemBkColor_ = QColor(0, 0, 0, 0);
  QColor itemHotBkColor_ = QColor(255, 255, 255, 18);
  QColor itemSelectedBkColor_ = QColor(255, 255, 255, 36);
  QColor itemLineColor_ = QColor(0, 0, 0, 0);
  bool endEllipsis_ = true;
  int itemFont_ = 2;
  bool scrollSelect_ = true;
};

}  // namespace orin
