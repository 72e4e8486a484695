/*
 * Turns a start's argument text into a CommandRecord. One function strips an orinplayer: scheme
 * and percent-decodes the rest, one refuses over-long text or text with control bytes, and
 * ParseCommandLine finds the keys with forward-only substring searches.
 */
#include "app/command_record.h"

#include "platform/leading_int.h"

namespace orin {
namespace {

// Finds `key` at or after `from`; on success `value_start` is where its value begins.
bool FindKey(std::string_view text, std::string_view key, size_t from, size_t& value_start) {
  // This is a plain substring search, so a key is also found inside an earlier value that contains
  // its text.
  size_t at = text.find(key, from);
  if (at == std::string_view::npos) return false;
  value_start = at + key.size();
  return true;
}

// A value runs up to the next "&" or to the end of the text.
std::string_view ValueText(std::string_view text, size_t value_start) {
  size_t end = text.find('&', value_start);
  // Example: in "amy&id=3" searched from 0, the value is "amy"; with no "&", the rest of the text
  // is taken.
  return text.substr(value_start, end == std::string_view::npos ? std::string_view::npos : end - value_start);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    // Only the text is lowercased, so the prefix must already be lowercase, as kCommandUrlScheme
    // is.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string CommandLineFromArguments(std::string_view text) {
  if (!StartsWithNoCase(text, kCommandUrlScheme)) return std::string(text);
  std::string_view rest = text.substr(kCommandUrlScheme.size());
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  }
  std::string command;
  for (size_t i = 0; i < rest.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it ("%26" gives '&', which then separates
    // values). A '%' near the end, or one followed by non-hex characters, is copied as it is.
    const int high = rest[i] == '%' && i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
    if (low >= 0) {
      command += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      command += rest[i];
    }
  }
  return command;
}

std::string CommandLineRefusal(std::string_view text) {
  if (text.size() > kMaxCommandLineLength) {
    return "longer than " + std::to_string(kMaxCommandLineLength) + " bytes: " + std::to_string(text.size());
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // C1 controls are caught in their two-byte UTF-8 form: 0xC2 followed by a byte from 0x80 to
    // 0x9F.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) return "a control character at byte " + std::to_string(i);
  }
  return "";
}

int ParseCommandLine(std::string_view text, CommandRecord& record) {
  record.present = false;
  if (text.empty()) return kCommandEmpty;

  size_t value = 0;
  if (!FindKey(text, "courseId=", 0, value)) return kCommandNoCourseId;
  // The number is read from the whole remaining text, not from the value cut at '&'.
  record.courseId = LeadingInt(text.substr(value), IntRule::kStrToInt);

  // Example: "username=amy&courseId=3&…" fails here, because the search starts at courseId's
  // value, but courseId is already stored as 3.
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
  // present is set before action is looked at, so a missing or unknown action still leaves a valid
  // command.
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
