/*
 * Converts text between UTF-8 and UTF-16 and moves it from one process to another through a file.
 * WriteHandOffFile turns UTF-8 into UTF-16LE followed by a NUL, writes it into a new mkostemp file
 * beside the target and renames that file into place. ReadHandOffFile opens the file without
 * following links, requires a regular file owned by this user, reads at most the claimed count,
 * stops at the first NUL, deletes the file and returns UTF-8. Malformed input becomes U+FFFD in
 * both directions, so the conversions never fail.
 */
#include "platform/hand_off_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/unique_fd.h"

namespace orin {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Example: U+00E9 gives 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next code point of UTF-8 `text` at `at` (advanced past it); a malformed sequence gives
// U+FFFD and skips one byte.
char32_t NextCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  // Lead bytes 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give lengths 1 to 4; a continuation byte
  // or 0xF8 and above give 0. Example: 0xC3 >> 5 is 6, so length 2.
  size_t length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3 : (first >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) {
    // Only one byte is skipped, so the bytes after a bad lead are read again as new starts.
    ++at;
    return kReplacement;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
  char32_t c = length == 1 ? first : first & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // This rejects overlong forms (C0 80 decodes to 0, below 0x80), values above U+10FFFF and
  // surrogates.
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++at;
    return kReplacement;
  }
  at += length;
  return c;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  for (size_t at = 0; at < text.size();) {
    char32_t c = NextCodePoint(text, at);
    if (c >= 0x10000) {
      // Example: U+1F600 leaves 0xF600, which gives the pair 0xD83D 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner is replaced rather than encoded.
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

HandOffResult WriteHandOffFile(const std::string& path, std::string_view text) {
  HandOffResult result;
  std::u16string characters = Utf16FromUtf8(text);
  // The NUL is added before the bytes are built, so it is written and also counted in characters.
  characters += u'\0';
  std::string bytes;
  bytes.reserve(characters.size() * 2);
  for (char16_t c : characters) {
    // The low byte is written first, so the file is little-endian on any host.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }

  // A new file of its own, made 0600 by mkostemp, then renamed over the old name: a reader never
  // sees half a text, and a link standing at the name is replaced, never written through.
  std::string temporary = path + ".XXXXXX";
  unique_fd fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) return {HandOffResult::kCreate, errno, 0};
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is reported as EIO instead of looping forever.
    if (n <= 0) {
      result = {HandOffResult::kWrite, n < 0 ? errno : EIO, 0};
      break;
    }
    done += static_cast<size_t>(n);
  }
  // An error while closing also counts as a write failure.
  if (result.ok() && fd.reset() != 0) result = {HandOffResult::kWrite, errno, 0};
  if (result.ok() && rename(temporary.c_str(), path.c_str()) != 0) result = {HandOffResult::kWrite, errno, 0};
  if (!result.ok()) {
    unlink(temporary.c_str());
    return result;
  }
  result.characters = characters.size();
  return result;
}

HandOffResult ReadHandOffFile(const std::string& path, size_t characters, std::string* text) {
  unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return {HandOffResult::kOpen, errno == ELOOP ? EPERM : errno, 0};
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
    return {HandOffResult::kOpen, EPERM, 0};
  }
  // Never more than the file holds, whatever count the sender claimed.
  const size_t wanted =
      characters > static_cast<size_t>(info.st_size) / 2 ? static_cast<size_t>(info.st_size) : characters * 2;
  // Example: a claim of 10 characters with a 12-byte file reads 12 bytes; a claim of 4 reads 8.
  std::string bytes(wanted, '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {HandOffResult::kRead, errno, 0};
    if (n == 0) break;  // a shorter file: what it holds is the text
    done += static_cast<size_t>(n);
  }
  std::u16string read_characters;
  // A lone trailing byte is ignored.
  for (size_t i = 0; i + 1 < done; i += 2) {
    char16_t c =
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (c == u'\0') break;
    read_characters += c;
  }
  fd.reset();
  // The file is deleted only after a complete read; the earlier returns leave it in place.
  unlink(path.c_str());
  *text = Utf8FromUtf16(read_characters);
  // This count leaves out the NUL, unlike the writer's: writing "ab" reports 3 and reading it
  // reports 2.
  return {HandOffResult::kOk, 0, read_characters.size()};
}

}  // namespace orin
