#pragma once
// The course list beside the player: one row per chapter, section and file of a course. A click
// on a chapter opens or closes it; a click on a file asks the window to play it ("gotoplay").
#include "ui/ql_list_view.h"

namespace orin {

class CCourseListElementUI : public CQLListElementUI {
  Q_OBJECT

 public:
  static constexpr int kChapterTextLeft = 20;
  static constexpr int kTextLeft = 40;
  static constexpr int kTextWidth = 235;

  using CQLListElementUI::CQLListElementUI;
  std::string GetClass() const override { return "CourseListElementUI"; }

  // UI thread. Where the name is drawn, in the element's coordinates.
  QRect TextRect() const;

 protected:
  void OnPress(const QPoint& point) override;
  QRect LinkRect() const override;
  void PaintStatusImage(QPainter& painter) override;
  void PaintText(QPainter& painter) override;
};

class CCourseListView : public CQLListView {
  Q_OBJECT

 public:
  explicit CCourseListView(QWidget* parent = nullptr) : CQLListView(parent) {}
  std::string GetClass() const override { return "CourseListView"; }

  // UI thread. Adds `item` and its subtree (children after their parent, hidden until it is
  // expanded) at the end of the list; returns the element of `item`.
  CCourseListElementUI* AddCourseItem(const CourseFileItem& item);

 private:
  CCourseListElementUI* AddTree(const CourseFileItem& item, CCourseListElementUI* parent);
};

}  // namespace orin
