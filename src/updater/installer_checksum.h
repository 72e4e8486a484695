#pragma once
// The SHA-256 the service may offer for an installer, as "<installer URL>.sha256" beside it
// (the sha256sum form: 64 hexadecimal digits, optionally followed by the file name).
#include <string>
#include <string_view>

namespace orin {

struct ChecksumOffer {
  enum class State { None, Offered, Unreadable };
  State state = State::None;
  std::string sha256;  // 64 lower-case hexadecimal digits when offered
  std::string note;    // why there is none, or what was unreadable, for the log
};

// Any thread. The offer read from the body of a 200 answer: its first word when that is 64
// hexadecimal digits, else Unreadable.
ChecksumOffer ReadChecksumOffer(std::string_view body);

// The calling thread (blocks up to the HTTP client's time-outs). A 200 answer is read as above;
// any other outcome (404, no answer) means no checksum is offered.
ChecksumOffer FetchChecksumOffer(const std::string& installerUrl);

// Any thread. 64 lower-case hexadecimal digits of the file's SHA-256, "" when it cannot be read.
std::string Sha256FileHex(const std::string& path);

}  // namespace orin
