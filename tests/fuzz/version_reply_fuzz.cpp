// Feeds arbitrary datagrams to the reading of the version server's reply, and an offered
// installer address on through what start-up does with it: the product it belongs to and the
// updater's command line, which the updater splits into its four fields again. The updater must
// get back exactly the address that was offered, one it can fetch, and the client it was meant
// to start.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "updater/download_url.h"
#include "updater/update_launch.h"
#include "updater/version_datagram.h"

using namespace orin;
using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view reply(reinterpret_cast<const char*>(bytes), size);
  std::string url = "unchanged";
  int result = ReadVersionReply(reply, &url);
  Check(result == kVersionUpdateOffered || result == kVersionUpToDate || result == kVersionReplyShort ||
        result == kVersionOfferUnusable);
  if (result != kVersionUpdateOffered) {
    Check(url == "unchanged");
    return 0;
  }
  Check(size > kVersionHeaderSize && !url.empty() && url.find('\0') == std::string::npos);
  Check(url.size() <= size - kVersionHeaderSize);
  Check(ParseDownloadUrl(url).has_value());  // an offer the updater cannot fetch is refused here

  const std::string clientCommand = "courseId=101&username=learner&id=11&action=playfile";
  const UpdateProduct product = ChooseUpdateProduct(url, "/opt/orin/");
  const std::string commandLine = BuildUpdateCommandLine(url, product, clientCommand);
  const UpdateCommand command = SplitUpdateCommand(commandLine);
  Check(command.installerUrl == url);
  Check(command.displayName == product.displayName);
  Check(command.clientExecutable == product.executable);
  Check(command.clientCommandLine == clientCommand);
  return 0;
}
