#include "framework/invocation.hpp"

namespace tessellor::framework {

std::string command_not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string invalid_arguments_text(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: expected a string under that key";
}

}  // namespace tessellor::framework
