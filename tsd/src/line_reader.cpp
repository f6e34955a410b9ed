/*
 * Keeps unread input in one string. next_line hands out lines from start and remembers how far it
 * has searched, and append drops consumed bytes once they fill half the buffer.
 */
#include "line_reader.hpp"

namespace tsd {

void append(LineBuffer& buffer, std::string_view bytes) {
  // For example, with 600 of 1000 bytes consumed, erasing them shifts start and scanned down by
  // 600.
  if (buffer.start > 0 && buffer.start * 2 >= buffer.bytes.size()) {
    buffer.bytes.erase(0, buffer.start);
    buffer.scanned -= buffer.start;
    buffer.start = 0;
  }
  buffer.bytes.append(bytes);
}

std::optional<std::string> next_line(LineBuffer& buffer) {
  const auto feed = buffer.bytes.find('\n', buffer.scanned);
  if (feed == std::string::npos) {
    buffer.scanned = buffer.bytes.size();
    return std::nullopt;
  }
  std::string line = buffer.bytes.substr(buffer.start, feed - buffer.start);
  buffer.start = buffer.scanned = feed + 1;
  return line;
}

std::optional<std::string> last_line(LineBuffer& buffer) {
  if (buffer.start == buffer.bytes.size()) return std::nullopt;
  std::string line = buffer.bytes.substr(buffer.start);
  buffer.start = buffer.scanned = buffer.bytes.size();
  return line;
}

}  // namespace tsd
