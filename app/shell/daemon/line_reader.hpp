#pragma once
// Splits a byte stream into lines the way tsd's streams are read: a line
// ends at a line feed, which goes together with one carriage return right
// before it; a last line without a line feed counts; a line that is not
// valid UTF-8, a failed read or the end of the stream stops the reading.

#include <array>
#include <cstring>
#include <string>

#include "platform/result.hpp"
#include "text/utf8.hpp"

namespace tessellor::daemon {

// Source: anything with read(std::span<char>) -> Result<std::size_t>.
template <class Source>
class LineReader {
 public:
  static constexpr std::size_t buffer_size = 8192;

  explicit LineReader(Source& source) : source_(source) {}

  // The next line, without its line end, into `line`; false once reading
  // has stopped.
  bool next(std::string& line) {
    line.clear();
    bool took_any = false;
    for (;;) {
      if (start_ < end_) {
        const char* begin = buffer_.data() + start_;
        const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
        if (feed != nullptr) {
          line.append(begin, feed);
          start_ += static_cast<std::size_t>(feed - begin) + 1;
          if (!text::is_valid_utf8(line)) return false;
          if (!line.empty() && line.back() == '\r') line.pop_back();
          return true;
        }
        line.append(begin, end_ - start_);
        took_any = true;
      }
      start_ = end_ = 0;
      auto got = source_.read(std::span<char>(buffer_));
      if (!got) return false;  // the unfinished line is dropped
      if (*got == 0) return took_any && text::is_valid_utf8(line);
      end_ = *got;
    }
  }

 private:
  Source& source_;
  std::array<char, buffer_size> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace tessellor::daemon
