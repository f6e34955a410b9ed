/*
 * Reads a variable with getenv and copies its bytes, noting whether they are valid UTF-8. An unset
 * variable gives nullopt.
 */
#include "platform/environment.hpp"

#include <cstdlib>
#include <string>

#include "text/utf8.hpp"

namespace tessellor::platform {

std::optional<EnvironmentValue> environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  std::string bytes = value;
  const bool valid = text::is_valid_utf8(bytes);
  return EnvironmentValue{std::move(bytes), valid};
}

}  // namespace tessellor::platform
