#pragma once
// The stress tests run small by default, inside the normal test run; the
// soak script makes them larger through environment variables and collects
// what they did from a tally file.

#include <cstdint>
#include <string_view>

namespace tessellor::testing_support {

// The variable's value as a number, or the fallback when it is unset.
std::uint64_t stress_setting(const char* name, std::uint64_t fallback);

// Adds "<what> <amount>" as a line to the file that TESSELLOR_STRESS_TALLY
// names, if it is set.
void tally(std::string_view what, std::uint64_t amount);

}  // namespace tessellor::testing_support
