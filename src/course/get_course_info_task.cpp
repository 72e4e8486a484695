/*
 * Fetches one course's detail from the gateway on the task's worker thread, builds a course tree
 * from the reply and fills the window's course list with it. Run calls FetchAndFill and turns a
 * false result into UM_COURSE_INFO_FAILED; success posts UM_COURSE_INFO_READY with the course
 * title. StopRequested is checked after the request and again after building, so a stopped task
 * neither fills the list nor posts.
 */
#include "course/get_course_info_task.h"

#include <memory>
#include <utility>

#include "app/app_context.h"
#include "common/format_text.h"
#include "common/log.h"
#include "course/course_list_sink.h"
#include "course/course_tree_builder.h"
#include "net/http_client.h"
#include "net/service_request.h"
#include "storage/course_db.h"

namespace orin {

CGetCourseInfoTask::CGetCourseInfoTask(WindowHandle window, int courseId, int snapshotId, ICourseListSink& listView,
                                       CCourseDB& db)
    : window_(window), courseId_(courseId), snapshotId_(snapshotId), listView_(listView), db_(db) {}

CGetCourseInfoTask::~CGetCourseInfoTask() { EndThread(true); }

std::string CGetCourseInfoTask::DetailUrl(const std::string& hostWithPort, int courseId, int snapshotId) {
  return "http://" + hostWithPort +
         FormatText("/course.do?action=getCourseDetail&courseId=%d&snapshotId=%d&refresh=true&showSection=true",
                    courseId, snapshotId);
}

void CGetCourseInfoTask::Run() {
  const bool filled = FetchAndFill();
  // A stopped task belongs to a window that is closing: it is told nothing more.
  if (!filled && !StopRequested()) PostMessage(window_, UM_COURSE_INFO_FAILED, 0, 0);
}

bool CGetCourseInfoTask::FetchAndFill() {
  CAppContext& context = GetContext();
  const std::string url = DetailUrl(context.GatewayHostWithPort(), courseId_, snapshotId_);
  CHttpClient client;
  if (!RequestWithRetries(client, url, context.ServiceCookie(), [this] { return StopRequested(); })) {
    if (!StopRequested()) {
      Log("Error : Refresh List Item Faild, Error Msg is : %s. Request Log is : %s\n\tUrl = %s",
          client.ErrorText().c_str(), client.LogText().c_str(), url.c_str());
    }
    return false;
  }
  // A reply that arrived but is not 200, or has an empty body, fails without a log line.
  if (client.StatusCode() != 200 || client.Body().empty()) return false;

  const std::string user = context.UserName();
  auto builder = CCourseTreeBuilder::ForListTask(courseId_, snapshotId_, [this, &user](int courseid, int fileid) {
    int dstate = 0;
    // A file with no stored state for this user is built with state 0.
    if (!db_.GetCourseFileState(user, courseid, fileid, dstate)) dstate = 0;
    return dstate;
  });
  auto course = std::make_unique<CourseFileItem>();
  if (builder.Build(client.Body(), *course) != CourseReplyKind::Course) return false;
  if (StopRequested()) return false;

  // The title is copied and a reference to the tree taken before the owning pointer moves into the
  // list; the object does not move with its pointer, so the reference still names the tree the
  // list now owns.
  const std::string title = course->filename;
  CourseFileItem& tree = *course;
  listView_.SetCourse(std::move(course));
  for (auto& child : tree.children) listView_.AddCourseElement(*child);
  PostMessage(window_, UM_COURSE_INFO_READY, 0, 0, std::make_unique<TextPayload>(title));
  return true;
}

}  // namespace orin
