#include "line_reader.hpp"

#include "utf8.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace tsd {
namespace {

std::optional<std::string> checked(LineReader& reader, std::string line) {
  if (is_valid_utf8(line)) return line;
  reader.over = true;
  return std::nullopt;
}

enum class Fill { more, end, failed, stop };

Fill fill(LineReader& reader) {
  pollfd watched[2] = {{reader.input_fd, POLLIN, 0}, {reader.stop_fd, POLLIN, 0}};
  const int ready = ::poll(watched, 2, -1);
  if (ready < 0) return errno == EINTR ? Fill::more : Fill::failed;
  if (watched[1].revents != 0) return Fill::stop;
  if (watched[0].revents == 0) return Fill::more;

  if (reader.start > 0 && reader.start * 2 >= reader.buffer.size()) {
    reader.buffer.erase(0, reader.start);
    reader.start = 0;
  }
  char chunk[64 * 1024];
  const ssize_t got = ::read(reader.input_fd, chunk, sizeof chunk);
  if (got > 0) {
    reader.buffer.append(chunk, static_cast<std::size_t>(got));
    return Fill::more;
  }
  if (got == 0) return Fill::end;
  return errno == EINTR || errno == EAGAIN ? Fill::more : Fill::failed;
}

}  // namespace

std::optional<std::string> next_line(LineReader& reader) {
  while (!reader.over) {
    const auto feed = reader.buffer.find('\n', reader.start);
    if (feed != std::string::npos) {
      std::string line = reader.buffer.substr(reader.start, feed - reader.start);
      reader.start = feed + 1;
      return checked(reader, std::move(line));
    }
    switch (fill(reader)) {
      case Fill::more:
        break;
      case Fill::stop:
        reader.over = true;
        return std::nullopt;
      case Fill::failed:
        reader.over = true;
        return std::nullopt;
      case Fill::end: {
        reader.over = true;
        if (reader.start == reader.buffer.size()) return std::nullopt;
        std::string last = reader.buffer.substr(reader.start);
        reader.start = reader.buffer.size();
        return checked(reader, std::move(last));
      }
    }
  }
  return std::nullopt;
}

}  // namespace tsd
