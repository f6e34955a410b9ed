#include "peers/random_stream.hpp"

#include <algorithm>

namespace tessellor::testing_support {
namespace {

void encode(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::uint64_t StreamRandom::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

RandomStream::RandomStream(StreamSettings settings) : settings_(settings), random_(settings.seed) {}

std::size_t RandomStream::distance_to_boundary() const {
  return static_cast<std::size_t>(boundary - offset_ % boundary);
}

// One character of the given encoded length (1 to 4 bytes). Length 1 is
// mostly printable ASCII, now and then a lone CR or another control byte.
void RandomStream::append_character(std::string& out, std::size_t wanted_length) {
  switch (wanted_length) {
    case 1: {
      const auto pick = random_.below(100);
      if (pick < 4) {
        out.push_back('\r');
      } else if (pick < 6) {
        out.push_back(static_cast<char>("\t\x01\x1f\x7f"[random_.below(4)]));
      } else {
        out.push_back(static_cast<char>(0x20 + random_.below(0x5F)));
      }
      break;
    }
    case 2: encode(out, static_cast<char32_t>(0x80 + random_.below(0x800 - 0x80))); break;
    case 3: {
      char32_t c;
      do c = static_cast<char32_t>(0x800 + random_.below(0x10000 - 0x800));
      while (c >= 0xD800 && c <= 0xDFFF);  // surrogates are not characters
      encode(out, c);
      break;
    }
    default: encode(out, static_cast<char32_t>(0x10000 + random_.below(0x110000 - 0x10000)));
  }
  offset_ += wanted_length;
}

bool RandomStream::next(StreamLine& line) {
  if (produced_ == settings_.lines) return false;
  ++produced_;
  const bool last = produced_ == settings_.lines;

  // Characters may overshoot a target by 3 bytes and a boundary before the
  // line end may add 4 more: aim below the maximum by that much.
  const std::size_t max = settings_.max_line > 7 ? settings_.max_line - 7 : 0;
  std::size_t target;
  const auto kind = random_.below(100);
  if (kind < 20) {
    target = 0;
  } else if (kind < 55) {
    target = random_.below(std::min<std::size_t>(max, 120) + 1);
  } else if (kind < 85) {
    target = random_.below(std::min<std::size_t>(max, 20000) + 1);
  } else if (kind < 97) {
    target = random_.below(std::min<std::size_t>(max, 80000) + 1);
  } else {
    target = max - random_.below(max / 10 + 1);
  }

  // A character that would end exactly on a boundary is swapped for one
  // that crosses it; within 3 bytes of a boundary only a crossing one fits.
  std::string& raw = line.raw;
  raw.clear();
  raw.reserve(target + 8);
  auto add_character = [&] {
    const std::size_t distance = distance_to_boundary();
    const auto pick = random_.below(100);
    std::size_t length = pick < 70 ? 1 : pick < 80 ? 2 : pick < 92 ? 3 : 4;
    if (distance <= 3 && length <= distance) length = distance + 1 + random_.below(4 - distance);
    if (length == distance) length = 1 + random_.below(distance - 1);
    append_character(raw, length);
  };
  while (raw.size() < target) add_character();

  const bool unfinished = last && !settings_.sendable && random_.below(3) == 0;
  if (unfinished) {
    // A last line without a line feed must hold something to be a line.
    if (raw.empty()) append_character(raw, 1);
    line.expected = raw;
    return true;
  }

  const auto ending = random_.below(100);
  const std::string end = ending < 50 ? "\n" : ending < 85 ? "\r\n" : "\r\r\n";
  // The boundary must not fall inside the line end, nor right after it.
  if (distance_to_boundary() <= end.size()) add_character();
  raw += end;
  offset_ += end.size();
  line.expected = apply_line_end_rule(raw);
  return true;
}

std::string apply_line_end_rule(std::string raw) {
  if (raw.empty() || raw.back() != '\n') return raw;
  raw.pop_back();
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  return raw;
}

}  // namespace tessellor::testing_support
