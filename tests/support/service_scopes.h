#pragma once
// The process's services for one test, each made and installed as the process's own for as long
// as its scope lives (the application's CAppServices makes them all at once; a test often needs
// only one or two, made at the moment it chooses, e.g. after writing its OrinPlayer.ini).
#include "app/app_context.h"
#include "common/process_service.h"
#include "course/curl_fetch_engine.h"
#include "storage/course_db.h"

namespace orin::test {

// The context, read from the program folder's OrinPlayer.ini of the moment: GetContext().
struct ContextScope {
  CAppContext context;
  CProcessService<CAppContext> installed{context};
};

// The course database at CourseDBPath() of the moment: GetCourseDB(). Not the context's store
// unless the test makes it one.
struct CourseDBScope {
  CCourseDB db{CourseDBPath()};
  CProcessService<CCourseDB> installed{db};
};

// A download engine that waits for Start: GetFetchEngine().
struct FetchEngineScope {
  CCurlFetchEngine engine;
  CProcessService<CCurlFetchEngine> installed{engine};
};

}  // namespace orin::test
