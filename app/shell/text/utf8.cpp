/*
 * Validates, repairs, classifies and trims UTF-8. A shared helper measures each sequence against
 * the ranges its lead byte allows. Validation calls it behind an eight-byte ASCII fast path, while
 * repair uses it to copy good sequences and to emit one replacement per broken prefix. Trimming
 * decodes from both ends without checks, so it relies on input that is already valid.
 */
#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tessellor::text {
namespace {

// Length of the valid sequence starting at bytes[i], or 0 when invalid.
// On an invalid sequence, *prefix gets how many bytes form its maximal
// valid prefix (at least 1): those become one replacement character.
std::size_t sequence_length(const unsigned char* p, std::size_t left, std::size_t* prefix) {
  const unsigned char lead = p[0];
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0x80) return 1;
  // C0 and C1 are rejected as leads because they could only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    // E0 A0 is the lowest three-byte start that is not overlong; capping ED at 9F keeps out
    // surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    // F0 needs at least 90 to avoid overlong forms, and F4 at most 8F keeps code points at or
    // below U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *prefix = 1;
    return 0;
  }
  std::size_t i = 1;
  for (; i < need; ++i) {
    // Running out of input also ends the prefix: E2 82 at the very end yields prefix 2, which
    // becomes one replacement.
    if (i >= left) break;
    const unsigned char c = p[i];
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (c < lo || c > hi) break;
  }
  if (i == need) return need;
  *prefix = i;
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII are the common case: check eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      // Any set top bit means a non-ASCII byte somewhere in the word, so the byte-by-byte path
      // below takes over from there.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t prefix = 0;
    const std::size_t length = sequence_length(p + i, n - i, &prefix);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    std::size_t prefix = 0;
    const std::size_t length = sequence_length(p + i, n - i, &prefix);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // The prefix is at least 1, so the loop always advances past a broken sequence.
      i += prefix;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

namespace {

char32_t decode_at(std::string_view s, std::size_t i, std::size_t* length) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    *length = 1;
    return b;
  }
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  // Keeps only the lead byte's payload bits: n = 3 gives the mask 0x7F >> 3 = 0x0F.
  char32_t c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  *length = n;
  return c;
}

// Start of the code point that ends right before position end.
std::size_t previous_start(std::string_view s, std::size_t end) {
  // Callers pass end ≥ 1; the loop walks back over 10xxxxxx continuation bytes to the lead.
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t length;
    if (!is_white_space(decode_at(s, begin, &length))) break;
    begin += length;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t start = previous_start(s, end);
    std::size_t length;
    if (!is_white_space(decode_at(s, start, &length))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace tessellor::text
