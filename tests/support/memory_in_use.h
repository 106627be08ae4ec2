// What a test may read of its own process's memory: the anonymous memory resident in it, which
// the engine's own mappings count in too (malloc's statistics would miss them).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// Resident anonymous memory of this process (RssAnon), in bytes; 0 where /proc does not say.
inline std::int64_t AnonymousMemoryInUse() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("RssAnon:")) return std::stoll(line.substr(8)) * 1024;
  }
  return 0;
}

// AddressSanitizer keeps freed memory in quarantine instead of giving it back, so a test of memory
// given back cannot see it there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kFreedMemoryIsKept = true;
#else
inline constexpr bool kFreedMemoryIsKept = false;
#endif
