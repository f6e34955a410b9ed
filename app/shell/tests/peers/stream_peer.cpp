// Plays tsd for the nothing-lost tests. Started with no arguments through
// a script that passes them on:
//   stream_peer write <seed> <lines> <max line>   writes the seeded stream
//   stream_peer echo                             writes back every line read
// Either first reports descriptors it should not have, as a line that no
// test expects.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "peers/peer_io.hpp"
#include "peers/random_stream.hpp"

using namespace tessellor::testing_support;

int main(int argc, char** argv) {
  if (const auto extra = extra_descriptors(); !extra.empty())
    write_all(STDOUT_FILENO, "unexpected descriptors: " + extra + "\n");

  if (argc == 2 && std::strcmp(argv[1], "echo") == 0) {
    echo_lines(static_cast<std::uint64_t>(::getpid()));
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
    StreamSettings settings;
    settings.seed = std::strtoull(argv[2], nullptr, 10);
    settings.lines = std::strtoull(argv[3], nullptr, 10);
    settings.max_line = std::strtoull(argv[4], nullptr, 10);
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
  write_all(STDERR_FILENO, "usage: stream_peer write <seed> <lines> <max line> | echo\n");
  return 2;
}
