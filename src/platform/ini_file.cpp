#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/unique_handle.h"

namespace orin {
namespace {

// A value keeps at most this many UTF-16 units (a 255-unit buffer with its terminating NUL).
constexpr size_t kMaxValueUnits = 254;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Serialises read-modify-write cycles of this process, so two writers do not lose each other's value.
std::mutex ini_write_lock;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare without letter case (ASCII letters; other bytes must match exactly).
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// One line of the file: its bytes without the line end, and the line end itself ("", "\n" or "\r\n").
struct Line {
  std::string_view text;
  std::string_view end;
};

std::vector<Line> SplitLines(std::string_view file) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < file.size()) {
    size_t newline = file.find('\n', start);
    if (newline == std::string_view::npos) {
      lines.push_back({file.substr(start), {}});
      break;
    }
    size_t text_end = (newline > start && file[newline - 1] == '\r') ? newline - 1 : newline;
    lines.push_back({file.substr(start, text_end - start), file.substr(text_end, newline + 1 - text_end)});
    start = newline + 1;
  }
  return lines;
}

enum class LineKind { Other, Section, Key };

// What a line means: a section header "[name]", a "key=value" pair, or anything else
// (blank lines, ";" comments, text without "=", a "[" without its "]").
struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

ParsedLine ParseLine(std::string_view text) {
  std::string_view content = Trim(text);
  if (content.empty() || content.front() == ';') return {};
  if (content.front() == '[') {
    size_t close = content.rfind(']');
    if (close == std::string_view::npos || close == 0) return {};
    return {LineKind::Section, Trim(content.substr(1, close - 1)), {}};
  }
  size_t equals = content.find('=');
  if (equals == std::string_view::npos) return {};
  return {LineKind::Key, Trim(content.substr(0, equals)), Trim(content.substr(equals + 1))};
}

