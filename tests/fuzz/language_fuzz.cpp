// Feeds arbitrary file contents to the reading of an interface language file, from memory and
// from the program folder's Language file as start-up reads it. Every text must be UTF-8 of at
// most 255 characters without a line break, and both ways must read the same table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/language.h"
#include "fuzz/fuzz_support.h"

using namespace orin;
using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const std::string folder = fuzz::UseOwnFolders();
  static const std::string path = [] {
    mkdir((folder + "program/Language").c_str(), 0700);
    return CLanguage::FilePath(CLanguage::kEnglish);
  }();
  std::string_view contents(reinterpret_cast<const char*>(bytes), size);
  CLanguage fromText(CLanguage::kEnglish);
  fromText.LoadFromText(contents);
  Check(fromText.Size() <= size);

  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0);
  Check(write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()));
  close(fd);
  CLanguage fromFile(CLanguage::kSimpleChinese);
  fromFile.SetLanguage(CLanguage::kEnglish);
  Check(fromFile.Size() == fromText.Size());

  // Probe the numbers the file could name: those written at a line start, and the usual ones.
  auto probe = [&](int number) {
    std::string text = fromText.Text(number);
    Check(text == fromFile.Text(number));
    Check(fuzz::IsUtf8(text));
    Check(text.find('\n') == std::string::npos);
    size_t characters = 0;
    for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    Check(characters <= 255);
  };
  for (int number = -2; number < 130; ++number) probe(number);
  for (size_t at = 0; at < contents.size(); at = contents.find('\n', at) + 1) {
    probe(atoi(std::string(contents.substr(at, 12)).c_str()));
    if (contents.find('\n', at) == std::string_view::npos) break;
  }
  return 0;
}
