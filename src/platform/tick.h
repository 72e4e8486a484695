#pragma once
#include <cstdint>
#include <ctime>

namespace orin {

// Milliseconds of a monotonic clock (the system's tick count); any thread.
inline uint64_t TickCountMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace orin
