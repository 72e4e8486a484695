#pragma once
// Small text helpers of the demo school: code pages, percent-decoding, digests, escaping, JSON.
#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>

namespace orin::demo {

bool IsValidUtf8(std::string_view bytes);

// GBK (code page 936) <-> UTF-8 through iconv; nullopt when the input does not convert.
std::optional<std::string> GbkToUtf8(std::string_view gbk);
std::optional<std::string> Utf8ToGbk(std::string_view utf8);

// "%XX" becomes its byte; with `plus_as_space` "+" becomes a space. A "%" not followed by two
// hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view text, bool plus_as_space);

// Every byte outside printable ASCII as "%XX", so raw wire bytes can be shown as JSON text.
std::string EscapeNonAscii(std::string_view bytes);

// 32 upper-case hexadecimal digits of the MD5 of the bytes.
std::string Md5Hex(std::string_view bytes);
// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
std::string Sha256Hex(std::string_view bytes);

// `bytes` random bytes from the kernel, as lower-case hexadecimal.
std::string RandomHex(size_t bytes);

std::string HtmlEscape(std::string_view text);

// Compact JSON text. Non-ASCII text is written as UTF-8, or as "\uXXXX" escapes when asked.
std::string ToJson(const Json::Value& value, bool escape_unicode = false);

// Parses a JSON text; nullopt when it is not valid JSON.
std::optional<Json::Value> ParseJson(std::string_view text);

// An optional "-" and 1 to 18 decimal digits and nothing else; nullopt for any other text.
std::optional<long long> ParseDecimal(std::string_view text);

}  // namespace orin::demo
