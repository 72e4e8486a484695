// Real clients as separate processes: a second start hands its command line to the running
// client and ends at once; the running one logs it and plays the file or queues the course.
#include <gtest/gtest.h>

#include <string>

#include "client_fixture.h"
#include "platform/process.h"
#include "support/temp_folders.h"

namespace orin::test {
namespace {

using std::chrono::seconds;

class ClientProcessesTest : public ClientFixture {};

TEST_F(ClientProcessesTest, ASecondStartHandsItsCommandToTheRunningClientAndEnds) {
  RememberAccount("zhangsan", "123456");
  const pid_t first = StartClient(ORIN_PLAYER_EXE, {});
  // Signed in with the remembered account: its media server runs.
  ASSERT_TRUE(WaitForLog("Infor : Local server listening.")) << LogText();

  const pid_t second = StartClient(ORIN_PLAYER_EXE, {kPlayZhangsan});
  int code = -1;
  ASSERT_EQ(WaitForProcess(second, 60000, &code), WaitResult::Exited);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(WaitForLog("Infor : New App Instance run. The Command Line is : " + kPlayZhangsan)) << LogText();
  EXPECT_TRUE(WaitForLog("Infor : New App Instance run. Playing file 11 of course 101 (oc)")) << LogText();
  EXPECT_TRUE(SchoolAskedSoon("action=statistic&id=11&courseId=101")) << "the file plays";

  // The desktop's link form, percent-escaped as a browser passes it: a download of a snapshot course.
  const std::string download = "courseId=501&username=zhangsan&id=0&lastTime=0&lastPage=0&type=sc&action=download";
  const pid_t third = StartClient(ORIN_PLAYER_EXE, {"orinplayer:courseId=501&username=%7A%68angsan&id=0&lastTime=0&"
                                                    "lastPage=0&type=sc&action=download"});
  ASSERT_EQ(WaitForProcess(third, 60000, &code), WaitResult::Exited);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(WaitForLog("Infor : New App Instance run. The Command Line is : " + download)) << LogText();
  EXPECT_TRUE(WaitForLog("Infor : New App Instance run. Queuing the files of course 501 (sc)")) << LogText();

  // One client ran all along: the one that started first, named in the lock file.
  const std::string log = LogText();
  EXPECT_EQ(log.find("~~~~~Running~~~~~"), log.rfind("~~~~~Running~~~~~"))
      << "the later starts wrote no log of their own";
  EXPECT_EQ(WaitForProcess(first, 0), WaitResult::TimedOut) << "still running";
  EXPECT_EQ(StopClient(first), 0);
  EXPECT_NE(LogText().find("Infor : CEF exited"), std::string::npos);
}

}  // namespace
}  // namespace orin::test
