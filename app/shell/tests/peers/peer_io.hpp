#pragma once
// What the peers that play tsd share: whole writes, a line echo, and a look
// at the descriptors they were started with.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessellor::testing_support {

// Writes every byte, in pieces of at most `piece` bytes; false once the
// reader has gone.
bool write_all(int fd, std::string_view bytes, std::size_t piece = 1 << 20);

// Writes back each line read from standard input, line feed and all, until
// the input ends. Reads in sizes that vary with the seed. With
// TESSELLOR_PEER_LEDGER naming a folder, it keeps there, in files of its
// own, every byte it read (<pid>-<n>.in, after each read) and every run of
// whole lines it wrote back (<pid>-<n>.out, once written), so that a test
// can tell what it received and answered even when it was killed halfway.
void echo_lines(std::uint64_t seed);

// The descriptors above 2 that this process holds, as text ("" when none):
// a started tsd must get its three standard streams and nothing else.
std::string extra_descriptors();

}  // namespace tessellor::testing_support
