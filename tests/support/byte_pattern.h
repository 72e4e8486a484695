#pragma once
// Media bytes for tests: a pseudo-random sequence (xorshift32), so a byte delivered from a wrong
// offset, twice or out of order does not match by chance the way a short repeating pattern would.
#include <cstddef>
#include <cstdint>
#include <string>

namespace orin::test {

// `size` bytes; another `seed` gives another sequence.
inline std::string BytePattern(size_t size, uint32_t seed = 0) {
  std::string bytes(size, '\0');
  uint32_t state = 2463534242u ^ (seed * 0x9E3779B9u);
  if (state == 0) state = 1;  // xorshift stays at 0 forever
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = static_cast<char>(state);
  }
  return bytes;
}

}  // namespace orin::test
