#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace tessellor::wsl {

// The CRC-32 table for most-significant-bit-first processing with the
// polynomial 0x04C11DB7, as POSIX cksum uses it.
constexpr std::array<std::uint32_t, 256> cksum_table = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}();

static_assert(cksum_table[0] == 0 && cksum_table[1] == 0x04C11DB7u && cksum_table[2] == 0x09823B6Eu);

// The first number that POSIX cksum prints for these bytes.
std::uint32_t posix_cksum(std::span<const std::uint8_t> bytes);

}  // namespace tessellor::wsl
