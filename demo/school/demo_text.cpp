/*
 * Text utilities for the demo: UTF-8 validation, GBK conversion through iconv, percent decoding
 * and escaping, HTML escaping, hex digests through OpenSSL's EVP interface, kernel random bytes,
 * and JsonCpp writing and parsing. Each function stands alone and keeps no state between calls;
 * failure shows as nullopt or, for the digests, an empty string.
 */
#include "demo_text.h"

#include <iconv.h>
#include <json/reader.h>
#include <json/writer.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <memory>

namespace orin::demo {
namespace {

// Starts with room for twice the input plus 16 bytes and doubles on E2BIG; iconv advances in,
// in_left, out and out_left itself, so used is recomputed from out_left after each call. Example:
// 10 input bytes start with a 36-byte buffer.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string output(input.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(input.data());
  size_t in_left = input.size();
  size_t used = 0;
  bool ok = true;
  while (in_left > 0) {
    char* out = output.data() + used;
    size_t out_left = output.size() - used;
    size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    used = output.size() - out_left;
    // A successful call has converted all remaining input, so the loop ends.
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
      continue;
    }
    ok = false;  // EILSEQ or EINVAL: the input is not text of that code page
    break;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  // Trims to the bytes iconv actually wrote; empty input gives an empty string.
  output.resize(used);
  return output;
}

// Returns -1 for anything that is not a hexadecimal digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes each multi-byte sequence and rejects overlong forms (code below min), values above
// U+10FFFF and surrogates. Example: bytes C0 80 decode to 0, below 0x80, so they are rejected.
bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[i]);
    size_t extra;
    unsigned min;
    unsigned code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    // Every continuation byte must lie inside the buffer; a lone E4 as the last byte fails here.
    if (i + extra >= bytes.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> GbkToUtf8(std::string_view gbk) { return Convert("UTF-8", "GBK", gbk); }

std::optional<std::string> Utf8ToGbk(std::string_view utf8) { return Convert("GBK", "UTF-8", utf8); }

std::string PercentDecode(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // i + 2 < size requires both digits to exist, so a trailing "%4" is copied as it is.
    if (c == '%' && i + 2 < text.size()) {
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // Example: "%2F" gives high 2 and low 15, so byte 47.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += (plus_as_space && c == '+') ? ' ' : c;
  }
  return out;
}

std::string EscapeNonAscii(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    // Control bytes and DEL are escaped as well as bytes from 0x80; a literal '%' is not escaped.
    if (b < 0x20 || b >= 0x7F) {
      out += '%';
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string Md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A failed digest returns an empty string instead of partial output.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return "";
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 15];
  }
  return out;
}

std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t filled = 0;
  while (filled < bytes) {
    // Loops until every byte is filled, calling again after a short or failed call. The result has
    // two digits per byte, so RandomHex(16) gives 32.
    ssize_t n = getrandom(raw.data() + filled, bytes - filled, 0);
    if (n > 0) filled += static_cast<size_t>(n);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : raw) {
    auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ToJson(const Json::Value& value, bool escape_unicode) {
  Json::StreamWriterBuilder builder;
  // Empty indentation makes JsonCpp write everything on one line.
  builder["indentation"] = "";
  builder["emitUTF8"] = !escape_unicode;
  return Json::writeString(builder, value);
}

std::optional<Json::Value> ParseJson(std::string_view text) {
  Json::CharReaderBuilder builder;
  // Comments in the input are skipped instead of being kept with the values.
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  // Parser messages are dropped; callers learn of a failure only through nullopt.
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return std::nullopt;
  return value;
}

std::optional<long long> ParseDecimal(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  // At most 18 digits keeps value * 10 within long long, since 999999999999999999 fits; "" and a
  // lone "-" are rejected, and "-0" gives 0.
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "";
  static const char* kHex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace orin::demo
