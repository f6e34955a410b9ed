// Any bytes through LineReader, handed out in read sizes that the input
// chooses: the lines must equal those of one whole read and those of the
// plain splitter below, which follows the reader's rules one by one.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/line_reader.hpp"
#include "platform/result.hpp"

namespace {

// Hands out the bytes in the given sizes, in turn (0: as much as fits),
// then the end of the stream or a failed read.
struct ChunkedSource {
  std::string_view bytes;
  std::vector<std::size_t> sizes;
  bool fail_at_end;
  std::size_t position = 0;
  std::size_t turn = 0;

  tessellor::Result<std::size_t> read(std::span<char> buffer) {
    if (position == bytes.size()) {
      if (fail_at_end) return tessellor::fail("Input/output error (os error 5)");
      return std::size_t{0};
    }
    std::size_t size = sizes.empty() ? 0 : sizes[turn++ % sizes.size()];
    if (size == 0) size = buffer.size();
    size = std::min({size, buffer.size(), bytes.size() - position});
    std::memcpy(buffer.data(), bytes.data() + position, size);
    position += size;
    return size;
  }
};

std::vector<std::string> read_lines(std::string_view bytes, std::vector<std::size_t> sizes, bool fail_at_end) {
  ChunkedSource source{bytes, std::move(sizes), fail_at_end};
  tessellor::daemon::LineReader reader(source);
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(line)) lines.push_back(line);
  return lines;
}

// UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing past
// U+10FFFF. Written apart from the shell's own check on purpose.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t more;
    char32_t c, least;
    if ((lead & 0xE0) == 0xC0) {
      more = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3, c = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (s.size() - i - 1 < more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

// A line ends at LF, which takes one CR right before it along; a last line
// without LF counts as it is, unless the read that would have ended it
// failed; the first line that is not valid UTF-8 stops everything.
std::vector<std::string> reference_lines(std::string_view bytes, bool fail_at_end) {
  std::vector<std::string> lines;
  std::size_t position = 0;
  while (position < bytes.size()) {
    const std::size_t feed = bytes.find('\n', position);
    if (feed == std::string_view::npos) {
      const auto last = bytes.substr(position);
      if (!fail_at_end && valid_utf8(last)) lines.emplace_back(last);
      break;
    }
    auto line = bytes.substr(position, feed - position);
    if (!valid_utf8(line)) break;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    position = feed + 1;
  }
  return lines;
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "line reader fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The settings come from the end of the input, the stream from its start.
  FuzzedDataProvider input(data, size);
  const bool fail_at_end = input.ConsumeBool();
  std::vector<std::size_t> sizes(input.ConsumeIntegralInRange<std::size_t>(1, 6));
  for (auto& s : sizes) {
    // Mostly tiny reads, which cut characters and line ends apart.
    s = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(0, 4)
                            : input.ConsumeIntegralInRange<std::size_t>(0, 9000);
  }
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  const auto chunked = read_lines(bytes, sizes, fail_at_end);
  const auto whole = read_lines(bytes, {}, fail_at_end);
  require(chunked == whole, "the read sizes changed the lines");
  require(whole == reference_lines(bytes, fail_at_end), "the lines differ from the reference splitter");
  return 0;
}
