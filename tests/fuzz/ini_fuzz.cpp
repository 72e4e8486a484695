// Feeds arbitrary file contents to the INI reader and writer: the first bytes choose a section, a
// key and a value to write (names from a small table, so they meet the file's own names), the
// rest is the file. A value written into any file must read back as it reads from a file that
// holds nothing else, and writing one key must leave another key's value as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/ini_file.h"

namespace {

using namespace orin;
using fuzz::Check;

const char* const kSections[] = {"site", "SITE", " gateway ", "server", "Ünï", "a b", "x]", ""};
const char* const kKeys[] = {"host", "Host", " port ", "downhost", "a b", "ü", "k=v", ";c", "[k", ""};

void WriteFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0);
  Check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  close(fd);
}

template <size_t N>
const char* Pick(const char* const (&table)[N], uint8_t byte) {
  return table[byte % N];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const std::string folder = fuzz::UseOwnFolders();
  static const std::string path = folder + "fuzz.ini";
  static const std::string alone = folder + "alone.ini";
  if (size < 4) return 0;
  const std::string section = Pick(kSections, bytes[0]);
  const std::string key = Pick(kKeys, bytes[1]);
  const std::string otherSection = Pick(kSections, bytes[2]);
  const std::string otherKey = Pick(kKeys, static_cast<uint8_t>(bytes[2] >> 4));
  size_t valueLength = std::min<size_t>(bytes[3], size - 4);
  const std::string value(reinterpret_cast<const char*>(bytes) + 4, valueLength);
  std::string_view file(reinterpret_cast<const char*>(bytes) + 4 + valueLength, size - 4 - valueLength);

  WriteFile(path, file);
  const std::string read = ReadIniString(path, section, key, "\x01missing");
  Check(read.size() <= 254 * 3);  // at most 254 characters
  const std::string otherBefore = ReadIniString(path, otherSection, otherKey, "\x01missing");

  unlink(alone.c_str());
  bool writable = WriteIniString(alone, section, key, value);
  bool written = WriteIniString(path, section, key, value);
  Check(written == writable);  // only the names and the value decide whether a value can be written
  if (!written) {
    Check(ReadIniString(path, section, key, "\x01missing") == read);
    return 0;
  }
  Check(ReadIniString(path, section, key, "\x01missing") == ReadIniString(alone, section, key, "\x01missing"));
  const std::string otherAfter = ReadIniString(path, otherSection, otherKey, "\x01missing");
  if (ReadIniString(alone, otherSection, otherKey, "\x01missing") == "\x01missing") {
    Check(otherAfter == otherBefore);  // not the key just written (names compare without case)
  }
  return 0;
}
