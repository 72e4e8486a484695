#pragma once
// What the fuzz targets share: a trap for an invariant that breaks (libFuzzer reports it like a
// crash), folders of the fuzzing process's own, and a check for UTF-8 text.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace orin::fuzz {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Points the data and program folders at a temporary folder of this process ("<folder>/data/",
// "<folder>/program/"), made once, in memory (/dev/shm) where there is such a file system, so
// that the files' syncs cost nothing. The program log there is a link to /dev/null: code under
// test may log on every input without filling the disk over a long run.
inline const std::string& UseOwnFolders() {
  static const std::string folder = [] {
    struct stat shared {};
    std::string pattern = stat("/dev/shm", &shared) == 0 && S_ISDIR(shared.st_mode) ? "/dev/shm/orin-fuzz-XXXXXX"
                                                                                    : "/tmp/orin-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    std::string root = made ? made : "/tmp";
    for (const char* sub : {"/data", "/data/Log", "/program"}) mkdir((root + sub).c_str(), 0700);
    (void)!symlink("/dev/null", (root + "/data/Log/log.txt").c_str());
    setenv("ORINPLAYER_DATA_DIR", (root + "/data").c_str(), 1);
    setenv("ORINPLAYER_PROGRAM_DIR", (root + "/program").c_str(), 1);
    return root + "/";
  }();
  return folder;
}

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
inline bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    unsigned value = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    static constexpr unsigned kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace orin::fuzz
