#pragma once
// The numbered lines of a flood. Every line has the same shape, so the page
// can check each one cheaply: the sequence number sits at a fixed place, and
// the padding letter follows from it. Lost, merged or reordered lines show.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessellor::bench {

// Valid JSON, as tsd writes it: the zero-padded number goes as a string.
inline constexpr std::string_view flood_prefix =
    R"({"jsonrpc":"2.0","id":0,"result":{"kind":"bench","seq":")";
inline constexpr std::string_view flood_pad_key = R"(","pad":")";
inline constexpr std::string_view flood_suffix = R"("}})";
inline constexpr std::size_t flood_seq_digits = 10;
inline constexpr std::size_t flood_min_size =
    flood_prefix.size() + flood_seq_digits + flood_pad_key.size() + flood_suffix.size();

// Appends line `seq` of `size` bytes (without a line feed); size is at
// least flood_min_size.
inline void append_flood_line(std::string& out, std::uint64_t seq, std::size_t size) {
  out += flood_prefix;
  char digits[flood_seq_digits];
  std::uint64_t rest = seq;
  for (std::size_t i = flood_seq_digits; i-- > 0; rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
  out.append(digits, flood_seq_digits);
  out += flood_pad_key;
  out.append(size - flood_min_size, static_cast<char>('a' + seq % 26));
  out += flood_suffix;
}

// Written after the last line of a flood: the page stops its clock here and
// sees at once whether lines went missing, instead of waiting for them.
inline constexpr std::string_view flood_end_line =
    R"({"jsonrpc":"2.0","id":0,"result":{"kind":"bench-end"}})";

}  // namespace tessellor::bench
