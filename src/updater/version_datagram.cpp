#include "updater/version_datagram.h"

#include <cstring>

#include "updater/download_url.h"

namespace orin {
namespace {

uint16_t WordAt(std::string_view bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                               (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

void PutWord(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

constexpr size_t kUrlOffset = 34;

}  // namespace

FileVersion OwnFileVersion() { return {ORIN_VERSION_MAJOR, ORIN_VERSION_MINOR, ORIN_VERSION_PATCH, 0}; }

std::string BuildVersionRequest(const FileVersion& version) {
  std::string request(kVersionRequestSize, '\0');
  PutWord(request, 0, 0x0320);
  PutWord(request, 2, 0xFFFF);
  PutWord(request, 4, static_cast<uint16_t>(kVersionRequestSize - kVersionHeaderSize));
  // 6: status 0, 8: reserved 0.
  request[10] = 1;
  request[11] = 1;
  // 12..31 stay zero.
  for (size_t i = 0; i < version.size(); ++i) PutWord(request, kVersionHeaderSize + 2 * i, version[i]);
  request[40] = static_cast<char>(kVersionClientKind);
  std::memcpy(request.data() + 41, kVersionProductId, 38);
  return request;
}

int ReadVersionReply(std::string_view reply, std::string* installerUrl) {
  if (reply.size() <= kVersionHeaderSize) return kVersionUpToDate;
  if (WordAt(reply, 6) == 1) return kVersionUpToDate;
  const size_t bodyLength = WordAt(reply, 4);
  if (reply.size() < kVersionHeaderSize + bodyLength) return kVersionReplyShort;
  // The URL runs to its NUL; a body length below 2 leaves nothing but the datagram's own end.
  std::string_view url = reply.size() > kUrlOffset ? reply.substr(kUrlOffset) : std::string_view();
  size_t nul = url.find('\0');
  if (nul != std::string_view::npos) url = url.substr(0, nul);
  // An offer without an address would end the client for an updater that has nothing to fetch.
  if (url.empty()) return kVersionReplyShort;
  if (!ParseDownloadUrl(url) || url.find(';') != std::string_view::npos) return kVersionOfferUnusable;
  *installerUrl = std::string(url);
  return kVersionUpdateOffered;
}

}  // namespace orin
