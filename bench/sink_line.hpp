#pragma once
// The line the page pushes to tsd, and the floor writes into a pipe: a
// notification of `size` bytes that bench_tsd counts and leaves unanswered.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessellor::bench {

inline constexpr std::string_view sink_prefix = R"({"jsonrpc":"2.0","method":"bench.sink","params":")";
inline constexpr std::string_view sink_suffix = R"("})";

inline std::string sink_line(std::size_t size) {
  std::string line(sink_prefix);
  line.append(size - sink_prefix.size() - sink_suffix.size(), 'x');
  line += sink_suffix;
  return line;
}

}  // namespace tessellor::bench
