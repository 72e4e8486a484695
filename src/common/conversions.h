#pragma once
// Text conversions and digests. Program text is UTF-8 in std::string; code page 936 (GBK) exists
// only on the wire. None of these throws; each returns a new string.
#include <cstddef>
#include <string>
#include <string_view>

namespace orin {

// UTF-8 -> GBK through iconv; a character GBK cannot hold becomes "?".
std::string ToCodePage936(std::string_view utf8);
// GBK -> UTF-8; invalid bytes become U+FFFD.
std::string FromCodePage936(std::string_view gbk);

// Bytes from outside that may not be valid UTF-8: every invalid sequence becomes U+FFFD.
std::string RepairUtf8(std::string_view bytes);

std::string Base64Encode(const void* data, size_t count);
std::string Base64Encode(std::string_view bytes);
std::string Base64Decode(std::string_view text);

// Letters and digits kept, space -> "+", every other UTF-8 byte -> "%XX" (upper case).
std::string UrlEncode(std::string_view utf8);

// 32 upper-case hexadecimal digits of the MD5 of the bytes up to the first NUL.
std::string Md5Hex(std::string_view bytes);

}  // namespace orin
