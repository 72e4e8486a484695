#include "common/conversions.h"

#include <iconv.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdint>
#include <type_traits>

#include "platform/unique_handle.h"

namespace orin {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0 when it is not one.
// When 0, `*bad_length` is the length of the maximal ill-formed prefix (at least 1), which is
// replaced by one U+FFFD: overlong forms, surrogates and values above U+10FFFF are all ill-formed.
size_t WellFormedUtf8Length(std::string_view bytes, size_t* bad_length) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint8_t lead = byte(0);
  *bad_length = 1;
  if (lead < 0x80) return 1;
  size_t length;
  uint8_t second_low = 0x80, second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // below: overlong
    if (lead == 0xED) second_high = 0x9F;  // above: surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // below: overlong
    if (lead == 0xF4) second_high = 0x8F;  // above: beyond U+10FFFF
  } else {
    return 0;  // continuation byte, C0/C1 (always overlong) or F5..FF
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) {
      *bad_length = i;
      return 0;
    }
    uint8_t low = i == 1 ? second_low : 0x80;
    uint8_t high = i == 1 ? second_high : 0xBF;
    if (byte(i) < low || byte(i) > high) {
      *bad_length = i;
      return 0;
    }
  }
  return length;
}

using UniqueIconv = UniqueHandle<std::remove_pointer_t<iconv_t>, iconv_close>;

// iconv_open reports failure as (iconv_t)-1, which must never reach iconv_close: that becomes null.
UniqueIconv OpenIconv(const char* to, const char* from) {
  iconv_t handle = iconv_open(to, from);
  return UniqueIconv(handle == reinterpret_cast<iconv_t>(-1) ? nullptr : handle);
}

// One converter per thread and direction: iconv_t keeps shift state and must not be shared.
class CIconvConverter {
 public:
  CIconvConverter(const char* to, const char* from) : handle_(OpenIconv(to, from)) {}

  bool IsUsable() const { return handle_ != nullptr; }

  // Converts all of `input`; each stretch iconv refuses is handed to `on_refused`, which appends
  // its stand-in text and returns how many input bytes it covers (at least 1).
  template <typename OnRefused>
  std::string Convert(std::string_view input, OnRefused on_refused) {
    std::string output;
    iconv(handle_.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    char buffer[1024];
    while (in_left > 0) {
      char* out = buffer;
      size_t out_left = sizeof buffer;
      size_t result = iconv(handle_.get(), &in, &in_left, &out, &out_left);
      int error = errno;
      output.append(buffer, static_cast<size_t>(out - buffer));
      if (result != static_cast<size_t>(-1)) break;
      if (error == E2BIG) continue;
      // EILSEQ (not convertible here) or EINVAL (cut off at the end).
      size_t skipped = on_refused(std::string_view(in, in_left), output);
      in += skipped;
      in_left -= skipped;
    }
    return output;
  }

 private:
  UniqueIconv handle_;
};

size_t RefusedUtf8ToQuestionMark(std::string_view rest, std::string& output) {
  output += '?';
  size_t bad_length = 1;
  size_t length = WellFormedUtf8Length(rest, &bad_length);
  return length ? length : bad_length;
}

size_t RefusedByteToReplacement(std::string_view, std::string& output) {
  output += kReplacementCharacter;
  return 1;  // the next byte may start a valid character (often plain ASCII)
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;  // any other character counts as zero bits; it is not skipped
}

}  // namespace

std::string ToCodePage936(std::string_view utf8) {
  thread_local CIconvConverter converter("GBK", "UTF-8");
  if (converter.IsUsable()) return converter.Convert(utf8, RefusedUtf8ToQuestionMark);
  // Without the GBK module only ASCII (identical in both) survives.
  std::string output;
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<uint8_t>(utf8[i]) < 0x80) {
      output += utf8[i++];
    } else {
      i += RefusedUtf8ToQuestionMark(utf8.substr(i), output);
    }
  }
  return output;
}

std::string FromCodePage936(std::string_view gbk) {
  thread_local CIconvConverter converter("UTF-8", "GBK");
  if (converter.IsUsable()) return converter.Convert(gbk, RefusedByteToReplacement);
  std::string output;
  for (char c : gbk) {
    if (static_cast<uint8_t>(c) < 0x80) {
      output += c;
    } else {
      output += kReplacementCharacter;
    }
  }
  return output;
}

std::string RepairUtf8(std::string_view bytes) {
  std::string output;
  output.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    size_t bad_length = 1;
    size_t length = WellFormedUtf8Length(bytes.substr(i), &bad_length);
    if (length) {
      output.append(bytes.data() + i, length);
      i += length;
    } else {
      output += kReplacementCharacter;
      i += bad_length;
    }
  }
  return output;
}

std::string Base64Encode(const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::string text;
  text.reserve((count + 2) / 3 * 4);
  for (size_t i = 0; i < count; i += 3) {
    size_t group = count - i < 3 ? count - i : 3;
    uint32_t bits = static_cast<uint32_t>(bytes[i]) << 16;
    if (group > 1) bits |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (group > 2) bits |= bytes[i + 2];
    text += kBase64Alphabet[(bits >> 18) & 63];
    text += kBase64Alphabet[(bits >> 12) & 63];
    text += group > 1 ? kBase64Alphabet[(bits >> 6) & 63] : '=';
    text += group > 2 ? kBase64Alphabet[bits & 63] : '=';
  }
  return text;
}

std::string Base64Encode(std::string_view bytes) { return Base64Encode(bytes.data(), bytes.size()); }

std::string Base64Decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t start = 0; start < text.size(); start += 4) {
    uint32_t bits = 0;
    size_t position = 0;
    for (; position < 4 && start + position < text.size(); ++position) {
      char c = text[start + position];
      if (c == '=') {
        // The first "=" ends the text: at the third position it leaves one byte of the group,
        // at the fourth two; earlier it leaves none (fewer than eight bits).
        if (position >= 2) bytes += static_cast<char>(bits >> 16);
        if (position == 3) bytes += static_cast<char>(bits >> 8);
        return bytes;
      }
      bits |= static_cast<uint32_t>(Base64Value(c)) << (18 - 6 * position);
    }
    if (position < 4) break;  // a last group cut short without "=" is dropped
    bytes += static_cast<char>(bits >> 16);
    bytes += static_cast<char>(bits >> 8);
    bytes += static_cast<char>(bits);
  }
  return bytes;
}

std::string UrlEncode(std::string_view utf8) {
  std::string encoded;
  encoded.reserve(utf8.size() * 3);
  for (char c : utf8) {
    auto byte = static_cast<uint8_t>(c);
    bool letter_or_digit = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
    if (letter_or_digit) {
      encoded += c;
    } else if (byte == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kUpperHexDigits[byte >> 4];
      encoded += kUpperHexDigits[byte & 15];
    }
  }
  return encoded;
}

std::string Md5Hex(std::string_view bytes) {
  // The digest covers the text up to its terminating zero byte, as a C string would.
  size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &digest_length, EVP_md5(), nullptr) != 1) return "";
  std::string hex;
  hex.reserve(digest_length * 2);
  for (unsigned int i = 0; i < digest_length; ++i) {
    hex += kUpperHexDigits[digest[i] >> 4];
    hex += kUpperHexDigits[digest[i] & 15];
  }
  return hex;
}

}  // namespace orin
