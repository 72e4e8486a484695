/*
 * Fetches the SHA-256 published beside an installer and hashes the downloaded file in the same
 * lower-case hex form, so the two can be compared as text. FetchChecksumOffer turns a failed or
 * non-200 answer into State::None with a note, and hands a 200 body to ReadChecksumOffer.
 */
#include "updater/installer_checksum.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <memory>
#include <vector>

#include "common/format_text.h"
#include "net/http_client.h"

namespace orin {

ChecksumOffer ReadChecksumOffer(std::string_view body) {
  ChecksumOffer offer;
  size_t start = 0;
  while (start < body.size() && std::isspace(static_cast<unsigned char>(body[start]))) ++start;
  size_t end = start;
  while (end < body.size() && !std::isspace(static_cast<unsigned char>(body[end]))) ++end;
  std::string word(body.substr(start, end - start));
  // Only the first word counts, so a sha256sum line of digits, blanks and a file name yields just
  // the digits; they are lowered to match Sha256FileHex's output.
  bool hex = word.size() == 64;
  for (char& c : word) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) hex = false;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (!hex) {
    offer.state = ChecksumOffer::State::Unreadable;
    // An empty body gives an empty word and lands here too; the note keeps at most 80 characters
    // of what was found.
    offer.note = "not a SHA-256: " + word.substr(0, 80);
    return offer;
  }
  offer.state = ChecksumOffer::State::Offered;
  offer.sha256 = word;
  return offer;
}

ChecksumOffer FetchChecksumOffer(const std::string& installerUrl) {
  const std::string url = installerUrl + ".sha256";
  CHttpClient client;
  ChecksumOffer offer;
  if (!client.Request(url, "")) {
    offer.note = FormatText("no answer from %s, error = %d", url.c_str(), client.ErrorCode());
    return offer;
  }
  if (client.StatusCode() != 200) {
    offer.note = FormatText("status %d from %s", client.StatusCode(), url.c_str());
    return offer;
  }
  return ReadChecksumOffer(client.Body());
}

std::string Sha256FileHex(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  std::vector<char> buffer(1 << 16);
  while (ok) {
    ssize_t count = read(fd, buffer.data(), buffer.size());
    // Interrupted reads are retried; 0 ends the file, and a failed read leaves ok false so the
    // result is "".
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ok = false;
    if (count <= 0) break;
    ok = EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(count)) == 1;
  }
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return "";
  static const char* kHex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // Each digest byte gives two digits, high nibble first: byte 0xA3 becomes "a3", 32 bytes
    // giving 64 digits.
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace orin
