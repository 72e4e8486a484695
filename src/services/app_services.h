#pragma once
// The composition root of the client: the one place that makes the process's services, in the
// order they depend on one another, and the one place that ends them, in the reverse order.
//
//   made at start-up:       application context → course database → download engine (not started)
//   made after a sign-in:   media server, progress uploader (the main window asks for them)
//   shutdown (main window): running downloads wait again and the database closes → the media
//                           server stops → the engine closes → the server and the uploader go
//   end of start-up:        uploader, media server, engine, database, context are destroyed
//
// While the object lives its context, database and engine are the process's ones: GetContext(),
// GetCourseDB() and GetFetchEngine() return them. A test makes its own CAppServices (or installs
// just the objects it needs with CProcessService) for as long as it needs them.
#include <memory>
#include <string>

#include "app/app_context.h"
#include "common/process_service.h"
#include "course/curl_fetch_engine.h"
#include "platform/message_bus.h"
#include "storage/course_db.h"

namespace orin {

class CLocalServerMgr;
class CSendLearnProgressTask;

class CAppServices {
 public:
  // Start-up thread. Makes the context (reading OrinPlayer.ini and the language table), opens the
  // course database at CourseDBPath() and lets the context store its records there, and makes the
  // download engine, which waits for Start.
  CAppServices();
  // Start-up thread, after every window and worker that used the services has ended. Destroys
  // everything in the reverse order of its making. Without a Shutdown() before (start-up stopped
  // early) the stored downloads stay as they are.
  ~CAppServices();
  CAppServices(const CAppServices&) = delete;
  CAppServices& operator=(const CAppServices&) = delete;

  CAppContext& Context() { return context_; }
  CCourseDB& CourseDB() { return db_; }
  IFetchEngine& FetchEngine() { return engine_; }

  // UI thread, after a sign-in. Starts the media server once: it listens on loopback, hands its
  // requests to the engine and posts its notices to `notifyWindow`. When it cannot listen, logs
  // why and returns nullptr (the next call tries again). After Shutdown() nothing starts.
  CLocalServerMgr* StartMediaServer(WindowHandle notifyWindow);
  // UI thread. The running media server, nullptr before it started and after Shutdown().
  CLocalServerMgr* MediaServer() const { return mediaServer_.get(); }

  // UI thread. Uploads `user`'s stored learning progress on the uploader's thread, after a
  // running upload has ended; a new uploader is made when the user changed. False when the thread
  // cannot be made, and after Shutdown().
  bool StartProgressUpload(const std::string& user);

  // UI thread: the main window's shutdown. Every running download becomes waiting and the
  // database closes, the media server stops, the engine closes (every transfer ends), then the
  // server and the uploader are deleted. The context, the database object and the engine object
  // stay until the destructor, so a late caller gets a refusal rather than a dangling object.
  // Later calls do nothing.
  void Shutdown();
  bool IsShutDown() const { return shutDown_; }

 private:
  // Declared in the order of making; members are destroyed in the reverse order.
  CAppContext context_;
  CProcessService<CAppContext> contextService_;
  CCourseDB db_;
  CProcessService<CCourseDB> dbService_;
  CCurlFetchEngine engine_;
  CProcessService<CCurlFetchEngine> engineService_;
  std::unique_ptr<CLocalServerMgr> mediaServer_;
  std::unique_ptr<CSendLearnProgressTask> progressTask_;
  bool shutDown_ = false;
};

}  // namespace orin
