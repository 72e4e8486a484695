// Feeds arbitrary bytes to the media server's reading of a request: the connection's head buffer
// (the bytes appended in segments whose sizes come from the input), the head parser, and every
// reader of a request target with the names and addresses the server makes from what they read.
// Invariants that must hold for any request trap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/conversions.h"
#include "course/cache_file_name.h"
#include "fuzz/fuzz_support.h"
#include "mediaserver/flash_folder_route.h"
#include "mediaserver/media_connection.h"
#include "mediaserver/media_request.h"

namespace {

using namespace orin;
using fuzz::Check;

constexpr const char* kFlashFolder = "/srv/program/Flash/";

void CheckCacheName(const std::string& name) {
  if (name.empty()) return;
  Check(IsSafeCacheName(name));
  Check(name.size() <= kMaxCacheNameLength);
}

// The readers the server runs on a complete head's target.
void ReadTarget(const std::string& target) {
  (void)IsOwnHost(target, 8080);
  int fileType = RequestFileType(target);
  (void)fileType;

  VideoRequest video;
  if (ParseVideoRequest(target, &video)) {
    Check(video.start >= 0);
    Check(video.downloadUrl.find('&') == std::string::npos);
    Check(video.requestPath.size() < target.size());
    CheckCacheName(CacheFileName(77, video.fileId, CacheNameKind::Video, video.requestPath));
  }
  DocumentRequest document;
  if (ParseDocumentRequest(target, &document)) {
    CheckCacheName(CacheFileName(77, document.fileId, CacheNameKind::DocumentPage, document.downloadUrl));
  }
  LessonXmlRequest lesson;
  if (ParseLessonXmlRequest(target, &lesson)) {
    std::string address = LessonXmlAddress("127.0.0.1:8360", lesson.downloadPath);
    Check(address.rfind("http://127.0.0.1:8360", 0) == 0);
    CheckCacheName(CacheFileName(77, lesson.fileId, CacheNameKind::LessonXml, {}));
  }
  StatusReport report;
  if (ParseStatusReport(target, &report)) Check(report.text.size() < target.size());

  if (IsFlashFolderTarget(target)) {
    std::string path;
    if (FlashFilePath(target, kFlashFolder, &path)) {
      // Whatever the target says, the file lies inside the folder and is named plainly.
      Check(path.rfind(kFlashFolder, 0) == 0 && path.size() > std::string_view(kFlashFolder).size());
      std::string_view rest = std::string_view(path).substr(std::string_view(kFlashFolder).size());
      Check(rest.find("//") == std::string_view::npos && rest.front() != '/' && rest.back() != '/');
      Check(rest.find("/.") == std::string_view::npos && rest.front() != '.');
      for (char c : rest) Check(static_cast<unsigned char>(c) >= 0x20 && c != '\\' && c != 0x7F);
    }
    (void)FlashContentType(path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseOwnFolders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);

  // The bytes as a connection receives them, in segments; the server parses after each one.
  CMediaConnection connection(1, unique_fd());
  size_t at = 0;
  bool taken = false;
  while (at < data.size() && !taken) {
    size_t segment = 1 + static_cast<unsigned char>(data[at]) % 97;
    segment = std::min(segment, data.size() - at);
    Check(connection.AppendRequestHead(data.data() + at, segment));
    at += segment;
    std::string received;
    Check(connection.GetRequestHead(&received));
    Check(received.size() <= kMaxRequestHeadBytes);
    RequestHead head;
    HeadStatus status = ParseRequestHead(FromCodePage936(received), &head);
    if (status == HeadStatus::Complete) {
      Check(head.target.find(' ') == std::string::npos && head.method.find(' ') == std::string::npos);
      Check(head.target.find("\r\n") == std::string::npos);
      bool alreadyTaken = true;
      Check(connection.TakeRequest(&alreadyTaken) && !alreadyTaken);
      ReadTarget(head.target);
      taken = true;
    }
  }
  Check(connection.AwaitsRequest() == !taken);

  // The whole input as one target, too: the readers see more shapes than a head line gives them.
  ReadTarget(std::string(data));
  return 0;
}
