// Any bytes as the install check's cksum output: no crash; one output names
// at most one checksum and size; plain ASCII agrees with a reference reading;
// and "<checksum> <size> <anything>", in every spelling the rules allow,
// always names that checksum and size.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wsl/check_output.hpp"

namespace {

using tessellor::wsl::check_output_matches;

// Every character with Unicode's White_Space property, in UTF-8.
constexpr std::string_view white_space[] = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "check output fuzzer: %s\n", what);
  std::abort();
}

// An optional "+", then ASCII digits only, within max. Leading zeros
// count for nothing, however many.
std::optional<std::uint64_t> reference_number(std::string_view word, std::uint64_t max) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  unsigned __int128 value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > max) return std::nullopt;
  }
  return static_cast<std::uint64_t>(value);
}

// For ASCII text the white space is these six bytes.
std::vector<std::string_view> ascii_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::string_view("\t\n\v\f\r ").find(text[i]) != std::string_view::npos) ++i;
    const std::size_t start = i;
    while (i < text.size() && std::string_view("\t\n\v\f\r ").find(text[i]) == std::string_view::npos) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string spaces(FuzzedDataProvider& input, std::size_t least) {
  std::string out;
  const auto count = input.ConsumeIntegralInRange<std::size_t>(least, least + 2);
  for (std::size_t k = 0; k < count; ++k)
    out += white_space[input.ConsumeIntegralInRange<std::size_t>(0, std::size(white_space) - 1)];
  return out;
}

std::string spelled(FuzzedDataProvider& input, std::uint64_t value) {
  std::string out = input.ConsumeBool() ? "+" : "";
  out += std::string(input.ConsumeIntegralInRange<std::size_t>(0, 3), '0');
  return out + std::to_string(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto checksum = input.ConsumeIntegral<std::uint32_t>();
  const auto length = input.ConsumeIntegral<std::uint64_t>();
  const std::string leading = spaces(input, 0);
  const std::string between = spaces(input, 1);
  const std::string after = spaces(input, 1);
  const std::string first = spelled(input, checksum);
  const std::string second = spelled(input, length);
  const std::string anything = input.ConsumeRemainingBytesAsString();

  // The raw bytes, whatever they are.
  if (check_output_matches(anything, checksum, length)) {
    require(!check_output_matches(anything, checksum + 1, length), "one output matched two checksums");
    require(!check_output_matches(anything, checksum, length + 1), "one output matched two sizes");
  }
  bool ascii = true;
  for (const char c : anything) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    const auto words = ascii_words(anything);
    const auto sum = words.size() >= 2 ? reference_number(words[0], 0xFFFFFFFFull) : std::nullopt;
    const auto bytes = words.size() >= 2 ? reference_number(words[1], ~0ull) : std::nullopt;
    require(check_output_matches(anything, checksum, length) ==
                (sum && bytes && *sum == checksum && *bytes == length),
            "ASCII output read differently from the reference");
    if (sum && bytes) require(check_output_matches(anything, static_cast<std::uint32_t>(*sum), *bytes),
                              "ASCII output did not match its own numbers");
  }

  // The well-formed answer, with anything after it.
  const std::string good = leading + first + between + second + after + anything;
  require(check_output_matches(good, checksum, length), "a well-formed answer did not match");
  require(!check_output_matches(good, checksum ^ 1u, length), "a well-formed answer matched another checksum");

  // Spellings that must not read: a minus sign, a checksum past 32 bits, a
  // character glued to the front of a number.
  require(!check_output_matches(leading + "-" + first + between + second, checksum, length), "a minus sign read");
  const std::uint64_t too_big = checksum + (std::uint64_t{1} << 32);
  require(!check_output_matches(leading + std::to_string(too_big) + between + second, checksum, length),
          "a checksum past 32 bits read");
  require(!check_output_matches(leading + first + between + "\xFF" + second, checksum, length),
          "a size after an invalid byte read");
  return 0;
}
