#include "wsl/posix_cksum.hpp"

namespace tessellor::wsl {
namespace {

inline std::uint32_t feed(std::uint32_t r, std::uint8_t byte) {
  return (r << 8) ^ cksum_table[(r >> 24) ^ byte];
}

}  // namespace

std::uint32_t posix_cksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t r = 0;
  for (const std::uint8_t byte : bytes) r = feed(r, byte);
  // The length follows, least significant byte first, only its significant bytes.
  for (std::uint64_t n = bytes.size(); n != 0; n >>= 8) r = feed(r, static_cast<std::uint8_t>(n & 0xFF));
  return ~r;
}

}  // namespace tessellor::wsl
