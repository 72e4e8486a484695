#pragma once
// The speed test of one data centre: asks the service for a download link of the test file from
// this centre, then counts the bytes that arrive within the test window. Made and started by
// CGetFastIdcTask, which reads the results after the thread has ended.
#include <cstdint>
#include <string>

#include "common/thread.h"

namespace orin {

class CHttpClient;

class CTestIdcItemTask : public CThread {
 public:
  static constexpr unsigned kDefaultWindowMs = 10000;
  static constexpr int kBufferSize = 1024;

  // Result codes of the link request (else the HTTP client's error code).
  enum LinkResult : int {
    kLinkOk = 0,
    kLinkBadFileId = 1,
    kLinkEmptyBody = 2,
    kLinkNoSuccess = 3,
    kLinkNoAddress = 4,
    kLinkNotJson = 5,
    kLinkBadStatus = 6,
  };

  // `windowMs` is how long bytes are counted from the start of the download.
  CTestIdcItemTask(std::string code, int courseId, int fileId, std::string type, unsigned windowMs = kDefaultWindowMs);
  ~CTestIdcItemTask() override;

  // Owner thread, after the thread has ended.
  const std::string& Code() const { return code_; }
  int CourseId() const { return courseId_; }
  int FileId() const { return fileId_; }
  int ReceivedBytes() const { return receivedBytes_; }
  int ResultCode() const { return resultCode_; }
  const std::string& TestAddress() const { return testAddress_; }

  // Any thread. The download-link request of this centre for the test file.
  static std::string LinkUrl(const std::string& webHostWithPort, int fileId, const std::string& userName,
                             const std::string& type, const std::string& code);
  // Reads the link reply into `address` ("path", else the first of "swfPath"); a LinkResult.
  static int ReadLinkReply(int statusCode, const std::string& body, std::string& address);

 protected:
  void Run() override;

 private:
  int RequestTestAddress();
  void MeasureDownload();
  void CountBytes(CHttpClient& client, uint64_t start);

  const std::string code_;
  const int courseId_;
  const int fileId_;
  const std::string type_;
  const unsigned windowMs_;
  // Written by the task's thread, read by the owner after the thread has ended.
  int receivedBytes_ = 0;
  int resultCode_ = 0;
  std::string testAddress_;
};

}  // namespace orin
