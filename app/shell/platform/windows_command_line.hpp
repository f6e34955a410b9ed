#pragma once
// A Windows child receives one command line, not an argument list: its C
// runtime (or CommandLineToArgvW) splits it again. These are the two halves
// of that round trip, kept free of Windows headers so they build and are
// tested everywhere.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessellor::platform {

// One command line from a program and its arguments, by the usual Windows
// quoting rules. The program always stands in double quotes (it must hold
// none itself); an argument is quoted when it is empty or holds a blank or a
// tab, a double quote in it gets a backslash, and backslashes before such a
// quote or before the closing quote are doubled.
std::u16string quote_command_line(std::u16string_view program, std::span<const std::u16string> args);

// Splits a command line as the usual Windows rules do (argv[0] included).
std::vector<std::u16string> split_command_line(std::u16string_view line);

}  // namespace tessellor::platform
