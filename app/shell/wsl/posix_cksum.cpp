#include "wsl/posix_cksum.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSELLOR_CKSUM_CLMUL 1
#endif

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

// The CRC register after the bytes, from r.
std::uint32_t by_tables(std::uint32_t r, const std::uint8_t* p, const std::uint8_t* const end) {
  for (; end - p >= 8; p += 8) {
    r ^= std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    r = slices[7][r >> 24] ^ slices[6][(r >> 16) & 0xFF] ^ slices[5][(r >> 8) & 0xFF] ^ slices[4][r & 0xFF] ^
        slices[3][p[4]] ^ slices[2][p[5]] ^ slices[1][p[6]] ^ slices[0][p[7]];
  }
  for (; p != end; ++p) r = feed(r, *p);
  return r;
}

#ifdef TESSELLOR_CKSUM_CLMUL

// x^n mod P, bit i being the coefficient of x^i.
constexpr std::uint64_t x_to_the(int n) {
  std::uint64_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (std::uint64_t{1} << 32)) r ^= 0x104C11DB7u;
  }
  return r;
}

// A 16-byte block as a polynomial: its first byte holds the highest terms.
__attribute__((target("pclmul,ssse3"))) inline __m128i load_block(const std::uint8_t* p) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// a·x^distance, reduced to 96 bits that leave the same remainder modulo P;
// k holds x^distance mod P in its low half and x^(distance+64) mod P in its
// high half.
__attribute__((target("pclmul,ssse3"))) inline __m128i fold(__m128i a, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11));
}

template <int distance>
__attribute__((target("pclmul,ssse3"))) inline __m128i constants() {
  constexpr std::uint64_t low = x_to_the(distance);
  constexpr std::uint64_t high = x_to_the(distance + 64);
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// With carry-less multiplication: sixteen bytes are one polynomial, and four
// running sums are each moved 64 bytes on by a multiplication modulo P. What
// is left is a 128-bit polynomial with the same remainder as the bytes it
// stands for, so the tables finish from it. Needs 64 bytes at least.
__attribute__((target("pclmul,ssse3"))) std::uint32_t by_multiplication(const std::uint8_t* p,
                                                                        const std::uint8_t* const end) {
  __m128i sums[4];
  for (int i = 0; i < 4; ++i) sums[i] = load_block(p + 16 * i);
  p += 64;
  const __m128i by_64_bytes = constants<512>();
  for (; end - p >= 64; p += 64)
    for (int i = 0; i < 4; ++i) sums[i] = _mm_xor_si128(fold(sums[i], by_64_bytes), load_block(p + 16 * i));
  __m128i sum = _mm_xor_si128(_mm_xor_si128(fold(sums[0], constants<384>()), fold(sums[1], constants<256>())),
                              _mm_xor_si128(fold(sums[2], constants<128>()), sums[3]));
  const __m128i by_16_bytes = constants<128>();
  for (; end - p >= 16; p += 16) sum = _mm_xor_si128(fold(sum, by_16_bytes), load_block(p));

  alignas(16) std::uint8_t bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), sum);
  std::uint8_t in_order[16];
  for (int i = 0; i < 16; ++i) in_order[i] = bytes[15 - i];
  return by_tables(by_tables(0, in_order, in_order + 16), p, end);
}

bool can_multiply() {
  static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
  return supported;
}

#endif

}  // namespace

std::uint32_t posix_cksum(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* const begin = bytes.data();
  const std::uint8_t* const end = begin + bytes.size();
  std::uint32_t r;
#ifdef TESSELLOR_CKSUM_CLMUL
  if (bytes.size() >= 64 && can_multiply())
    r = by_multiplication(begin, end);
  else
#endif
    r = by_tables(0, begin, end);
  // The length follows, least significant byte first, only its significant bytes.
  for (std::uint64_t n = bytes.size(); n != 0; n >>= 8) r = feed(r, static_cast<std::uint8_t>(n & 0xFF));
  return ~r;
}

}  // namespace tessellor::wsl
