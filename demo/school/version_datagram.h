#pragma once
// The version server's datagrams. The request is 79 bytes: a 32-byte header (markers 0x0320 and
// 0xFFFF, body length 47, status 0, two flag bytes 1), the client's four version words, client kind
// 7 and the 38-character product identifier. The reply is a 32-byte header (markers, body length,
// status: 1 up to date, 2 update offered) and, when an update is offered, two unused bytes and the
// installer URL with a terminating NUL. Little-endian throughout.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orin::demo {

struct VersionRequest {
  std::array<uint16_t, 4> version{};  // major, minor, build, revision
  uint8_t client_kind = 0;
};

class CVersionDatagram {
 public:
  static constexpr size_t kRequestSize = 79;
  static constexpr size_t kHeaderSize = 32;
  static constexpr const char* kProductId = "{3R2I9D1A-7Z4U-4R8E-R1E5-9D0A6D2U4D73}";

  // Pure functions.
  // False, with the reason in *why, for a datagram that is not a well-formed version request.
  static bool ParseRequest(std::string_view datagram, VersionRequest* request, std::string* why);
  static std::string UpToDateReply();
  static std::string UpdateReply(const std::string& installer_url);
  // An offer's header (status 2) announcing `body_length`, followed by exactly `body`: for replies
  // that do not hold what they announce.
  static std::string ShapedOffer(uint16_t body_length, const std::string& body);
  // "a.b.c.d" -> four words; false when it is not four numbers of at most 65535.
  static bool ParseVersion(const std::string& text, std::array<uint16_t, 4>* version);
  static std::string VersionText(const std::array<uint16_t, 4>& version);
};

}  // namespace orin::demo
