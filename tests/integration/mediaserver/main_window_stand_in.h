#pragma once
// The main window's part in playback, on a thread of its own: it passes the media server's
// connection messages on to the download engine (wParam 1: stop the connection's task, else
// release it) and keeps the engine's notices, handing each back to the engine.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "course/fetch_engine.h"
#include "mediaserver/local_server_mgr.h"
#include "platform/message_queue_window.h"

namespace orin::test {

class MainWindowStandIn {
 public:
  struct Notice {
    int wParam = 0;  // a Windows error code, or 0 with the fields below
    int status = 0;
    int courseId = 0, fileId = 0;
    int64_t received = 0, total = 0;
    std::string path;
  };
  struct Posted {
    uint32_t id;
    intptr_t wParam, lParam;
  };

  explicit MainWindowStandIn(IFetchEngine* engine) : engine_(engine) {
    std::promise<WindowHandle> registered;
    auto handle = registered.get_future();
    thread_ = std::thread([this, &registered] {
      CMessageQueueWindow window("__op3MainWnd__");
      registered.set_value(window.handle());
      while (!stop_) {
        if (auto message = window.TakeMessage(std::chrono::milliseconds(20))) Handle(*message);
      }
    });
    handle_ = handle.get();
  }
  ~MainWindowStandIn() {
    stop_ = true;
    thread_.join();
  }

  WindowHandle handle() const { return handle_; }
  void SetEngine(IFetchEngine* engine) {
    std::lock_guard<std::mutex> guard(lock_);
    engine_ = engine;
  }
  std::vector<Notice> Notices() {
    std::lock_guard<std::mutex> guard(lock_);
    return notices_;
  }
  void ClearNotices() {
    std::lock_guard<std::mutex> guard(lock_);
    notices_.clear();
  }
  std::vector<Posted> Messages(uint32_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Posted> out;
    for (const Posted& posted : posted_) {
      if (posted.id == id) out.push_back(posted);
    }
    return out;
  }

 private:
  void Handle(Message& message) {
    std::lock_guard<std::mutex> guard(lock_);
    posted_.push_back({message.id, message.wParam, message.lParam});
    if (message.id == UM_MEDIA_CONNECTION && engine_) {
      if (message.wParam == 1) {
        engine_->StopSocketTask(static_cast<int>(message.lParam), 0);
      } else {
        engine_->ReleaseSocket(static_cast<int>(message.lParam));
      }
    } else if (message.id == UM_DOWNLOAD_ERROR) {
      Notice seen;
      seen.wParam = static_cast<int>(message.wParam);
      if (auto notice = TakeFetchNotice(message)) {
        seen.status = notice->status;
        seen.courseId = notice->courseId;
        seen.fileId = notice->fileId;
        seen.received = notice->receivedLength;
        seen.total = notice->totalLength;
        seen.path = notice->localPath;
        if (engine_) engine_->FreeNotice(std::move(notice));
      }
      notices_.push_back(seen);
    }
  }

  std::mutex lock_;  // guards engine_, notices_, posted_
  IFetchEngine* engine_;
  std::vector<Notice> notices_;
  std::vector<Posted> posted_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  WindowHandle handle_ = kNoWindow;
};

}  // namespace orin::test
