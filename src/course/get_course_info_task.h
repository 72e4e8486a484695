#pragma once
// The course-detail task of the download selection window: fetches one course's detail on a
// worker thread, builds its tree, hands it to the window's course list and tells the window the
// outcome by a posted message.
#include <string>

#include "common/thread.h"
#include "platform/message_bus.h"
#include "platform/window_messages.h"

namespace orin {

class CCourseDB;
class ICourseListSink;

class CGetCourseInfoTask : public CThread {
 public:
  // Owner (UI) thread. `listView` and `db` must outlive the task. One of the two ids is normally
  // 0; a snapshot id other than 0 names a snapshot course.
  CGetCourseInfoTask(WindowHandle window, int courseId, int snapshotId, ICourseListSink& listView, CCourseDB& db);
  // Stops the run and waits for its thread (not when called from the task's own thread).
  ~CGetCourseInfoTask() override;

  int CourseId() const { return courseId_; }
  int SnapshotId() const { return snapshotId_; }

  // Any thread. The detail address on the configured gateway host.
  static std::string DetailUrl(const std::string& hostWithPort, int courseId, int snapshotId);

 protected:
  // Worker thread.
  void Run() override;

 private:
  bool FetchAndFill();

  const WindowHandle window_;
  const int courseId_;
  const int snapshotId_;
  ICourseListSink& listView_;
  CCourseDB& db_;
};

}  // namespace orin
