/*
 * Builds and reads the version server's datagrams as little-endian 16-bit words. Word and PutWord
 * read and write one word at a byte offset; Header lays out markers, body length and status in a
 * zeroed 32-byte header, and the reply builders append bodies to it. ParseRequest checks size,
 * markers, body length and product identifier in that order and reports the first mismatch.
 * ParseVersion and VersionText convert between "a.b.c.d" text and four words.
 */
#include "version_datagram.h"

namespace orin::demo {
namespace {

uint16_t Word(std::string_view bytes, size_t offset) {
  // Low byte first; each byte goes through unsigned char so a byte of 0x80 or more is not
  // sign-extended. Bytes 0x20 0x03 give 0x0320.
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                               (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

void PutWord(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

std::string Header(uint16_t body_length, uint16_t status) {
  // Bytes 8 to 31 stay zero; no flag bytes are set in replies.
  std::string header(CVersionDatagram::kHeaderSize, '\0');
  PutWord(header, 0, 0x0320);
  PutWord(header, 2, 0xFFFF);
  PutWord(header, 4, body_length);
  PutWord(header, 6, status);
  return header;
}

}  // namespace

bool CVersionDatagram::ParseRequest(std::string_view datagram, VersionRequest* request, std::string* why) {
  if (datagram.size() != kRequestSize) {
    *why = "size " + std::to_string(datagram.size()) + ", expected 79";
    return false;
  }
  if (Word(datagram, 0) != 0x0320 || Word(datagram, 2) != 0xFFFF) {
    *why = "bad markers";
    return false;
  }
  // Expected body length is 79 - 32 = 47.
  if (Word(datagram, 4) != kRequestSize - kHeaderSize) {
    *why = "body length " + std::to_string(Word(datagram, 4)) + ", expected 47";
    return false;
  }
  // The identifier fills bytes 41 to 78, the last 38 bytes of the request.
  if (datagram.substr(41, 38) != kProductId) {
    *why = "unknown product identifier";
    return false;
  }
  // Version words sit at bytes 32, 34, 36 and 38; the client-kind byte 40 is stored without being
  // checked.
  for (size_t i = 0; i < 4; ++i) request->version[i] = Word(datagram, 32 + 2 * i);
  request->client_kind = static_cast<uint8_t>(datagram[40]);
  return true;
}

std::string CVersionDatagram::UpToDateReply() { return Header(0, 1); }

std::string CVersionDatagram::UpdateReply(const std::string& installer_url) {
  // Two zero bytes, then the URL and a NUL: a 10-character URL gives a body of 13 and a 45-byte
  // reply.
  std::string body(2, '\0');
  body += installer_url;
  body += '\0';
  std::string reply = Header(static_cast<uint16_t>(body.size()), 2);
  return reply + body;
}

std::string CVersionDatagram::ShapedOffer(uint16_t body_length, const std::string& body) {
  return Header(body_length, 2) + body;
}

bool CVersionDatagram::ParseVersion(const std::string& text, std::array<uint16_t, 4>* version) {
  std::array<uint16_t, 4> parsed{};
  size_t start = 0;
  for (size_t i = 0; i < 4; ++i) {
    size_t end = text.find('.', start);
    // The first three parts must end at a dot and the fourth must not: "1.2.3" fails at the fourth
    // part, "1.2.3.4.5" finds a fifth dot.
    if ((i < 3) != (end != std::string::npos)) return false;
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // At most five digits keeps stoul within range; "99999" then fails the 65535 check below.
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long value = std::stoul(part);
    if (value > 65535) return false;
    parsed[i] = static_cast<uint16_t>(value);
    start = end + 1;
  }
  *version = parsed;
  return true;
}

std::string CVersionDatagram::VersionText(const std::array<uint16_t, 4>& version) {
  return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]) + "." +
         std::to_string(version[3]);
}

}  // namespace orin::demo
