// Rows of one-byte pixels combined the way pictures are put (copied, or-ed or xor-ed) and
// boxes filled, many bytes at a time. Inline, since a put is many short rows (41 bytes for the
// tank) and a call to memcpy per row costs as much as the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qm::pixel_rows {

inline void copy(std::uint8_t* target, const std::uint8_t* source, std::size_t n) {
  if (n >= 16) {
    // Whole 16-byte blocks, then one more ending at the last byte, overlapping the one before.
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(target + i, source + i, 16);
    if (i < n) std::memcpy(target + n - 16, source + n - 16, 16);
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, source, 8);
    std::memcpy(&tail, source + n - 8, 8);
    std::memcpy(target, &head, 8);
    std::memcpy(target + n - 8, &tail, 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) target[i] = source[i];
  }
}

// n bytes of value: a room's empty cells are 52 rows of 52 bytes, where a call to memset
// per row costs more than the stores.
inline void fill(std::uint8_t* target, std::uint8_t value, std::size_t n) {
  if (n >= 16) {
    std::uint8_t block[16];
    std::memset(block, value, 16);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(target + i, block, 16);
    if (i < n) std::memcpy(target + n - 16, block, 16);
  } else {
    for (std::size_t i = 0; i < n; ++i) target[i] = value;
  }
}

// target[i] = op(target[i], source[i]) for a bitwise op, which acts on the bytes of a word
// as on single bytes; sixteen bytes at a time. The bytes after the whole blocks are done by
// one more block ending at the last byte, overlapping the last whole block: both are loaded
// before either is stored, so the overlap is stored twice with the same values, and no load
// waits on a store it only partly overlaps.
template <typename Op>
inline void combine(std::uint8_t* target, const std::uint8_t* source, std::size_t n, Op op) {
  if (n < 16) {
    std::size_t i = 0;
    if (n >= 8) {
      std::uint64_t a, b;
      std::memcpy(&a, target, 8);
      std::memcpy(&b, source, 8);
      a = op(a, b);
      std::memcpy(target, &a, 8);
      i = 8;
    }
    for (; i < n; ++i) target[i] = static_cast<std::uint8_t>(op(target[i], source[i]));
    return;
  }
  std::uint64_t a[2], b[2];
  const std::size_t last = (n / 16 - 1) * 16;
  for (std::size_t i = 0; i < last; i += 16) {
    std::memcpy(a, target + i, 16);
    std::memcpy(b, source + i, 16);
    a[0] = op(a[0], b[0]);
    a[1] = op(a[1], b[1]);
    std::memcpy(target + i, a, 16);
  }
  std::uint64_t ta[2], tb[2];
  std::memcpy(a, target + last, 16);
  std::memcpy(b, source + last, 16);
  std::memcpy(ta, target + n - 16, 16);
  std::memcpy(tb, source + n - 16, 16);
  a[0] = op(a[0], b[0]);
  a[1] = op(a[1], b[1]);
  ta[0] = op(ta[0], tb[0]);
  ta[1] = op(ta[1], tb[1]);
  std::memcpy(target + last, a, 16);
  std::memcpy(target + n - 16, ta, 16);
}

}  // namespace qm::pixel_rows
