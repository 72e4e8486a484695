#pragma once
// A fresh data folder, log, context and process course database per test, and course trees to
// store.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "common/log.h"
#include "storage/course_db.h"
#include "storage/course_file_item.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin::test {

class CourseDbTest : public ::testing::Test {
 protected:
  // The process's database, opened on the first call (a test may lay a file out before).
  CCourseDB& db() {
    if (!db_) db_.emplace();
    return db_->db;
  }
  // Closes the database object as the end of the program does; the next db() opens it again.
  void EndProgram() { db_.reset(); }

  std::string DbPath() const { return folders_.data() + "DB/orinplayer_v21.db"; }
  std::string LogText() const { return ReadFile(folders_.data() + "Log/log.txt"); }

  TempFolders folders_;
  ContextScope context_;
  std::optional<CourseDBScope> db_;
};

// A lesson (item type 4) under `parentid`.
inline std::unique_ptr<CourseFileItem> MakeLesson(int courseid, int fileid, int parentid, const std::string& name) {
  auto lesson = std::make_unique<CourseFileItem>();
  lesson->courseid = courseid;
  lesson->fileid = fileid;
  lesson->parentid = parentid;
  lesson->filename = name;
  lesson->itemtype = 4;
  lesson->filetype = 1;
  lesson->webtype = "oc";
  lesson->docpages = 300 + fileid;
  lesson->playtimeleft = 5;
  return lesson;
}

// Course `courseid` named `name`: one chapter (file id `firstFileId`) holding `lessons` lessons
// with the following file ids, named "<name> lesson <n>".
inline std::unique_ptr<CourseFileItem> MakeCourse(int courseid, const std::string& name, int lessons, int firstFileId) {
  auto course = std::make_unique<CourseFileItem>();
  course->courseid = courseid;
  course->filename = name;
  course->itemtype = 1;
  course->webtype = "oc";
  auto chapter = std::make_unique<CourseFileItem>();
  chapter->courseid = courseid;
  chapter->fileid = firstFileId;
  chapter->filename = name + " chapter";
  chapter->itemtype = 2;
  chapter->webtype = "oc";
  for (int i = 1; i <= lessons; ++i) {
    chapter->AddChild(MakeLesson(courseid, firstFileId + i, firstFileId, name + " lesson " + std::to_string(i)));
  }
  course->AddChild(std::move(chapter));
  return course;
}

// Number of nodes below `item`.
inline int CountNodes(const CourseFileItem& item) {
  int count = 0;
  for (const auto& child : item.children) count += 1 + CountNodes(*child);
  return count;
}

}  // namespace orin::test
