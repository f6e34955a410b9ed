/*
 * Checks cksum output against an expected checksum and size. The output is first made valid UTF-8,
 * and its first two words, split at white space, are taken. Each word is read as a bounded
 * unsigned decimal, and the match holds only if both parse and equal the expected values.
 */
#include "wsl/check_output.hpp"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "text/utf8.hpp"

namespace tessellor::wsl {
namespace {

// The first `count` words of valid UTF-8 text, split at runs of white space.
std::vector<std::string_view> first_words(std::string_view text, std::size_t count) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  std::size_t word_start = std::string_view::npos;
  while (i < text.size() && words.size() < count) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, which holds because the text passed in is valid UTF-8.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t c = lead < 0x80 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (text::is_white_space(c)) {
      if (word_start != std::string_view::npos) words.push_back(text.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = i;
    }
    i += length;
  }
  // A word that runs to the end of the text has no white space after it to close it.
  if (word_start != std::string_view::npos && words.size() < count) words.push_back(text.substr(word_start));
  return words;
}

// An optional single "+", then one or more ASCII digits, within max.
std::optional<std::uint64_t> read_number(std::string_view word, std::uint64_t max) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Refuses when value·10 + digit would exceed max: with max 4294967295, value 429496729 accepts
    // digit 5 but rejects 6.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

bool check_output_matches(std::string_view output, std::uint32_t checksum, std::uint64_t size) {
  const std::string text = text::utf8_lossy(output);
  const auto words = first_words(text, 2);
  if (words.size() < 2) return false;
  const auto sum = read_number(words[0], std::numeric_limits<std::uint32_t>::max());
  const auto length = read_number(words[1], std::numeric_limits<std::uint64_t>::max());
  return sum && length && *sum == checksum && *length == size;
}

}  // namespace tessellor::wsl
