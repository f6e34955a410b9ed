#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "daemon/line_reader.hpp"
#include "platform/result.hpp"

namespace tessellor::daemon {
namespace {

// Hands out a fixed byte stream in chunks of a given size, then either the
// end of the stream or a read failure.
struct ChunkedSource {
  std::string bytes;
  std::size_t chunk;
  bool fail_at_end = false;
  std::size_t position = 0;

  Result<std::size_t> read(std::span<char> buffer) {
    if (position == bytes.size()) {
      if (fail_at_end) return fail("Input/output error (os error 5)");
      return std::size_t{0};
    }
    const std::size_t n = std::min({chunk, buffer.size(), bytes.size() - position});
    std::copy_n(bytes.data() + position, n, buffer.data());
    position += n;
    return n;
  }
};

std::vector<std::string> lines_of(std::string bytes, std::size_t chunk, bool fail_at_end = false) {
  ChunkedSource source{std::move(bytes), chunk, fail_at_end};
  LineReader reader(source);
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(line)) lines.push_back(line);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, LineRules) {
  struct Case {
    std::string input;
    Lines expected;
  };
  const Case cases[] = {
      {"abc\r\n", {"abc"}},
      {"abc\r\r\n", {"abc\r"}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"a\rb\n", {"a\rb"}},
      {"abc", {"abc"}},             // a last line without a line feed
      {"abc\r", {"abc\r"}},         // keeps its carriage return
      {"one\n\ntwo\n", {"one", "", "two"}},
      {"", {}},
      {"ok\n\xFF\nnever\n", {"ok"}},   // invalid UTF-8 stops the reading
      {"ok\nbad\xC3", {"ok"}},         // so does an unfinished character at the end
  };
  for (const auto& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{8192}}) {
      EXPECT_EQ(lines_of(c.input, chunk), c.expected) << "input " << testing::PrintToString(c.input)
                                                      << " in chunks of " << chunk;
    }
  }
}

TEST(LineReader, LongLinesAndCharactersAcrossRefills) {
  const std::string long_line(100000, 'x');
  EXPECT_EQ(lines_of(long_line + "\nnext\n", 65536), (Lines{long_line, "next"}));

  // A three-byte character whose bytes straddle the 8192-byte refill.
  for (const std::size_t offset : {8190u, 8191u}) {
    const std::string line = std::string(offset, 'a') + "\xE2\x82\xAC" + "tail";
    EXPECT_EQ(lines_of(line + "\n", 8192), Lines{line}) << offset;
  }
}

TEST(LineReader, AFailedReadDropsTheUnfinishedLine) {
  EXPECT_EQ(lines_of("whole\npartial", 4, /*fail_at_end=*/true), Lines{"whole"});
}

}  // namespace
}  // namespace tessellor::daemon
