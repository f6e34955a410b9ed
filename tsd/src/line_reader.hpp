#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tsd {

// Splits the bytes read from standard input into lines, whatever pieces
// they arrive in.
struct LineBuffer {
  std::string bytes;
  std::size_t start = 0;    // where the unread part of `bytes` begins
  std::size_t scanned = 0;  // no line feed before here: a long line is searched once
};

void append(LineBuffer& buffer, std::string_view bytes);

// The next whole line without its line feed, if one has arrived.
std::optional<std::string> next_line(LineBuffer& buffer);

// At the end of the input: the last line, which had no line feed, if any.
std::optional<std::string> last_line(LineBuffer& buffer);

}  // namespace tsd
