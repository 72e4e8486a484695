#pragma once
// Records what the media server asks of the download engine; the test plays the engine's threads
// by calling the recorded callback itself.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "course/fetch_engine.h"

namespace orin::test {

class FakeFetchEngine : public IFetchEngine {
 public:
  bool Start() override { return true; }
  void SetUser(const std::string&, int) override {}
  bool AddTask(const FetchTask& task, FetchDataCallback callback) override {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back(task);
    callback_ = callback;
    changed_.notify_all();
    return !refuse_;
  }
  void StopSocketTask(int socket, int) override { Record(stoppedSockets_, socket); }
  void StopTask(int courseId, int fileId, int) override {
    std::lock_guard<std::mutex> guard(lock_);
    stoppedFiles_.emplace_back(courseId, fileId);
  }
  void ReleaseSocket(int socket) override { Record(releasedSockets_, socket); }
  void FreeNotice(std::unique_ptr<FetchNotice>) override {}
  void SetFileServers(const std::string&, const std::string&) override {}

  // The task added as number `index` (from 0), waiting up to 5 s for it.
  std::optional<FetchTask> WaitTask(size_t index = 0) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!changed_.wait_for(guard, std::chrono::seconds(5), [&] { return tasks_.size() > index; })) return std::nullopt;
    return tasks_[index];
  }
  size_t TaskCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return tasks_.size();
  }
  // Delivers one chunk the way an engine thread does.
  void Deliver(const FetchTask& task, const std::string& chunk, int64_t total) {
    callback_(task.socket, chunk.data(), static_cast<int64_t>(chunk.size()), total, task.fileType, task.server);
  }
  // Ends the task's stream the way an engine thread does after its last chunk.
  void End(const FetchTask& task, StreamEnd end) {
    if (task.endCallback) task.endCallback(task.socket, end, task.server);
  }
  // What AddTask answers from now on.
  void RefuseTasks(bool refuse) {
    std::lock_guard<std::mutex> guard(lock_);
    refuse_ = refuse;
  }
  std::vector<std::pair<int, int>> StoppedFiles() {
    std::lock_guard<std::mutex> guard(lock_);
    return stoppedFiles_;
  }

 private:
  void Record(std::vector<int>& list, int socket) {
    std::lock_guard<std::mutex> guard(lock_);
    list.push_back(socket);
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<FetchTask> tasks_;
  FetchDataCallback callback_ = nullptr;
  bool refuse_ = false;
  std::vector<std::pair<int, int>> stoppedFiles_;
  std::vector<int> stoppedSockets_, releasedSockets_;
};

}  // namespace orin::test
