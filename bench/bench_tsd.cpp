// A tsd for benchmarks, started through TSD. It greets the page like tsd,
// answers every request at once, and on "bench.flood" writes numbered lines
// of a given size as fast as the pipe takes them. It counts the lines and
// bytes it reads; "bench.tally" answers with the count since the last
// tally (lines pushed to tsd end with one).

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "flood_line.hpp"

namespace {

using namespace tessellor::bench;

bool write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The number right after `key` in a request line, or -1 when there is none.
long long number_after(std::string_view line, std::string_view key) {
  const auto at = line.find(key);
  if (at == std::string_view::npos) return -1;
  std::size_t i = at + key.size();
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return -1;
  long long value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) value = value * 10 + (line[i] - '0');
  return value;
}

bool flood(std::uint64_t count, std::size_t size) {
  constexpr std::size_t chunk = 1 << 20;
  std::string out;
  out.reserve(chunk + size + 1);
  for (std::uint64_t seq = 0; seq < count; ++seq) {
    append_flood_line(out, seq, size);
    out += '\n';
    if (out.size() >= chunk) {
      if (!write_all(out)) return false;
      out.clear();
    }
  }
  out += flood_end_line;
  out += '\n';
  return write_all(out);
}

std::uint64_t lines_read = 0;
std::uint64_t bytes_read = 0;

bool answer(std::string_view line) {
  ++lines_read;
  bytes_read += line.size() + 1;
  const long long id = number_after(line, R"("id":)");
  if (id < 0) return true;  // a notification: nothing to answer
  if (line.find(R"("method":"bench.tally")") != std::string_view::npos) {
    const std::string reply = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                              R"(,"result":{"bytes":)" + std::to_string(bytes_read) +
                              R"(,"kind":"tally","lines":)" + std::to_string(lines_read) + "}}\n";
    lines_read = bytes_read = 0;
    return write_all(reply);
  }
  if (line.find(R"("method":"bench.flood")") != std::string_view::npos) {
    const long long count = number_after(line, R"("count":)");
    const long long size = number_after(line, R"("size":)");
    if (count < 0 || size < static_cast<long long>(flood_min_size)) return true;
    return flood(static_cast<std::uint64_t>(count), static_cast<std::size_t>(size));
  }
  const std::string id_text = std::to_string(id);
  // The page's own health check gets a well-formed answer; anything else an echo.
  if (line.find(R"("method":"health")") != std::string_view::npos) {
    return write_all(R"({"jsonrpc":"2.0","id":)" + id_text +
                     R"(,"result":{"kind":"health","version":"2.0.0-alpha.1","distro":null,"pi":null,)"
                     R"("claude":null,"vesk":null}})"
                     "\n");
  }
  return write_all(R"({"jsonrpc":"2.0","id":)" + id_text +
                   R"(,"result":{"kind":"echo"}})"
                   "\n");
}

}  // namespace

int main() {
  if (!write_all(R"({"jsonrpc":"2.0","method":"event","params":{"event":"ready","version":"2.0.0-alpha.1"}})"
                 "\n"))
    return 1;
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t feed; (feed = pending.find('\n', start)) != std::string::npos; start = feed + 1) {
      if (!answer(std::string_view(pending).substr(start, feed - start))) return 1;
    }
    pending.erase(0, start);
  }
}
