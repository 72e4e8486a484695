#pragma once
// The command a client is started with (or is handed by a later start): a user and a course file
// to play or a course to download, as key=value items joined by "&".
#include <string>
#include <string_view>

namespace orin {

enum CommandAction { kCommandPlay = 0, kCommandDownload = 1 };

struct CommandRecord {
  bool present = false;  // true only after a parse that found every required key
  std::string userName;
  int courseId = -1;
  int id = -1;  // file id
  int lastTime = -1;
  int lastPage = -1;
  int action = kCommandPlay;  // kCommandDownload or kCommandPlay
  std::string type;           // "oc" or "sc" for the commands the main window accepts
};

// Result codes of ParseCommandLine.
enum CommandParseError {
  kCommandOk = 0,
  kCommandEmpty = 1,
  kCommandNoCourseId = 2,
  kCommandNoUserName = 3,
  kCommandNoId = 4,
  kCommandNoLastTime = 5,
  kCommandNoLastPage = 6,
  kCommandNoType = 7,
};

// The scheme of the desktop's links to the client: "orinplayer:courseId=…&username=…&…".
inline constexpr std::string_view kCommandUrlScheme = "orinplayer:";

// The command line of a start from its argument text: an "orinplayer:" link (what the desktop
// passes for a link opened in a browser) gives the text after the scheme with its
// percent-escapes decoded (an "orinplayer://…/" form loses the slashes too); any other text is
// the command line as it stands.
std::string CommandLineFromArguments(std::string_view text);

// The longest command line taken, in bytes: the school's commands are a few dozen characters.
constexpr size_t kMaxCommandLineLength = 2048;

// Why `text` is not taken as a command line at all, "" when it is: it is longer than
// kMaxCommandLineLength, or holds a control character (C0, DEL or C1), which no command of the
// school has and which would break the log line that records it.
std::string CommandLineRefusal(std::string_view text);

// Parses `text` into `record` and returns a CommandParseError. The keys are searched
// case-sensitively in the fixed order courseId=, username=, id=, lastTime=, lastPage=, type=,
// action=, each search starting where the previous key's value starts. Values found before a
// missing key are stored too; `present` is cleared first and set only when type= was found.
// "action=download" sets 1, "action=playfile" 0, another value keeps record.action as it was,
// no "action=" sets 0.
int ParseCommandLine(std::string_view text, CommandRecord& record);

}  // namespace orin
