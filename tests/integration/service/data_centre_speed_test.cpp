/*
 * Tests the data-centre speed selection against the demo service. Each test sets per-centre rates
 * or states through demo control requests, then runs a CGetFastIdcTask that posts one result
 * message to a message-queue window. The tests then check that message's wParam, lParam and text,
 * the per-centre byte lines in the log, and the requests the demo recorded. RunSpeedTest holds the
 * usual start, join and take order. The stop and destruction tests count this process's threads to
 * show that every measuring thread has ended.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/get_fast_idc_task.h"
#include "net/service_origins.h"
#include "platform/message_queue_window.h"
#include "service_fixture.h"

namespace orin {
namespace {

using namespace std::chrono_literals;

constexpr int kCourseId = 101;
constexpr int kFileId = 11;  // the demo's 20-second video, about 2 MB
constexpr unsigned kShortWindowMs = 1500;

// Counts the entries of /proc/self/task, one per thread, skipping the names that start with a dot
// ("." and ".."); gives 0 if the folder cannot be opened.
int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

class DataCentreSpeedTest : public test::ServiceTest {
 protected:
  // The demo answers with the centre list as a JSON array. ASSERT_TRUE here returns only from this
  // helper, not from the calling test.
  static void SetRate(const char* code, long long bytesPerSecond) {
    Json::Value centres = DemoJson("/_demo/dc?idc=" + std::string(code) + "&rate=" + std::to_string(bytesPerSecond));
    ASSERT_TRUE(centres.isArray()) << centres.toStyledString();
  }
  static void SetDown(const char* code) {
    Json::Value centres = DemoJson("/_demo/dc?idc=" + std::string(code) + "&state=down");
    ASSERT_TRUE(centres.isArray()) << centres.toStyledString();
  }

  // Runs a whole test and returns its one result message.
  Message RunSpeedTest(unsigned windowMs, int* listResult = nullptr) {
    // The task posts its result to window_'s handle; windowMs is how long the centres are
    // measured.
    CGetFastIdcTask task(window_.handle(), kCourseId, kFileId, "oc", windowMs);
    EXPECT_TRUE(task.Start());
    EXPECT_TRUE(task.Join(true, 120000));
    // ListResult is read only after Join has ended the task.
    if (listResult) *listResult = task.ListResult();
    std::optional<Message> result = window_.TakeMessage(5s);
    EXPECT_TRUE(result.has_value());
    // Waiting 0 ms checks that no second message is already queued.
    EXPECT_FALSE(window_.TakeMessage(0ms).has_value()) << "exactly one result per run";
    // An empty Message is returned when none arrived, so the caller's checks fail instead of
    // dereferencing an empty optional.
    return result ? std::move(*result) : Message();
  }

  static std::string TextOf(const Message& message) {
    const TextPayload* text = PayloadAs<TextPayload>(message);
    return text ? text->text : "(no text)";
  }

  // The byte count of a centre's log line, -1 without one.
  long long LoggedCount(const std::string& code) const {
    const std::string log = LogText();
    const std::string marker = "~~~~IDC : " + code + ", Recv Length = ";
    // Only the first log line for the centre is used; atoll reads the digits after the marker, so
    // "Recv Length = 2048" gives 2048.
    size_t at = log.find(marker);
    return at == std::string::npos ? -1 : std::atoll(log.c_str() + at + marker.size());
  }

  CMessageQueueWindow window_{"__OrinPlayerSetWnd__"};
};

TEST_F(DataCentreSpeedTest, ListInBothForms) {
  // Clearing the origins first shows that the centres become allowed only by fetching the list.
  GetServiceOrigins().Clear();
  auto centreFile = [](int port) { return "http://127.0.0.1:" + std::to_string(port) + "/media/a.flv"; };
  EXPECT_FALSE(GetServiceOrigins().Allows(centreFile(Demo().CentrePorts().at(0)), 1));
  IdcTable codes, urls;
  ASSERT_EQ(GetIdcList(codes), kIdcListOk);
  ASSERT_EQ(GetIdcUrls(urls), kIdcListOk);
  const std::vector<int>& ports = Demo().CentrePorts();
  ASSERT_EQ(ports.size(), 3u);
  const std::string beijing = "\xE5\x8C\x97\xE4\xBA\xAC\xE7\x94\xB5\xE4\xBF\xA1 Beijing";
  const std::string guangzhou = "\xE5\xB9\xBF\xE5\xB7\x9E\xE8\x81\x94\xE9\x80\x9A Guangzhou";
  const std::string shanghai = "\xE4\xB8\x8A\xE6\xB5\xB7\xE5\xA4\x9A\xE7\xBA\xBF Shanghai";
  EXPECT_EQ(codes, (IdcTable{{"bj", beijing}, {"gz", guangzhou}, {"sh", shanghai}}));
  auto root = [](int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; };
  // Code names map to display names, while display names map to each centre's root URL, in port
  // order.
  EXPECT_EQ(urls, (IdcTable{{beijing, root(ports[0])}, {guangzhou, root(ports[1])}, {shanghai, root(ports[2])}}));
  for (int port : ports) {
    EXPECT_TRUE(GetServiceOrigins().Allows(centreFile(port), 1)) << "centres the service named are trusted";
  }
  // The list endpoint was requested twice, once by GetIdcList and once by GetIdcUrls.
  GetServiceOrigins().Clear();
  Json::Value requests = RequestsFor("/idcParams.do?action=getAllIdcParams");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["cookie"].asString(), kCookie);
}

TEST_F(DataCentreSpeedTest, TheCentreWithTheMostBytesWins) {
  // Over the 1.5 s window these rates allow at most about 48 KiB, 576 KiB and 144 KiB, all under
  // the 2 MB file, so gz has the most bytes.
  SetRate("bj", 32 * 1024);
  SetRate("gz", 384 * 1024);
  SetRate("sh", 96 * 1024);

  Message result = RunSpeedTest(kShortWindowMs);

  EXPECT_EQ(result.id, UM_IDC_SPEED_RESULT);
  EXPECT_EQ(result.wParam, 1);
  EXPECT_EQ(TextOf(result),
            "\xE5\xB9\xBF\xE5\xB7\x9E\xE8\x81\x94\xE9\x80\x9A Guangzhou:gz");  // "广州联通 Guangzhou:gz"
  const std::string log = LogText();
  for (const char* code : {"bj", "gz", "sh"}) {
    EXPECT_NE(log.find(std::string("~~~~IDC : ") + code + ", Recv Length = "), std::string::npos) << log;
  }
  // Each centre was asked for its own link, with the user and the cookie.
  Json::Value links = RequestsFor("/player.do?action=getLink&id=11&username=zhangsan&type=oc&idc=");
  EXPECT_EQ(links.size(), 3u);
  for (const Json::Value& link : links) EXPECT_EQ(link["cookie"].asString(), kCookie);
}

TEST_F(DataCentreSpeedTest, EqualCountsGoToTheFirstCode) {
  // Unlimited centres all deliver the whole file within the window.
  for (const char* code : {"bj", "gz", "sh"}) SetRate(code, 0);

  // A 5 s window lets every unlimited centre finish the whole file, so all counts are equal and
  // the tie must go to bj, the first code.
  Message result = RunSpeedTest(5000);

  EXPECT_EQ(result.wParam, 1);
  EXPECT_EQ(TextOf(result), "\xE5\x8C\x97\xE4\xBA\xAC\xE7\x94\xB5\xE4\xBF\xA1 Beijing:bj");  // "北京电信 Beijing:bj"
  const long long bj = LoggedCount("bj");
  EXPECT_GT(bj, 0);
  EXPECT_EQ(LoggedCount("gz"), bj);
  EXPECT_EQ(LoggedCount("sh"), bj);
}

TEST_F(DataCentreSpeedTest, EveryCentreUnreachableGivesAllZero) {
  for (const char* code : {"bj", "gz", "sh"}) SetDown(code);

  Message result = RunSpeedTest(kShortWindowMs);

  // A wParam of 0 marks a failure, and lParam gives its reason.
  EXPECT_EQ(result.wParam, 0);
  EXPECT_EQ(result.lParam, kIdcSpeedAllZero);
}

TEST_F(DataCentreSpeedTest, RefusedListGivesListFailed) {
  AddFault("mode=refuse&match=idcParams.do");
  int listResult = 0;

  Message result = RunSpeedTest(kShortWindowMs, &listResult);

  EXPECT_EQ(listResult, kIdcListRefused);
  EXPECT_EQ(result.wParam, 0);
  EXPECT_EQ(result.lParam, kIdcSpeedListFailed);
  EXPECT_EQ(RequestsFor("/player.do").size(), 0u) << "no centre is tested without a list";
}

TEST_F(DataCentreSpeedTest, ListHostWithoutAddressGivesNoNetwork) {
  UseUnresolvableWebHost();
  int listResult = 0;

  Message result = RunSpeedTest(kShortWindowMs, &listResult);

  // The list result expected when the web host has no address.
  EXPECT_EQ(listResult, 11004);
  EXPECT_EQ(result.wParam, 0);
  EXPECT_EQ(result.lParam, kIdcSpeedNoNetwork);
}

TEST_F(DataCentreSpeedTest, StopDuringTheTestEndsEveryThreadAndReportsStopped) {
  for (const char* code : {"bj", "gz", "sh"}) SetRate(code, 8 * 1024);
  const int threadsBefore = ThreadCount();

  // The window length is left at the task's default here.
  auto task = std::make_unique<CGetFastIdcTask>(window_.handle(), kCourseId, kFileId, "oc");  // ten seconds
  ASSERT_TRUE(task->Start());
  std::this_thread::sleep_for(1500ms);  // the centres are being measured
  EXPECT_EQ(ThreadCount(), threadsBefore + 4) << "the selection and one test per centre";
  // Time is taken before Stop, so the 5 s bound covers both the stop and the join.
  const auto stopped = std::chrono::steady_clock::now();
  task->Stop();
  ASSERT_TRUE(task->Join(true, 5000)) << "the stop ends the window early";
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
  // The task is destroyed before the thread count is compared.
  task.reset();

  EXPECT_EQ(ThreadCount(), threadsBefore) << "no test thread is left";
  std::optional<Message> result = window_.TakeMessage(1s);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->id, UM_IDC_SPEED_RESULT);
  EXPECT_EQ(result->wParam, 0);
  EXPECT_EQ(result->lParam, kIdcSpeedStopped);
  EXPECT_FALSE(window_.TakeMessage(0ms).has_value());
  EXPECT_EQ(LogText().find("~~~~IDC"), std::string::npos) << "a stopped centre logs no result";
}

TEST_F(DataCentreSpeedTest, DestroyingARunningTestStopsAndJoinsEverything) {
  for (const char* code : {"bj", "gz", "sh"}) SetRate(code, 8 * 1024);
  const int threadsBefore = ThreadCount();
  {
    // The task leaves scope while it is still measuring, so its destructor alone must stop and
    // join every thread.
    CGetFastIdcTask task(window_.handle(), kCourseId, kFileId, "oc");
    ASSERT_TRUE(task.Start());
    std::this_thread::sleep_for(800ms);
  }
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

}  // namespace
}  // namespace orin
