#pragma once
// Reading numbers and texts out of page addresses the way the school's links are read: plain
// substring searches in the full address, numbers as C's atoi reads them.
#include <cstddef>
#include <string>
#include <string_view>

namespace orin {

// The number after the first "=" that follows the first occurrence of `key` at or after `from`;
// 0 when the key or the "=" is missing. `valueAt` (optional) receives where the number starts,
// std::string_view::npos when missing.
int NumberAfterKey(std::string_view address, std::string_view key, size_t from = 0, size_t* valueAt = nullptr);

// The text after `key` up to the next "&" (or the end); "" when the key is missing.
std::string TextAfterKey(std::string_view address, std::string_view key);

// The address with every "j_password=" value replaced by "***", for the log and the screen (a
// remembered account's sign-in address carries its password).
std::string WithoutPassword(std::string_view address);

// "scheme://host[:port]" of an absolute address, scheme and host in lower case, the scheme's
// default port left out; "" when the address has no "scheme://host".
std::string OriginOf(std::string_view address);

// The host of an absolute address without port, in lower case; "" when there is none.
std::string HostOf(std::string_view address);

// Percent-decoding ("+" stays), then UTF-8 as it stands, or from code page 936 when the decoded
// bytes are not UTF-8. A "%" without two hexadecimal digits stays as it is.
std::string DecodeAddressText(std::string_view text);

}  // namespace orin
