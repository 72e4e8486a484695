/*
 * Runs the data-centre speed test on its own thread. Run fetches the centre table into codes_,
 * starts one CTestIdcItemTask per centre, and waits for all of them in 100 ms steps. It then
 * either reports the centre with the most received bytes or stops the tests. Every result goes
 * through Post, which sets posted_, so Run adds a stopped result only when nothing else was
 * posted. tests_ is filled and cleared inside Run, so the owner reads ListResult and Codes only
 * after the thread has ended.
 */
#include "net/get_fast_idc_task.h"

namespace orin {

CGetFastIdcTask::CGetFastIdcTask(WindowHandle window, int courseId, int fileId, std::string type, unsigned windowMs)
    : window_(window), courseId_(courseId), fileId_(fileId), type_(std::move(type)), windowMs_(windowMs) {}

CGetFastIdcTask::~CGetFastIdcTask() { EndThread(true); }

int CGetFastIdcTask::FastestIndex(const std::vector<int>& receivedBytes) {
  int fastest = -1;
  for (size_t i = 0; i < receivedBytes.size(); ++i) {
    // Strict greater-than keeps the earliest index on ties: for {5, 9, 9} the result is 1. An
    // empty vector leaves -1.
    if (fastest < 0 || receivedBytes[i] > receivedBytes[static_cast<size_t>(fastest)]) fastest = static_cast<int>(i);
  }
  return fastest;
}

void CGetFastIdcTask::Run() {
  posted_ = false;
  codes_.clear();
  listResult_ = GetIdcList(codes_, [this] { return StopRequested(); });
  if (!StopRequested()) {
    if (listResult_ != kIdcListOk) {
      // A failed list gives wParam 0 with a failure code in lParam. kErrorHostNotFound alone is
      // reported as no network.
      Post(0, listResult_ == kErrorHostNotFound ? kIdcSpeedNoNetwork : kIdcSpeedListFailed);
      return;
    }
    StartTests();
    if (WaitForTests()) {
      ReportFastest();
    } else {
      StopTests();
    }
  }
  tests_.clear();
  // One result per run: a stop that comes after the result was posted changes nothing.
  if (StopRequested() && !posted_) Post(0, kIdcSpeedStopped);
}

void CGetFastIdcTask::StartTests() {
  tests_.clear();
  for (const auto& [code, name] : codes_) {
    if (StopRequested()) break;
    tests_.push_back(std::make_unique<CTestIdcItemTask>(code, courseId_, fileId_, type_, windowMs_));
    tests_.back()->Start();
  }
}

bool CGetFastIdcTask::WaitForTests() {
  for (auto& test : tests_) {
    // Join with a 100 ms limit returns false while the test still runs, so the stop flag is looked
    // at between tries.
    while (!test->Join(true, kWaitStepMs)) {
      if (StopRequested()) return false;
    }
  }
  return !StopRequested();
}

void CGetFastIdcTask::StopTests() {
  for (auto& test : tests_) test->Stop();
  for (auto& test : tests_) {
    while (!test->Join(true, kWaitStepMs)) {
    }
  }
}

void CGetFastIdcTask::ReportFastest() {
  std::vector<int> counts;
  for (const auto& test : tests_) counts.push_back(test->ReceivedBytes());
  const int fastest = FastestIndex(counts);
  // -1 means no test was started, and a best count of 0 means no centre delivered anything.
  if (fastest < 0 || counts[static_cast<size_t>(fastest)] == 0) {
    Post(0, kIdcSpeedAllZero);
    return;
  }
  const std::string& code = tests_[static_cast<size_t>(fastest)]->Code();
  auto found = codes_.find(code);
  const std::string name = found != codes_.end() ? found->second : std::string();
  if (code.empty() || name.empty()) {
    Post(0, kIdcSpeedNoName);
    return;
  }
  // Success is wParam 1 and lParam 0, with the text "name:code" as payload.
  Post(1, 0, std::make_unique<TextPayload>(name + ":" + code));
}

void CGetFastIdcTask::Post(intptr_t wParam, intptr_t lParam, std::unique_ptr<Payload> payload) {
  posted_ = true;
  PostMessage(window_, UM_IDC_SPEED_RESULT, wParam, lParam, std::move(payload));
}

}  // namespace orin
