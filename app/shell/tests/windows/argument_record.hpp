#pragma once
// How the test programs report the arguments they received: each one as its
// length in bytes, a colon, its UTF-8 bytes and a line feed, so that any
// argument (line feeds included) reads back exactly.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellor::testing_support {

inline std::string record_arguments(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& arg : args) out += std::to_string(arg.size()) + ":" + arg + "\n";
  return out;
}

// The arguments, or nothing when the record is cut short or malformed.
inline std::optional<std::vector<std::string>> read_argument_record(std::string_view record) {
  std::vector<std::string> args;
  while (!record.empty()) {
    const auto colon = record.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::size_t length = 0;
    for (const char digit : record.substr(0, colon)) {
      if (digit < '0' || digit > '9') return std::nullopt;
      length = length * 10 + static_cast<std::size_t>(digit - '0');
    }
    record.remove_prefix(colon + 1);
    if (record.size() < length + 1 || record[length] != '\n') return std::nullopt;
    args.emplace_back(record.substr(0, length));
    record.remove_prefix(length + 1);
  }
  return args;
}

}  // namespace tessellor::testing_support
