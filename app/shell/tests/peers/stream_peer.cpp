// Plays tsd for the nothing-lost tests. Started with no arguments through
// a script that passes them on:
//   stream_peer write <seed> <lines> <max line>   writes the seeded stream
//   stream_peer echo                             writes back every line read
// Either first reports descriptors it should not have, as a line that no
// test expects. Run directly,
//   stream_peer expect <seed> <lines> <max line>
// prints what a reader of that stream must deliver, for checkers that cannot
// build the stream themselves (the page): one JSON line with the count of
// lines, the bytes written, the bytes of the delivered lines, and their
// FNV-1a 64 digest, each line's bytes followed by a line feed.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "peers/peer_io.hpp"
#include "peers/random_stream.hpp"

using namespace tessellor::testing_support;

namespace {

StreamSettings settings_from(char** argv) {
  StreamSettings settings;
  settings.seed = std::strtoull(argv[0], nullptr, 10);
  settings.lines = std::strtoull(argv[1], nullptr, 10);
  settings.max_line = std::strtoull(argv[2], nullptr, 10);
  return settings;
}

constexpr std::uint64_t fnv_offset = 0xCBF29CE484222325ull;
constexpr std::uint64_t fnv_prime = 0x100000001B3ull;

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
  for (const char byte : bytes) hash = (hash ^ static_cast<unsigned char>(byte)) * fnv_prime;
  return hash;
}

void print_expected(const StreamSettings& settings) {
  RandomStream stream(settings);
  std::uint64_t lines = 0, written = 0, delivered = 0, digest = fnv_offset;
  for (StreamLine line; stream.next(line);) {
    ++lines;
    written += line.raw.size();
    delivered += line.expected.size();
    digest = fnv1a(fnv1a(digest, line.expected), "\n");
  }
  std::printf("{\"lines\":%" PRIu64 ",\"bytes\":%" PRIu64 ",\"lineBytes\":%" PRIu64
              ",\"digest\":\"%016" PRIx64 "\"}\n",
              lines, written, delivered, digest);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "expect") == 0) {
    print_expected(settings_from(argv + 2));
    return 0;
  }
  if (const auto extra = extra_descriptors(); !extra.empty())
    write_all(STDOUT_FILENO, "unexpected descriptors: " + extra + "\n");

  if (argc == 2 && std::strcmp(argv[1], "echo") == 0) {
    echo_lines(static_cast<std::uint64_t>(::getpid()));
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
    const StreamSettings settings = settings_from(argv + 2);
    RandomStream stream(settings);
    // Write sizes of their own, so line ends and characters fall anywhere
    // within the pieces the shell reads.
    StreamRandom pieces(settings.seed ^ 0x5EED5EED5EED5EEDull);
    StreamLine line;
    std::string pending;
    while (stream.next(line)) {
      pending += line.raw;
      if (pending.size() < 65536) continue;
      if (!write_all(STDOUT_FILENO, pending, 1 + pieces.below(70000))) return 1;
      pending.clear();
    }
    return write_all(STDOUT_FILENO, pending, 1 + pieces.below(70000)) ? 0 : 1;
  }
  write_all(STDERR_FILENO, "usage: stream_peer write|expect <seed> <lines> <max line> | echo\n");
  return 2;
}
