#pragma once
// The hand-off file: a text handed from one process to another of the same user, stored as
// UTF-16LE characters followed by one NUL character (two zero bytes), without a byte-order mark.
// The writer creates it with mode 0600 and replaces the file whole (write, then rename); the
// reader takes it once and deletes it. Any thread.
#include <string>
#include <string_view>

namespace orin {

struct HandOffResult {
  enum Stage { kOk, kCreate, kWrite, kOpen, kRead };
  Stage stage = kOk;
  int error = 0;          // errno of the failed step (EPERM: a file that is not this user's own)
  size_t characters = 0;  // written: UTF-16 characters including the closing NUL

  bool ok() const { return stage == kOk; }
};

// Writes `text` (UTF-8) to `path`. kCreate when the file could not be made, kWrite when it could
// not be filled or put in place.
HandOffResult WriteHandOffFile(const std::string& path, std::string_view text);

// Reads at most `characters` UTF-16 characters from `path`, keeps the text up to the first NUL
// (as UTF-8 in *text; an unpaired surrogate becomes U+FFFD) and deletes the file. kOpen when it
// does not open or is not a regular file of this user (left alone then), kRead when it cannot be
// read (it stays for the next hand-off to replace).
HandOffResult ReadHandOffFile(const std::string& path, size_t characters, std::string* text);

// The conversions, for the tests and the sender's count.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace orin
