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

// Parses `text` into `record` and returns a CommandParseError. The keys are searched
// case-sensitively in the fixed order courseId=, username=, id=, lastTime=, lastPage=, type=,
// action=, each search starting where the previous key's value starts. Values found before a
// missing key are stored too; `present` is cleared first and set only when type= was found.
// "action=download" sets 1, "action=playfile" 0, another value keeps record.action as it was,
// no "action=" sets 0.
int ParseCommandLine(std::string_view text, CommandRecord& record);

}  // namespace orin
