/*
 * Fetches a course's detail from the gateway over HTTP and builds its tree with the builder's
 * main-window rules. Refresh only wraps FetchDetail, which requests the address, rejects a failed
 * transport, a status other than 200 or an empty body, and then builds the tree. A class-course
 * reply makes FetchDetail call itself for the first child course, counting levels up to the cap.
 * The caller's node is assigned only when a plain course reply is built.
 */
#include "course/course_refresh.h"

#include <utility>

#include "app/app_context.h"
#include "common/format_text.h"
#include "common/log.h"
#include "course/course_tree_builder.h"
#include "net/http_client.h"
#include "net/service_request.h"
#include "platform/prompt.h"

namespace orin {
namespace {

// The prompt's title: the context's text of this id, or this fallback when it has none.
constexpr int kPlayerNameText = 124;
constexpr char kPlayerName[] = "Orin播放器";

}  // namespace

std::string CCourseRefresh::DetailUrl(const std::string& hostWithPort, int id, bool snapshot) {
  const std::string path =
      snapshot
          ? FormatText("/course.do?action=getCourseDetail&courseId=0&snapshotId=%d&refresh=true&showSection=true", id)
          : FormatText("/course.do?action=getCourseDetail&courseId=%d&snapshotId=0&refresh=true&showSection=true", id);
  return "http://" + hostWithPort + path;
}

bool CCourseRefresh::Refresh(int id, bool snapshot, CourseFileItem* course, bool* unreachable) const {
  bool noAnswer = false;
  // A null `course` sends no request, so `unreachable` stays false.
  const bool refreshed = course != nullptr && FetchDetail(id, snapshot, *course, 0, noAnswer);
  if (unreachable) *unreachable = noAnswer;
  return refreshed;
}

bool CCourseRefresh::FetchDetail(int id, bool snapshot, CourseFileItem& course, int classLevel,
                                 bool& unreachable) const {
  CAppContext& context = GetContext();
  const std::string url = DetailUrl(context.GatewayHostWithPort(), id, snapshot);
  CHttpClient client;
  if (!RequestWithRetries(client, url, context.ServiceCookie())) {
    // Only a failed transport sets this; a bad status or an empty body returns false with it
    // unset.
    unreachable = true;
    // An unknown host is also shown to the user in a warning prompt with no owner window.
    if (client.ErrorCode() == kErrorHostNotFound) {
      ShowPrompt(kNoWindow, client.ErrorText(), context.TextOr(kPlayerNameText, kPlayerName), MB_ICONWARNING);
    }
    Log("Error : Refresh List Item Faild, Error Msg is : %s. Request Log is : %s\n\tUrl = %s",
        client.ErrorText().c_str(), client.LogText().c_str(), url.c_str());
    return false;
  }
  if (client.StatusCode() != 200) {
    Log("Error : Request for List Item. HTTP Code = %d, Request Log is : %s\n\tUrl = %s", client.StatusCode(),
        client.LogText().c_str(), url.c_str());
    return false;
  }
  if (client.Body().empty()) {
    Log("Error : Refresh List Item, but Http Body is NULL, Error Msg is : %s. Request Log is : %s\n Url = %s",
        client.ErrorText().c_str(), client.LogText().c_str(), url.c_str());
    return false;
  }

  // Built into a local so that an Invalid or class-course reply leaves `course` as it was.
  CourseFileItem built;
  switch (CCourseTreeBuilder::ForMainWindow(id, url).Build(client.Body(), built)) {
    case CourseReplyKind::Invalid: return false;
    case CourseReplyKind::Course: course = std::move(built); return true;
    case CourseReplyKind::ClassCourse: break;
  }
  if (built.children.empty()) return false;
  // The top call is level 0. With a cap of 4, a class course returned at level 3 fails here, so at
  // most four requests are made.
  if (classLevel + 1 >= kMaxClassCourseLevels) {
    Log("Error : Refresh List Item, class courses nested too deep.\n Url = %s", url.c_str());
    return false;
  }
  const CourseFileItem& first = *built.children.front();
  // A child marked "sc" makes the next request a snapshot request. `unreachable` is passed on, so
  // a deeper failure is reported the same way.
  return FetchDetail(first.courseid, first.webtype == "sc", course, classLevel + 1, unreachable);
}

bool RefreshCourse(int id, bool snapshot, CourseFileItem* course) {
  return CCourseRefresh().Refresh(id, snapshot, course);
}

}  // namespace orin
