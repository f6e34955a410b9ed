// The floor for the page pushing lines to tsd: the same lines, one write
// each, from C++ straight into the standard input of bench_tsd, which
// counts them just as it does for the page. Prints JSON {elapsedMs, lines,
// bytes} with what bench_tsd counted.
//
//   bench_pipe_send <bench_tsd> <count> <size>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sink_line.hpp"

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// One line from fd, without its line feed; false at the end.
bool read_line(int fd, std::string& pending, std::string& line) {
  for (;;) {
    if (const auto feed = pending.find('\n'); feed != std::string::npos) {
      line = pending.substr(0, feed);
      pending.erase(0, feed + 1);
      return true;
    }
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
}

long long number_after(const std::string& text, std::string_view key) {
  const auto at = text.find(key);
  return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_pipe_send <bench_tsd> <count> <size>\n");
    return 2;
  }
  const long long count = std::atoll(argv[2]);
  const std::size_t size = std::strtoull(argv[3], nullptr, 10);
  const std::size_t shortest = tessellor::bench::sink_prefix.size() + tessellor::bench::sink_suffix.size();
  if (count <= 0 || size < shortest) {
    std::fprintf(stderr, "bench_pipe_send: a positive count and lines of at least %zu bytes\n", shortest);
    return 2;
  }
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return 1;
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  const int in = to_child[1], out = from_child[0];

  std::string pending, reply;
  const std::string tally = R"({"jsonrpc":"2.0","id":1,"method":"bench.tally","params":null})"
                            "\n";
  std::string line = tessellor::bench::sink_line(size) + "\n";
  // The ready line, then a tally that starts the count from nothing.
  if (!read_line(out, pending, reply) || !write_all(in, tally) || !read_line(out, pending, reply)) return 1;

  const auto start = std::chrono::steady_clock::now();
  for (long long i = 0; i < count; ++i)
    if (!write_all(in, line)) return 1;
  if (!write_all(in, tally) || !read_line(out, pending, reply)) return 1;
  const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  close(in);
  int status = 0;
  waitpid(child, &status, 0);
  // bench_tsd counts the closing tally too.
  std::printf("{\"elapsedMs\":%.3f,\"lines\":%lld,\"bytes\":%lld}\n", elapsed,
              number_after(reply, R"("lines":)") - 1,
              number_after(reply, R"("bytes":)") - static_cast<long long>(tally.size()));
  return 0;
}
