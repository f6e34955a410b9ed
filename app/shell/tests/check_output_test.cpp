#include <gtest/gtest.h>

#include "wsl/check_output.hpp"

namespace tessellor::wsl {
namespace {

TEST(CheckOutput, ReadsChecksumAndSize) {
  constexpr std::uint32_t sum = 3054302519u;
  constexpr std::uint64_t size = 2348008;
  struct Case {
    std::string output;
    bool current;
  };
  const Case cases[] = {
      {"3054302519 2348008\n", true},
      {"\n\n  3054302519 2348008", true},               // leading line feeds and blanks
      {"3054302519    2348008 extra words\n", true},    // several blanks, further words
      {"3054302519\t2348008\r\n", true},
      {"3054302519\xC2\xA0" "2348008", true},           // no-break space separates too
      {"+3054302519 +2348008", true},
      {"0003054302519 002348008", true},                // leading zeros
      {"3054302519", false},                            // one word only
      {"", false},
      {"3054302519 2348009", false},                    // other size
      {"3054302518 2348008", false},                    // other checksum
      {"-3054302519 2348008", false},
      {"+ 3054302519 2348008", false},                  // a lone "+"
      {"++3054302519 2348008", false},
      {"7349269815 2348008", false},                    // above 4294967295
      {"3054302519 18446744073709551616", false},       // above the 64-bit range
      {"3054302519\xFF 2348008", false},                // U+FFFD is part of the word
      {"3054302519 2348008\xFF", false},
      {"\xEF\xBC\x93\xEF\xBC\x90 2348008", false},      // fullwidth digits are not ASCII
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_output_matches(c.output, sum, size), c.current) << testing::PrintToString(c.output);
}

TEST(CheckOutput, AcceptsTheLargestValues) {
  EXPECT_TRUE(check_output_matches("4294967295 18446744073709551615", 4294967295u, 18446744073709551615ull));
}

}  // namespace
}  // namespace tessellor::wsl
