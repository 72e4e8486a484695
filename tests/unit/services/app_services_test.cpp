// The composition root: what it makes at start-up, what the main window asks of it after a
// sign-in, and its shutdown, against a real database file, a real engine and a real socket.
#include "services/app_services.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <optional>

#include "mediaserver/local_server_mgr.h"
#include "platform/message_queue_window.h"
#include "platform/socket_util.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

// Whether a client reaches 127.0.0.1:`port`.
bool Connects(int port) {
  int probe = CreateTcpSocket();
  if (probe == kInvalidSocket) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ConnectWithTimeout(probe, address, 2000).error == 0;
  CloseSocket(probe);
  return connected;
}

DownloadRecord Running(const std::string& user, int courseid, int fileid) {
  DownloadRecord record;
  record.username = user;
  record.courseid = courseid;
  record.fileid = fileid;
  record.filepath = "/cache/" + std::to_string(fileid) + ".flv";
  record.dstate = 1;
  return record;
}

class AppServicesTest : public ::testing::Test {
 protected:
  // The download state of a file as the next start finds it.
  int StateAtNextStart(const std::string& user, int courseid, int fileid) {
    CAppServices next;
    DownloadRecord row;
    return next.CourseDB().QueryDownload(user, courseid, fileid, row) ? row.dstate : -1;
  }

  test::TempFolders folders_;
};

TEST_F(AppServicesTest, StartUpMakesTheProcessServicesAndTheirEndRemovesThem) {
  {
    CAppServices services;
    EXPECT_EQ(&GetContext(), &services.Context());
    EXPECT_EQ(&GetCourseDB(), &services.CourseDB());
    EXPECT_EQ(GetFetchEngine(), &services.FetchEngine());
    EXPECT_TRUE(services.CourseDB().IsOpen());
    EXPECT_EQ(services.CourseDB().Path(), folders_.data() + "DB/orinplayer_v21.db");
    EXPECT_EQ(services.MediaServer(), nullptr) << "the media server waits for a sign-in";

    // The context keeps its per-user records in the database: the remembered user's options load
    // from there.
    ASSERT_TRUE(services.CourseDB().SaveUser("li", 0, ""));
    EXPECT_EQ(services.Context().GetDownloadOptions().username, "li");
    AppOptionsRecord stored;
    EXPECT_TRUE(services.CourseDB().GetAppOptions("li", stored));
  }
  EXPECT_EQ(CProcessService<CAppContext>::Current(), nullptr);
  EXPECT_EQ(CProcessService<CCourseDB>::Current(), nullptr);
  EXPECT_EQ(CProcessService<CCurlFetchEngine>::Current(), nullptr);
}

TEST_F(AppServicesTest, MediaServerStartsOnceAndShutdownEndsEverythingInItsOrder) {
  CMessageQueueWindow window("__op3MainWnd__");
  std::optional<CAppServices> services(std::in_place);
  ASSERT_TRUE(services->CourseDB().SaveDownload(Running("li", 5, 51)));

  CLocalServerMgr* server = services->StartMediaServer(window.handle());
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(services->MediaServer(), server);
  EXPECT_EQ(services->StartMediaServer(window.handle()), server) << "started once";
  const int port = server->GetPort();
  ASSERT_GT(port, 0);
  EXPECT_TRUE(Connects(port));
  EXPECT_TRUE(services->FetchEngine().Start());
  EXPECT_TRUE(services->StartProgressUpload("li"));

  services->Shutdown();
  EXPECT_TRUE(services->IsShutDown());
  EXPECT_FALSE(services->CourseDB().IsOpen());
  DownloadRecord row;
  EXPECT_FALSE(services->CourseDB().QueryDownload("li", 5, 51, row)) << "a late caller is refused";
  EXPECT_EQ(services->MediaServer(), nullptr);
  EXPECT_FALSE(Connects(port)) << "the server no longer listens";
  FetchTask task;
  task.courseId = 5;
  task.fileId = 51;
  EXPECT_FALSE(services->FetchEngine().AddTask(task, nullptr)) << "the engine is closed";
  EXPECT_EQ(services->StartMediaServer(window.handle()), nullptr) << "nothing starts after shutdown";
  EXPECT_FALSE(services->StartProgressUpload("li"));
  services->Shutdown();  // a second shutdown does nothing
  services.reset();

  EXPECT_EQ(StateAtNextStart("li", 5, 51), 3) << "the running download waits for the next start";
}

TEST_F(AppServicesTest, EndingWithoutAShutdownLeavesTheStoredDownloadsAlone) {
  CMessageQueueWindow window("__op3MainWnd__");
  {
    // Start-up stopped before a main window existed, e.g. a second client that handed its command
    // line on: the running downloads in the database belong to the first client.
    CAppServices services;
    ASSERT_TRUE(services.CourseDB().SaveDownload(Running("li", 6, 61)));
    ASSERT_NE(services.StartMediaServer(window.handle()), nullptr);  // its threads still end
  }
  EXPECT_EQ(StateAtNextStart("li", 6, 61), 1);
}

TEST_F(AppServicesTest, UsingAServiceThatNobodyMadeEndsTheProcessWithALogLine) {
  EXPECT_DEATH(GetCourseDB(), "The course database used while no owner has made it");
  EXPECT_DEATH(GetContext(), "The application context used while no owner has made it");
}

}  // namespace
}  // namespace orin
