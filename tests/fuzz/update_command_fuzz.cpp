// Feeds arbitrary argument text to the updater's reading of its command line: the four fields,
// the installer's address read from the first, the file the installer is saved as, and the
// request the download sends. Fields come back trimmed, the first three without ";"; the file
// stays directly in the temporary folder; an address that parses cannot add a line to the request.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "updater/download_url.h"
#include "updater/fetch_engine.h"
#include "updater/update_launch.h"

namespace {

using namespace orin;
using fuzz::Check;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void CheckTrimmed(const std::string& field) {
  Check(field.empty() || (!IsBlank(field.front()) && !IsBlank(field.back())));
}

size_t CountLines(const std::string& text) {
  size_t count = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const std::string tempFolder = "/tmp/orin-update/";
  static const size_t requestLines = CountLines(CFetchEngine::ComposeRequest(*ParseDownloadUrl("http://h/a"), 0));
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  const UpdateCommand command = SplitUpdateCommand(text);
  for (const std::string* field : {&command.installerUrl, &command.displayName, &command.clientExecutable}) {
    CheckTrimmed(*field);
    Check(field->find(';') == std::string::npos);
  }
  CheckTrimmed(command.clientCommandLine);

  const std::string target = DownloadTargetPath(command.installerUrl, tempFolder);
  Check(target.rfind(tempFolder, 0) == 0);
  const std::string name = target.substr(tempFolder.size());
  Check(!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos);

  std::optional<DownloadUrl> url = ParseDownloadUrl(command.installerUrl);
  if (!url) return 0;
  Check(url->scheme == "http" || url->scheme == "HTTP");
  Check(!url->host.empty() && url->host.size() <= kDownloadHostLimit);
  Check(url->port >= 1 && url->port <= 65535);
  Check(!url->path.empty() && url->path.front() == '/' && url->path.size() <= kDownloadPathLimit);
  for (const std::string* part : {&url->host, &url->path}) {
    for (char c : *part) Check(static_cast<unsigned char>(c) > 0x20 && c != 0x7F);
  }
  Check(CountLines(CFetchEngine::ComposeRequest(*url, size)) == requestLines);
  return 0;
}
