// The hash the level check keeps rows, screens and states by: bytes in four lanes at a time,
// so that the multiplications overlap, as rows are hashed on every pass of the plain search.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace qm::level_check {

inline std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v * 0x9E3779B97F4A7C15ULL;
  h = (h << 29) | (h >> 35);
  return h * 0xBF58476D1CE4E5B9ULL;
}

inline std::uint64_t hash_bytes(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::array<std::uint64_t, 4> lane = {n, 1, 2, 3};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint64_t w;
      std::memcpy(&w, p + i + 8 * k, 8);
      lane[k] = (lane[k] ^ w) * 0x9E3779B97F4A7C15ULL;
      lane[k] ^= lane[k] >> 31;
    }
  }
  std::uint64_t h = mix(mix(lane[0], lane[1]), mix(lane[2], lane[3]));
  for (; i < n; ++i) h = mix(h, p[i]);
  return h;
}

}  // namespace qm::level_check
