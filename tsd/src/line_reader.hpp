#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tsd {

// Reads request lines from a descriptor that may deliver a line in pieces
// or several lines at once.
struct LineReader {
  int input_fd = -1;
  int stop_fd = -1;  // readable once we must stop reading
  std::string buffer;
  std::size_t start = 0;  // where the unread part of `buffer` begins
  bool over = false;
};

// The next line without its line feed; nothing once reading is over: the
// input ended or failed, a line was not valid UTF-8, or we were told to
// stop. Input that ends without a final line feed still makes a line.
std::optional<std::string> next_line(LineReader& reader);

}  // namespace tsd
