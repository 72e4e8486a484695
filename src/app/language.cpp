#include "app/language.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/conversions.h"
#include "platform/folders.h"
#include "platform/leading_int.h"
#include "platform/unique_fd.h"

namespace orin {
namespace {

// A line is read in pieces of at most this many characters, each piece handled as a line of its
// own (a wide-character line read with a 256-character buffer).
constexpr size_t kPieceCharacters = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes of the UTF-8 character that starts at `pos` (the text is valid UTF-8).
size_t CharacterLength(std::string_view text, size_t pos) {
  size_t end = pos + 1;
  while (end < text.size() && IsContinuationByte(text[end])) ++end;
  return end - pos;
}

// Text-mode reading: a byte-order mark is skipped and CR LF becomes LF.
std::string AsTextMode(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  unique_fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return false;
  char buffer[16384];
  for (;;) {
    ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file, or a read error: keep what was read
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string CLanguage::FileName(int number) {
  switch (number) {
    case kEnglish: return "English";
    case kJapanese: return "Japanese";
    case kKorean: return "Korean";
    case kGerman: return "German";
    case kFrench: return "French";
    default: return "SimpleChinese";
  }
}

std::string CLanguage::FilePath(int number) { return ProgramFolder() + "Language/" + FileName(number); }

void CLanguage::Load() {
  std::string bytes;
  if (!ReadWholeFile(FilePath(number_), bytes)) return;
  LoadFromText(bytes);
}

void CLanguage::SetLanguage(int number) {
  number_ = number;
  Load();
}

void CLanguage::LoadFromText(std::string_view contents) {
  texts_.clear();
  const std::string text = AsTextMode(RepairUtf8(contents));
  size_t pos = 0;
  while (pos < text.size()) {
    // One piece: up to and including a line feed, or kPieceCharacters characters.
    size_t start = pos;
    size_t characters = 0;
    while (pos < text.size() && characters < kPieceCharacters) {
      bool line_end = text[pos] == '\n';
      pos += CharacterLength(text, pos);
      ++characters;
      if (line_end) break;
    }
    std::string_view piece(text.data() + start, pos - start);
    piece = piece.substr(0, piece.find('\0'));  // a NUL ends the piece as a C string would
    size_t equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    int number = LeadingInt(Trim(piece.substr(0, equals)), IntRule::kAtoi);
    texts_[number] = std::string(Trim(piece.substr(equals + 1)));
  }
}

std::string CLanguage::Text(int number) const {
  auto found = texts_.find(number);
  return found == texts_.end() ? std::string() : found->second;
}

}  // namespace orin
