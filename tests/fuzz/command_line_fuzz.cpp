// Feeds arbitrary text to the reading of the client's command line (the command a client is
// started with, or handed by a later start): the command taken from the argument text (an
// "orinplayer:" link or the text itself), the refusal of a text no command looks like, and the
// parse, through the application context as start-up does. A text taken is short and free of
// control characters; the result code must name the first missing key, and a record that reads
// as present must hold what the text says.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "app/command_record.h"
#include "fuzz/fuzz_support.h"

using namespace orin;
using fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseOwnFolders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static CAppContext context;
  std::string_view arguments(reinterpret_cast<const char*>(bytes), size);
  const std::string command = CommandLineFromArguments(arguments);
  bool link = arguments.size() >= kCommandUrlScheme.size();
  for (size_t i = 0; link && i < kCommandUrlScheme.size(); ++i) {
    link = std::tolower(static_cast<unsigned char>(arguments[i])) == kCommandUrlScheme[i];  // any letter case
  }
  if (!link) Check(command == arguments);
  Check(command.size() <= arguments.size());
  if (CommandLineRefusal(command).empty()) {
    Check(command.size() <= kMaxCommandLineLength);
    for (size_t i = 0; i < command.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(command[i]);
      Check(c >= 0x20 && c != 0x7F);
      if (c == 0xC2 && i + 1 < command.size()) {
        unsigned char next = static_cast<unsigned char>(command[i + 1]);
        Check(next < 0x80 || next > 0x9F);  // no C1 control character
      }
    }
  }

  std::string_view text = arguments;
  CommandRecord record;
  record.action = kCommandDownload;  // a value left from an earlier command
  int result = ParseCommandLine(text, record);
  Check(result >= kCommandOk && result <= kCommandNoType);
  Check(record.present == (result == kCommandOk));
  Check(result != kCommandEmpty || text.empty());
  if (result != kCommandEmpty && result != kCommandNoCourseId) Check(text.find("courseId=") != std::string_view::npos);
  if (record.present) {
    // Values run to the next "&" and come from the text itself.
    Check(record.userName.find('&') == std::string::npos && text.find(record.userName) != std::string_view::npos);
    Check(record.type.find('&') == std::string::npos && text.find(record.type) != std::string_view::npos);
    Check(text.find("type=") != std::string_view::npos);
    Check(record.action == kCommandPlay || record.action == kCommandDownload);
    if (text.find("action=") == std::string_view::npos) Check(record.action == kCommandPlay);
  }

  // The context keeps the command; it is handed on only when present (and for a signed-in user
  // only when it names that user).
  Check(context.ParseCommand(text) == result);
  CommandRecord taken;
  if (context.TakeCommand(taken)) {
    Check(record.present);
    Check(taken.userName == record.userName && taken.courseId == record.courseId && taken.id == record.id);
  }
  return 0;
}