// The text of line `index`, without a UTF-8 byte-order mark at the very start of the file.
std::string_view LineText(const std::vector<Line>& lines, size_t index) {
  std::string_view text = lines[index].text;
  if (index == 0 && text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  return text;
}

// Where a key lives: the first section of that name, and the first key of that name inside it.
struct KeyPosition {
  bool section_found = false;
  size_t section_line = 0;
  size_t last_content_line = 0;  // header or last key line of the section: a new key goes after it
  bool key_found = false;
  size_t key_line = 0;
  std::string_view value;
};

KeyPosition FindKey(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  KeyPosition position;
  for (size_t i = 0; i < lines.size(); ++i) {
    ParsedLine parsed = ParseLine(LineText(lines, i));
    if (parsed.kind == LineKind::Section) {
      if (position.section_found) break;  // only the first section of that name counts
      if (SameName(parsed.name, section)) {
        position.section_found = true;
        position.section_line = position.last_content_line = i;
      }
      continue;
    }
    if (!position.section_found || parsed.kind != LineKind::Key) continue;
    position.last_content_line = i;
    if (SameName(parsed.name, key)) {
      position.key_found = true;
      position.key_line = i;
      position.value = parsed.value;
      break;
    }
  }
  return position;
}

// Length in bytes of the UTF-8 sequence starting at text[i]; 1 for a byte that starts none.
size_t SequenceLength(std::string_view text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  if (i + length > text.size()) return 1;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Cuts a value to kMaxValueUnits UTF-16 units (a 4-byte sequence takes two) without splitting a character.
std::string_view CutValue(std::string_view value) {
  size_t units = 0;
  size_t i = 0;
  while (i < value.size()) {
    size_t length = SequenceLength(value, i);
    size_t needed = length == 4 ? 2 : 1;
    if (units + needed > kMaxValueUnits) break;
    units += needed;
    i += length;
  }
  return value.substr(0, i);
}

// A value wrapped in a pair of matching quotes reads without them.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  unique_fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return false;
  bytes.clear();
  char buffer[16384];
  bool ok = true;
  for (;;) {
    ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  return ok;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// An existing file reached through a symbolic link is replaced where it really lives.
std::string RealTarget(const std::string& path) {
  UniqueHandle<char, free> resolved(realpath(path.c_str(), nullptr));
  if (!resolved) return path;
  return resolved.get();
}

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so a crash leaves either the old or the new file. The file keeps its permission bits.
bool ReplaceFile(const std::string& path, std::string_view bytes) {
  std::string target = RealTarget(path);
  struct stat old_info {};
  mode_t mode = stat(target.c_str(), &old_info) == 0 ? (old_info.st_mode & 07777) : 0644;

  std::string temp = target + ".tmp-XXXXXX";
  unique_fd file(mkostemp(temp.data(), O_CLOEXEC));
  if (!file) return false;
  int fd = file.get();
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = file.reset() == 0 && ok;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // The rename itself is durable only once the folder is flushed.
  unique_fd folder(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) fsync(folder.get());
  return true;
}

// Names and values that would change the meaning of the file's lines cannot be written.
bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
  auto has_line_break = [](std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; };
  if (has_line_break(section) || has_line_break(key) || has_line_break(value)) return false;
  std::string_view trimmed_section = Trim(section);
  std::string_view trimmed_key = Trim(key);
  if (trimmed_section.empty() || trimmed_section.find(']') != std::string_view::npos) return false;
  if (trimmed_key.empty() || trimmed_key.find('=') != std::string_view::npos) return false;
  return trimmed_key.front() != ';' && trimmed_key.front() != '[';
}

// The line end new lines get: the one the file already uses, LF for a file without any.
std::string_view LineEndOf(const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (!line.end.empty()) return line.end;
  }
  return "\n";
}

std::string ReplaceValue(std::string_view file, const std::vector<Line>& lines, const KeyPosition& position,
                         std::string_view value) {
  // Everything up to where the old value starts stays, so the key keeps its spelling and spacing.
  const Line& line = lines[position.key_line];
  size_t value_start = static_cast<size_t>(position.value.data() - file.data());
  size_t line_start = static_cast<size_t>(line.text.data() - file.data());
  if (position.value.empty()) {
    value_start = line_start + line.text.find('=') + 1;
  }
  size_t line_text_end = line_start + line.text.size();
  std::string result(file.substr(0, value_start));
  result += value;
  result += file.substr(line_text_end);
  return result;
}

std::string InsertKey(std::string_view file, const std::vector<Line>& lines, const KeyPosition& position,
                      std::string_view key, std::string_view value, std::string_view line_end) {
  const Line& anchor = lines[position.last_content_line];
  size_t insert_at = static_cast<size_t>(anchor.end.data() - file.data()) + anchor.end.size();
  if (anchor.end.empty()) insert_at = static_cast<size_t>(anchor.text.data() - file.data()) + anchor.text.size();
  std::string result(file.substr(0, insert_at));
  if (anchor.end.empty()) result += line_end;  // the section ended the file without a line end
  result.append(key).append("=").append(value).append(line_end);
  result += file.substr(insert_at);
  return result;
}

std::string AppendSection(std::string_view file, std::string_view section, std::string_view key, std::string_view value,
                          std::string_view line_end) {
  std::string result(file);
  if (!result.empty() && result.back() != '\n') result += line_end;
  result.append("[").append(section).append("]").append(line_end);
  result.append(key).append("=").append(value).append(line_end);
  return result;
}

}  // namespace

std::string ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& fallback) {
  std::string file;
  if (!ReadWholeFile(path, file)) return fallback;
  std::vector<Line> lines = SplitLines(file);
  KeyPosition position = FindKey(lines, Trim(section), Trim(key));
  if (!position.key_found) return fallback;
  return std::string(CutValue(Unquote(position.value)));
}

bool WriteIniString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value) {
  if (!IsWritable(section, key, value)) return false;
  std::string_view section_name = Trim(section);
  std::string_view key_name = Trim(key);
  std::string_view new_value = Trim(value);

  std::lock_guard<std::mutex> guard(ini_write_lock);
  std::string file;
  if (!ReadWholeFile(path, file)) {
    if (errno != ENOENT) return false;  // an unreadable file is not replaced by a new one
    file.clear();
  }
  std::vector<Line> lines = SplitLines(file);
  std::string_view line_end = LineEndOf(lines);
  KeyPosition position = FindKey(lines, section_name, key_name);

  std::string updated;
  if (position.key_found) {
    updated = ReplaceValue(file, lines, position, new_value);
  } else if (position.section_found) {
    updated = InsertKey(file, lines, position, key_name, new_value, line_end);
  } else {
    updated = AppendSection(file, section_name, key_name, new_value, line_end);
  }
  return ReplaceFile(path, updated);
}

}  // namespace orin
