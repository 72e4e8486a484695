#pragma once
// The version server's datagrams, as pure functions apart from the socket. The request is 79
// bytes, little-endian: markers 0x0320 and 0xFFFF, body length 47, status 0, a reserved word, two
// flag bytes 1, 20 zero bytes, the four version words, client kind 7 and the product identifier.
// The reply is a 32-byte header (body length at 4, status at 6: 1 up to date) and, when an update
// is offered, two unread bytes and the installer URL ending with a NUL.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orin {

// The program's version words: major, minor, build, revision.
using FileVersion = std::array<uint16_t, 4>;

// The version this build carries (the project version, revision 0).
FileVersion OwnFileVersion();

inline constexpr size_t kVersionRequestSize = 79;
inline constexpr size_t kVersionHeaderSize = 32;
inline constexpr size_t kVersionReplyLimit = 1400;
inline constexpr uint8_t kVersionClientKind = 7;
inline constexpr const char* kVersionProductId = "{3R2I9D1A-7Z4U-4R8E-R1E5-9D0A6D2U4D73}";

// Results of reading a reply (those of the query as well).
inline constexpr int kVersionUpdateOffered = 1;
inline constexpr int kVersionUpToDate = 0;
inline constexpr int kVersionReplyShort = -4;
inline constexpr int kVersionOfferUnusable = -5;

// Any thread. The 79 request bytes for `version`.
std::string BuildVersionRequest(const FileVersion& version);

// Any thread. Reads one received reply: kVersionUpToDate for 32 bytes or fewer or status 1;
// kVersionUpdateOffered with *installerUrl (the UTF-8 text from offset 34 up to its NUL, or to
// the end of the datagram) when the datagram holds the whole body it announces;
// kVersionReplyShort when it does not, or when the offer names no URL; kVersionOfferUnusable when
// the URL is one the updater could not fetch (ParseDownloadUrl) or could not be handed in its
// command line, whose fields ";" separates and blanks end (a ";" in the URL would name the
// program the updater ends and starts).
int ReadVersionReply(std::string_view reply, std::string* installerUrl);

}  // namespace orin
