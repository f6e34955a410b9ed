#include "wsl/posix_cksum.hpp"

namespace tessellor::wsl {
namespace {

inline std::uint32_t feed(std::uint32_t r, std::uint8_t byte) {
  return (r << 8) ^ cksum_table[(r >> 24) ^ byte];
}

// slices[k][i]: byte i run through the CRC followed by k zero bytes. With
// them eight bytes go in one step instead of eight dependent table reads.
constexpr std::array<std::array<std::uint32_t, 256>, 8> slices = [] {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  tables[0] = cksum_table;
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t i = 0; i < 256; ++i)
      tables[k][i] = (tables[k - 1][i] << 8) ^ cksum_table[tables[k - 1][i] >> 24];
  return tables;
}();

}  // namespace

std::uint32_t posix_cksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t r = 0;
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  for (; end - p >= 8; p += 8) {
    r ^= std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    r = slices[7][r >> 24] ^ slices[6][(r >> 16) & 0xFF] ^ slices[5][(r >> 8) & 0xFF] ^ slices[4][r & 0xFF] ^
        slices[3][p[4]] ^ slices[2][p[5]] ^ slices[1][p[6]] ^ slices[0][p[7]];
  }
  for (; p != end; ++p) r = feed(r, *p);
  // The length follows, least significant byte first, only its significant bytes.
  for (std::uint64_t n = bytes.size(); n != 0; n >>= 8) r = feed(r, static_cast<std::uint8_t>(n & 0xFF));
  return ~r;
}

}  // namespace tessellor::wsl
