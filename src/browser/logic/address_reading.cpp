/*
 * Reads numbers and texts out of page addresses by plain substring search, splits absolute
 * addresses into scheme, host and port for OriginOf and HostOf, masks sign-in passwords, and
 * percent-decodes text, falling back to code page 936 when the bytes are not UTF-8.
 */
#include "browser/logic/address_reading.h"

#include <algorithm>
#include <cctype>

#include "common/conversions.h"
#include "platform/leading_int.h"

namespace orin {

// valueAt is reset first, so every early return leaves it npos. The "=" may be anywhere after the
// key: in "x?courseId=12&snapshotInfoId=7", key "courseId" is found at 2, "=" at 10, valueAt
// becomes 11, and 12 is read.
int NumberAfterKey(std::string_view address, std::string_view key, size_t from, size_t* valueAt) {
  if (valueAt) *valueAt = std::string_view::npos;
  size_t keyAt = address.find(key, from);
  if (keyAt == std::string_view::npos) return 0;
  size_t equals = address.find('=', keyAt + key.size());
  if (equals == std::string_view::npos) return 0;
  if (valueAt) *valueAt = equals + 1;
  return LeadingInt(address.substr(equals + 1), IntRule::kAtoi);
}

std::string TextAfterKey(std::string_view address, std::string_view key) {
  size_t keyAt = address.find(key);
  if (keyAt == std::string_view::npos) return {};
  std::string_view rest = address.substr(keyAt + key.size());
  return std::string(rest.substr(0, rest.find('&')));
}

namespace {

struct AuthorityParts {
  std::string scheme;
  std::string host;
  std::string port;  // "" when not written
};

bool SplitAuthority(std::string_view address, AuthorityParts& parts) {
  size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return false;
  std::string_view authority = address.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.empty()) return false;
  size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    parts.port = std::string(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
  }
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  parts.scheme = lower(address.substr(0, schemeEnd));
  parts.host = lower(authority);
  return !parts.host.empty();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Copies up to and including each "j_password=", writes "***" and resumes at the next "&", or at
// the end when none follows. So "a?j_password=x&b=1" becomes "a?j_password=***&b=1".
std::string WithoutPassword(std::string_view address) {
  constexpr std::string_view kKey = "j_password=";
  std::string shown;
  size_t from = 0;
  for (size_t keyAt = address.find(kKey); keyAt != std::string_view::npos; keyAt = address.find(kKey, from)) {
    const size_t valueAt = keyAt + kKey.size();
    shown.append(address.substr(from, valueAt - from)).append("***");
    from = std::min(address.find('&', valueAt), address.size());
  }
  return shown.append(address.substr(from));
}

std::string OriginOf(std::string_view address) {
  AuthorityParts parts;
  if (!SplitAuthority(address, parts)) return {};
  std::string origin = parts.scheme + "://" + parts.host;
  const bool defaultPort = parts.port.empty() || (parts.scheme == "http" && parts.port == "80") ||
                           (parts.scheme == "https" && parts.port == "443");
  if (!defaultPort) origin += ":" + parts.port;
  return origin;
}

std::string HostOf(std::string_view address) {
  AuthorityParts parts;
  return SplitAuthority(address, parts) ? parts.host : std::string();
}

std::string DecodeAddressText(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    // The bound keeps both digit reads inside the text. A "%" near the end, or one before a
    // non-hex character as in "%4G", is copied unchanged.
    if (text[at] == '%' && at + 2 < text.size() && HexValue(text[at + 1]) >= 0 && HexValue(text[at + 2]) >= 0) {
      bytes += static_cast<char>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]));
      at += 2;
    } else {
      bytes += text[at];
    }
  }
  if (RepairUtf8(bytes) == bytes) return bytes;
  return FromCodePage936(bytes);
}

}  // namespace orin
