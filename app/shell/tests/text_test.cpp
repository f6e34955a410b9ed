/*
 * Checks the UTF-8 helpers against fixed byte strings for validity, lossy decoding and white-space
 * trimming, and checks that json_string output reads back exactly through nlohmann's parser.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "text/json_string.hpp"
#include "text/utf8.hpp"

namespace tessellor::text {
namespace {

TEST(Utf8, ValidityAndLossyDecoding) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  // U+FFFD, the replacement character, encoded as UTF-8.
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", true, ""},
      {"plain ascii text", true, "plain ascii text"},
      {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFFz", false, "a" + fffd + "z"},
      {"\xC0\xAF", false, fffd + fffd},              // overlong
      {"\xED\xA0\x80", false, fffd + fffd + fffd},    // surrogate
      {"\xE2\x82", false, fffd},                      // truncated at the end: one replacement
      {"\xE2\x82x", false, fffd + "x"},
      {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"12345678\xE2\x82\xAC", true, "12345678\xE2\x82\xAC"},   // after an ASCII word
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space(" \t\r\n mv: failed \n"), "mv: failed");
  EXPECT_EQ(trim_white_space("\xC2\xA0x\xE3\x80\x80"), "x");     // no-break and ideographic space
  // U+FFFD is the same mark that lossy decoding inserts.
  EXPECT_EQ(trim_white_space("\xEF\xBF\xBD"), "\xEF\xBF\xBD");    // U+FFFD is not white space
  EXPECT_EQ(trim_white_space(" \n\t"), "");
}

TEST(JsonString, RoundTripsThroughAJsonParser) {
  // The length 10 is given so that the string keeps the NUL and the text after it; without it the
  // constructor would stop at the NUL.
  const std::string samples[] = {"", "abc", "a\"b\\c", std::string("nul\0inside", 10), "\x01\x1f\x7f",
                                 "tab\there\r\n", "\xE2\x80\xA8 line separator", "caf\xC3\xA9"};
  for (const auto& sample : samples) {
    const auto quoted = json_string(sample);
    EXPECT_EQ(nlohmann::json::parse(quoted).get<std::string>(), sample) << quoted;
  }
}

}  // namespace
}  // namespace tessellor::text
