#include "app/command_record.h"

#include "platform/leading_int.h"

namespace orin {
namespace {

// Finds `key` at or after `from`; on success `value_start` is where its value begins.
bool FindKey(std::string_view text, std::string_view key, size_t from, size_t& value_start) {
  size_t at = text.find(key, from);
  if (at == std::string_view::npos) return false;
  value_start = at + key.size();
  return true;
}

// A value runs up to the next "&" or to the end of the text.
std::string_view ValueText(std::string_view text, size_t value_start) {
  size_t end = text.find('&', value_start);
  return text.substr(value_start, end == std::string_view::npos ? std::string_view::npos : end - value_start);
}

}  // namespace

int ParseCommandLine(std::string_view text, CommandRecord& record) {
  record.present = false;
  if (text.empty()) return kCommandEmpty;

  size_t value = 0;
  if (!FindKey(text, "courseId=", 0, value)) return kCommandNoCourseId;
  record.courseId = LeadingInt(text.substr(value), IntRule::kStrToInt);

  if (!FindKey(text, "username=", value, value)) return kCommandNoUserName;
  record.userName = std::string(ValueText(text, value));

  if (!FindKey(text, "id=", value, value)) return kCommandNoId;
  record.id = LeadingInt(text.substr(value), IntRule::kStrToInt);

  if (!FindKey(text, "lastTime=", value, value)) return kCommandNoLastTime;
  record.lastTime = LeadingInt(text.substr(value), IntRule::kStrToInt);

  if (!FindKey(text, "lastPage=", value, value)) return kCommandNoLastPage;
  record.lastPage = LeadingInt(text.substr(value), IntRule::kStrToInt);

  if (!FindKey(text, "type=", value, value)) return kCommandNoType;
  record.type = std::string(ValueText(text, value));
  record.present = true;

  if (!FindKey(text, "action=", value, value)) {
    record.action = kCommandPlay;
  } else {
    std::string_view action = ValueText(text, value);
    if (action == "download") {
      record.action = kCommandDownload;
    } else if (action == "playfile") {
      record.action = kCommandPlay;
    }  // any other value keeps the action of the previous command
  }
  return kCommandOk;
}

}  // namespace orin
