#pragma once
// A seeded stream of lines built to trip a line reader: lengths from empty
// to hundreds of kilobytes, 2-, 3- and 4-byte characters, lone carriage
// returns, LF, CR LF and CR CR LF endings, and a multi-byte character across
// every 8192-byte boundary of the stream. The peer that writes it and the
// test that checks what arrived build the same stream from the same seed.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessellor::testing_support {

// splitmix64: the same numbers on every platform and standard library.
class StreamRandom {
 public:
  explicit StreamRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform enough in [0, bound); bound > 0.
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }

 private:
  std::uint64_t state_;
};

struct StreamSettings {
  std::uint64_t seed = 1;
  std::size_t lines = 300;
  std::size_t max_line = 200000;  // bytes before the line end
  // Only lines that a send can carry: every line ends in a line feed, and
  // the stream never ends in an unfinished line.
  bool sendable = false;
};

struct StreamLine {
  std::string raw;       // the bytes as written, line end included
  std::string expected;  // what the reader makes of them
};

class RandomStream {
 public:
  static constexpr std::uint64_t boundary = 8192;

  explicit RandomStream(StreamSettings settings);
  // The next line; false after the last.
  bool next(StreamLine& line);

 private:
  void append_character(std::string& out, std::size_t wanted_length);
  std::size_t distance_to_boundary() const;

  StreamSettings settings_;
  StreamRandom random_;
  std::size_t produced_ = 0;
  std::uint64_t offset_ = 0;  // stream position of the next byte
};

// The reader's rule for one raw line: a final LF goes, then one CR right
// before it; a line without LF stays as it is.
std::string apply_line_end_rule(std::string raw);

}  // namespace tessellor::testing_support
