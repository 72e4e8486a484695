// The tree list itself: numbering when rows come and go, the selection and the playing mark.
#include "play_wnd_fixture.h"

namespace orin::test {
namespace {

std::vector<int> Indices(const CQLListView& list) {
  std::vector<int> indices;
  for (int i = 0; i < list.Count(); ++i) indices.push_back(list.ElementAt(i)->GetIndex());
  return indices;
}

TEST(QLListView, RowsAreRenumberedAndASelectionAtOrAfterARemovedRowIsCleared) {
  GuiApp();
  CCourseListView list;
  auto course = DemoCourse();
  for (const auto& child : course->children) list.AddCourseItem(*child);
  ASSERT_EQ(list.Count(), 12);
  EXPECT_EQ(Indices(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

  // A row put in at 1 pushes the others down, the selection with them.
  list.Select(3);
  auto extra = Item(4, 99, "extra");
  auto* inserted = new CCourseListElementUI(*extra);
  ASSERT_TRUE(list.AddElementAt(inserted, 1));
  EXPECT_EQ(Indices(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(list.SelectedIndex(), 4);
  EXPECT_TRUE(list.ElementAt(4)->IsSelected());
  EXPECT_FALSE(list.AddElementAt(inserted, 0));  // once only
  EXPECT_FALSE(list.AddElementAt(new CCourseListElementUI(*extra), 14));

  // Removing a row after the selection keeps it; at or before it clears it.
  ASSERT_TRUE(list.RemoveElement(list.ElementAt(10)));
  EXPECT_EQ(list.SelectedIndex(), 4);
  ASSERT_TRUE(list.RemoveElement(inserted));
  EXPECT_EQ(list.SelectedIndex(), -1);
  EXPECT_EQ(Indices(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_FALSE(list.RemoveElement(inserted));
}

TEST(QLListView, SelectionPlayingMarkAndLookUpByIds) {
  GuiApp();
  CCourseListView list;
  auto course = DemoCourse();
  for (const auto& child : course->children) list.AddCourseItem(*child);
  list.Select(0);  // the first row can be selected
  EXPECT_TRUE(list.ElementAt(0)->IsSelected());
  list.Select(5);
  EXPECT_FALSE(list.ElementAt(0)->IsSelected());
  EXPECT_TRUE(list.ElementAt(5)->IsSelected());
  list.Select(-1);
  EXPECT_EQ(list.SelectedIndex(), -1);
  EXPECT_FALSE(list.ElementAt(5)->IsSelected());

  list.SetPlaying(101, 25);
  CQLListElementUI* deep = list.FindElement(101, 25);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->Level(), 3);
  EXPECT_TRUE(deep->IsPlaying());
  list.SetPlaying(101, 26);
  EXPECT_FALSE(deep->IsPlaying());
  EXPECT_TRUE(list.FindElement(101, 26)->IsPlaying());
  list.SetPlaying(-1, -1);
  EXPECT_FALSE(list.FindElement(101, 26)->IsPlaying());
  EXPECT_EQ(list.FindElement(102, 26), nullptr);
  // A chapter's id is not a file's.
  EXPECT_EQ(list.FindElement(101, 1), nullptr);

  // The mark waits for a row that comes later.
  list.SetPlaying(101, 77);
  auto late = Item(4, 77, "later");
  auto* row = new CCourseListElementUI(*late);
  ASSERT_TRUE(list.AddElement(row));
  EXPECT_TRUE(row->IsPlaying());
}

TEST(QLListView, ExpandingShowsTheWholeSubtreeAndAChildOfAClosedRowStaysHidden) {
  GuiApp();
  QWidget window;
  auto* list = new CCourseListView(&window);
  window.show();
  auto course = DemoCourse();
  for (const auto& child : course->children) list->AddCourseItem(*child);
  auto hidden = [&] {
    int count = 0;
    for (int i = 0; i < list->Count(); ++i) count += list->ElementAt(i)->isHidden();
    return count;
  };
  EXPECT_EQ(hidden(), 9);
  list->Expand(1, true);
  EXPECT_EQ(hidden(), 2);
  list->Expand(9, true);  // the other chapter: the first closes
  EXPECT_EQ(hidden(), 7);
  EXPECT_FALSE(list->ElementAt(1)->IsExpanded());
  list->Expand(9, false);
  EXPECT_EQ(hidden(), 9);
  list->Expand(42, true);  // no such row
  EXPECT_EQ(list->ExpandedIndex(), -1);
}

}  // namespace
}  // namespace orin::test
