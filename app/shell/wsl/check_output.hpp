#pragma once
#include <cstdint>
#include <string_view>

namespace tessellor::wsl {

// Whether cksum's output names this checksum and size: its first two words
// (split at Unicode white space, after replacing invalid UTF-8) read as
// unsigned decimal numbers equal to them. Further words are ignored.
bool check_output_matches(std::string_view output, std::uint32_t checksum, std::uint64_t size);

}  // namespace tessellor::wsl
