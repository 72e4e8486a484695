// Finding a lesson in a course tree: depth first, through chapters and sections only.
#include "course/lesson_lookup.h"

#include <gtest/gtest.h>

#include <memory>

namespace orin {
namespace {

std::unique_ptr<CourseFileItem> Node(int courseid, int fileid, int itemtype) {
  auto node = std::make_unique<CourseFileItem>();
  node->courseid = courseid;
  node->fileid = fileid;
  node->itemtype = itemtype;
  return node;
}

// course 42: chapter 1 { section 2 { lesson 11 }, lesson 12 }, lesson 13, folder-less item 5 of kind 0
// { lesson 14 }, lesson 15 { lesson 16 }, lesson 12 again of another course 43.
std::unique_ptr<CourseFileItem> Tree() {
  auto course = Node(42, 0, 1);
  CourseFileItem& chapter = course->AddChild(Node(42, 1, 2));
  CourseFileItem& section = chapter.AddChild(Node(42, 2, 3));
  section.AddChild(Node(42, 11, 4));
  chapter.AddChild(Node(42, 12, 4));
  course->AddChild(Node(42, 13, 4));
  course->AddChild(Node(42, 5, 0)).AddChild(Node(42, 14, 4));
  course->AddChild(Node(42, 15, 4)).AddChild(Node(42, 16, 4));
  course->AddChild(Node(43, 12, 4));
  return course;
}

TEST(LessonLookupTest, FindsTheFirstMatchingLessonDepthFirst) {
  const auto course = Tree();
  struct Case {
    int courseid;
    int fileid;
    const CourseFileItem* expected;
  };
  const CourseFileItem* lesson11 = course->children[0]->children[0]->children[0].get();
  const CourseFileItem* lesson12 = course->children[0]->children[1].get();
  const CourseFileItem* lesson13 = course->children[1].get();
  const CourseFileItem* lesson15 = course->children[3].get();
  const CourseFileItem* other12 = course->children[4].get();
  const Case cases[] = {
      {42, 11, lesson11},                                         // inside a section inside a chapter
      {42, 12, lesson12}, {43, 12, other12},                      // same file id, another course
      {42, 13, lesson13}, {42, 15, lesson15}, {42, 0, lesson11},  // file id 0: the first lesson of all
      {7, 0, lesson11},                                           // ... whatever the course id
      {42, 14, nullptr},                                          // below an item that is neither chapter nor section
      {42, 16, nullptr},                                          // below a lesson
      {42, 1, nullptr},                                           // a chapter is not a lesson
      {44, 11, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.courseid) + "/" + std::to_string(c.fileid));
    EXPECT_EQ(FindLesson(*course, c.courseid, c.fileid), c.expected);
  }
}

TEST(LessonLookupTest, EmptyCourseHasNoLesson) {
  CourseFileItem course;
  EXPECT_EQ(FindLesson(course, 0, 0), nullptr);
  auto tree = Tree();
  FindLesson(*tree, 42, 13)->dstate = 1;  // the mutable overload hands out the node itself
  EXPECT_EQ(tree->children[1]->dstate, 1);
}

}  // namespace
}  // namespace orin
