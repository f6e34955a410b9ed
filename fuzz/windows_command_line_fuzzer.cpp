// Any argument list through the Windows command line: splitting the line
// built from it must give back the program and every argument exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows_command_line.hpp"

// The input as UTF-16 code units, lone surrogates and all; a zero unit ends
// one piece. The first piece is the program, the others its arguments.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::u16string> pieces(1);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) {
      pieces.emplace_back();
    } else {
      pieces.back() += unit;
    }
  }
  // No file name holds a double quote, and a program's name cannot carry one.
  std::u16string program;
  for (const char16_t c : pieces.front())
    if (c != u'"') program += c;
  const std::vector<std::u16string> args(pieces.begin() + 1, pieces.end());

  std::vector<std::u16string> expected{program};
  expected.insert(expected.end(), args.begin(), args.end());
  if (tessellor::platform::split_command_line(tessellor::platform::quote_command_line(program, args)) != expected)
    __builtin_trap();
  return 0;
}
