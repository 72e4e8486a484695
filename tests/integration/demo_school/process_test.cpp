// The program itself: the ready line, free and fixed ports, stopping on signals, bad command
// lines, and what the data folder keeps across a restart.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "demo_http.h"
#include "support/demo_school_process.h"
#include "support/temp_folders.h"

namespace orin::test {
namespace {

// Each of the five listeners must get its own port, and each must answer a request, before the
// port numbers can be trusted.
TEST(DemoSchoolProgram, ListensOnFreePortsAndNamesThemInTheReadyLine) {
  DemoSchoolProcess school(ORIN_DEMO_SCHOOL_EXE);
  ASSERT_TRUE(school.Started()) << school.Error();
  ASSERT_EQ(school.CentrePorts().size(), 3u);
  std::set<int> ports = {school.HttpPort(), school.SitePort(), school.CentrePorts()[0], school.CentrePorts()[1],
                         school.CentrePorts()[2]};
  // Equal port numbers would collapse in the set, so a size of 5 shows that no two listeners share
  // a port.
  EXPECT_EQ(ports.size(), 5u);
  EXPECT_GT(school.SitePort(), 0);
  EXPECT_EQ(HttpGet(school.Url("/index.do")).status, 200);
  EXPECT_EQ(HttpGet(school.SiteUrl("/")).status, 200);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(HttpGet(school.CentreUrl(i, "/media/logo.png")).status, 200) << i;
  EXPECT_TRUE(std::filesystem::is_directory(school.DataFolder()));
}

TEST(DemoSchoolProgram, StopsCleanlyOnSigtermAndSigint) {
  // Each signal gets a fresh process, because a process stopped by the first signal cannot receive
  // the second.
  for (int signal_number : {SIGTERM, SIGINT}) {
    DemoSchoolProcess school(ORIN_DEMO_SCHOOL_EXE);
    ASSERT_TRUE(school.Started()) << school.Error();
    // A long reply in flight: the slowest centre needs most of a minute for the large video.
    HttpReply slow;
    // The lambda captures by reference; slow is only read after join, so the write in the thread
    // has finished before the test looks at it.
    std::thread reader([&] { slow = HttpGet(school.CentreUrl(1, "/media/video/lesson-a.flv")); });
    // The pause gives the transfer time to start, so the signal arrives while the reply is still
    // being sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Stop sends the signal and waits up to 10000 ms; exit status 0 means the program shut down in
    // an orderly way even with a transfer open.
    EXPECT_EQ(school.Stop(signal_number, 10000), 0) << "signal " << signal_number;
    reader.join();
    // A non-zero libcurl code shows the transfer was broken off and did not complete normally.
    EXPECT_NE(slow.curl_code, 0) << "the transfer should have been ended early";
    EXPECT_LT(slow.body.size(), 1000000u);
  }
}

TEST(DemoSchoolProgram, RefusesBadCommandLines) {
  // Each case is a bad number, an out-of-range port, a wrong port count, an empty list item, an
  // unknown option, a missing value or an empty value, and each must end with exit status 2 and
  // the usage text.
  const std::vector<std::vector<std::string>> cases = {
      {"--http-port", "http"},      {"--http-port", "70000"}, {"--udp-port", "-1"}, {"--dc-ports", "1,2,3,4"},
      {"--dc-ports", "8361,,8363"}, {"--frobnicate"},         {"--data"},           {"--data", ""},
  };
  for (const auto& arguments : cases) {
    auto school = DemoSchoolProcess::WithArguments(ORIN_DEMO_SCHOOL_EXE, arguments);
    EXPECT_FALSE(school.Started());
    // The first argument is printed so that a failing case can be told apart from the others.
    EXPECT_EQ(school.WaitForExit(5000), 2) << arguments[0];
    EXPECT_NE(school.ErrorOutput().find("usage: orin-demo-school"), std::string::npos) << school.ErrorOutput();
  }
}

TEST(DemoSchoolProgram, ReportsAPortInUse) {
  DemoSchoolProcess first(ORIN_DEMO_SCHOOL_EXE);
  ASSERT_TRUE(first.Started()) << first.Error();
  // Only the HTTP port is taken from the first process; the other ports are 0 and the data folder
  // is separate, so the busy HTTP port is the one thing that can make the start fail.
  auto second = DemoSchoolProcess::WithArguments(
      ORIN_DEMO_SCHOOL_EXE, {"--http-port", std::to_string(first.HttpPort()), "--site-port", "0", "--udp-port", "0",
                             "--dc-ports", "0", "--data", first.DataFolder() + "second/"});
  EXPECT_FALSE(second.Started());
  // A busy port gives exit status 1, which is different from the status 2 used for a bad command
  // line.
  EXPECT_EQ(second.WaitForExit(5000), 1);
  EXPECT_NE(second.ErrorOutput().find("cannot listen on 127.0.0.1:" + std::to_string(first.HttpPort())),
            std::string::npos)
      << second.ErrorOutput();
  EXPECT_EQ(HttpGet(first.Url("/index.do")).status, 200) << "the first one still serves";
}

TEST(DemoSchoolProgram, FewerDataCentresWhenFewerPortsAreGiven) {
  // One port in --dc-ports gives one data centre.
  DemoSchoolProcess school(ORIN_DEMO_SCHOOL_EXE, "", {"--dc-ports", "0"});
  ASSERT_TRUE(school.Started()) << school.Error();
  ASSERT_EQ(school.CentrePorts().size(), 1u);
  Json::Value list = HttpGet(school.Url("/idcParams.do?action=getAllIdcParams")).JsonBody()["result"]["list"];
  ASSERT_EQ(list.size(), 1u);
  // With one port, the single centre is bj; the switches tests also target bj through
  // CentreUrl(0).
  EXPECT_EQ(list[0]["idc"].asString(), "bj");
}

TEST(DemoSchoolProgram, KeepsSignInsAndAcceptedReportsAcrossARestart) {
  // The folder name carries the process id, so parallel runs of this test do not share a data
  // folder.
  std::string data =
      std::filesystem::temp_directory_path().string() + "/orin-demo-restart-" + std::to_string(getpid()) + "/";
  std::string cookie;
  {
    DemoSchoolProcess school(ORIN_DEMO_SCHOOL_EXE, data);
    ASSERT_TRUE(school.Started()) << school.Error();
    cookie = SignIn(school.HttpPort(), "zhangsan", "123456");
    ASSERT_FALSE(cookie.empty());
    HttpReply upload = HttpGet(
        school.Url("/studyProgressForClient.do?username=zhangsan&result=%5B%7B%22id%22%3A11%2C%22type%22%3A%22oc%22%2C"
                   "%22uuid%22%3A42%2C%22studyTime%22%3A7%2C%22isPdf%22%3Afalse%7D%5D"));
    ASSERT_TRUE(upload.JsonBody()["success"].asBool()) << upload.body;
  }
  DemoSchoolProcess again(ORIN_DEMO_SCHOOL_EXE, data);
  ASSERT_TRUE(again.Started()) << again.Error();
  // The cookie was issued by the first process, so a not-overdue answer can only come from a
  // session that was saved and reloaded.
  Json::Value check = HttpGet(again.Url("/check.do?action=checkIfOut"), {"Cookie: " + cookie}).JsonBody();
  EXPECT_FALSE(check["isOverdue"].asBool()) << "the session survived the restart";
  Json::Value progress = HttpGet(again.Url("/_demo/progress")).JsonBody();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0]["reports"][0]["studyTime"].asInt(), 7);
  EXPECT_TRUE(progress[0]["fromEarlierRun"].asBool());
  // The error_code overload of remove_all reports failure through the code instead of throwing, so
  // a cleanup problem cannot fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(data, ignored);
}

