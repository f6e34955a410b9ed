// Plays a misbehaving tsd for the fault rounds:
//   fault_peer flood <bytes>   writes that much to standard error, then echoes
//   fault_peer slow <ms>       reads nothing for a while, then echoes
//   fault_peer deaf            never reads its input and never ends
//   fault_peer quit            ends at once
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "peers/peer_io.hpp"

using namespace tessellor::testing_support;

int main(int argc, char** argv) {
  if (const auto extra = extra_descriptors(); !extra.empty())
    write_all(STDOUT_FILENO, "unexpected descriptors: " + extra + "\n");

  const std::string mode = argc >= 2 ? argv[1] : "";
  const long amount = argc >= 3 ? std::atol(argv[2]) : 0;
  const auto seed = static_cast<std::uint64_t>(::getpid());
  if (mode == "flood") {
    std::string noise;
    for (long line = 0; static_cast<long>(noise.size()) < amount; ++line)
      noise += "noise " + std::to_string(line) + " " + std::string(70, '~') + "\n";
    write_all(STDERR_FILENO, noise, 4096);
    echo_lines(seed);
    return 0;
  }
  if (mode == "slow") {
    std::this_thread::sleep_for(std::chrono::milliseconds(amount));
    echo_lines(seed);
    return 0;
  }
  if (mode == "deaf") {
    for (;;) ::pause();
  }
  if (mode == "quit") return 0;
  write_all(STDERR_FILENO, "usage: fault_peer flood <bytes> | slow <ms> | deaf | quit\n");
  return 2;
}
