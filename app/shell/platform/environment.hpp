#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tessellor::platform {

struct EnvironmentValue {
  std::string utf8;    // the value as UTF-8 when valid, else its raw bytes
  bool valid_unicode;  // UTF-8 on POSIX, well-formed UTF-16 on Windows
};

std::optional<EnvironmentValue> environment_variable(std::string_view name);

}  // namespace tessellor::platform
