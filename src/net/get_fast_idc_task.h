#pragma once
// The data-centre speed test: fetches the list of data centres, downloads the same course file
// from every centre at once for the test window, and reports the centre that delivered the most
// bytes to the window that started it, with exactly one UM_IDC_SPEED_RESULT per run.
#include <memory>
#include <string>
#include <vector>

#include "common/thread.h"
#include "net/idc_list.h"
#include "net/test_idc_item_task.h"
#include "platform/message_bus.h"
#include "platform/window_messages.h"

namespace orin {

enum IdcSpeedFailure : intptr_t {
  kIdcSpeedNoNetwork = 0,   // the list request failed with kErrorHostNotFound
  kIdcSpeedAllZero = 1,     // every centre delivered 0 bytes
  kIdcSpeedNoName = 2,      // the fastest centre's code or display name is empty
  kIdcSpeedListFailed = 3,  // the list request failed otherwise
  kIdcSpeedStopped = 4,     // the test was stopped
};

class CGetFastIdcTask : public CThread {
 public:
  static constexpr unsigned kWaitStepMs = 100;  // how often the wait for the tests looks at the stop flag

  // `window` receives the result; `fileId` names the course file every centre delivers.
  CGetFastIdcTask(WindowHandle window, int courseId, int fileId, std::string type,
                  unsigned windowMs = CTestIdcItemTask::kDefaultWindowMs);
  // Stops the test and waits for every thread it started.
  ~CGetFastIdcTask() override;

  // Owner thread, after the thread has ended.
  int ListResult() const { return listResult_; }
  const IdcTable& Codes() const { return codes_; }

  // Any thread. Index of the test with the most bytes, the earliest on equal counts; -1 for none.
  static int FastestIndex(const std::vector<int>& receivedBytes);

 protected:
  void Run() override;

 private:
  void StartTests();
  // False when stopped while waiting.
  bool WaitForTests();
  void StopTests();
  void ReportFastest();
  void Post(intptr_t wParam, intptr_t lParam, std::unique_ptr<Payload> payload = nullptr);

  const WindowHandle window_;
  const int courseId_;
  const int fileId_;
  const std::string type_;
  const unsigned windowMs_;
  int listResult_ = 0;
  IdcTable codes_;
  std::vector<std::unique_ptr<CTestIdcItemTask>> tests_;
  bool posted_ = false;
};

}  // namespace orin