TEST(DemoSchoolProgram, ADamagedDataFolderIsPassedOver) {
  std::string data =
      std::filesystem::temp_directory_path().string() + "/orin-demo-damaged-" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(data);
  // The sessions file mixes four entries: one with wrongly typed fields, a bare string, a valid
  // session of a known user and a valid session of an unknown user.
  WriteFile(data + "sessions.json", R"([{"id":{},"username":5},"x",{"id":"abc","ticket":"t1","username":"zhangsan"},)"
                                    R"({"id":"def","ticket":"t2","username":"nobody"}])");
  // The first line of the progress file is complete and the second stops partway through a value,
  // like a write that was cut off.
  WriteFile(data + "progress.jsonl", "{\"accepted\":true,\"username\":\"lisi\"}\n{\"accepted\":tr");
  {
    DemoSchoolProcess school(ORIN_DEMO_SCHOOL_EXE, data);
    ASSERT_TRUE(school.Started()) << school.Error();
    auto check = [&](const std::string& cookie) {
      return HttpGet(school.Url("/check.do?action=checkIfOut"), {"Cookie: " + cookie}).JsonBody()["isOverdue"];
    };
    EXPECT_FALSE(check("ZODEVA=t1").asBool()) << "the readable session of a known user stays";
    EXPECT_TRUE(check("ZODEVA=t2").asBool()) << "a session of an unknown user is dropped";
    // Only the complete first line is loaded, so the progress list holds exactly one entry.
    EXPECT_EQ(HttpGet(school.Url("/_demo/progress")).JsonBody().size(), 1u) << "the cut last line is passed over";
  }
  {
    // A sessions file that is not JSON at all must not stop the start-up; the program warns on its
    // error output and carries on.
    WriteFile(data + "sessions.json", "not json at all");
    DemoSchoolProcess school(ORIN_DEMO_SCHOOL_EXE, data);
    ASSERT_TRUE(school.Started()) << school.Error();
    EXPECT_NE(school.ErrorOutput().find("ignoring unreadable"), std::string::npos) << school.ErrorOutput();
  }
  std::error_code ignored;
  std::filesystem::remove_all(data, ignored);
}

}  // namespace
}  // namespace orin::test
