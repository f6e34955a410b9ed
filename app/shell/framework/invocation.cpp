/*
 * Reads a string argument from whichever form the arguments arrived in, and builds the framework's
 * rejection texts. JSON text is parsed here without exceptions, so malformed text, like raw bytes,
 * yields no argument.
 */
#include "framework/invocation.hpp"

namespace tessellor::framework {

std::optional<std::string> string_argument(const Arguments& arguments, std::string_view key) {
  nlohmann::json parsed;
  const nlohmann::json* json = std::get_if<nlohmann::json>(&arguments);
  if (const auto* text = std::get_if<JsonText>(&arguments)) {
    parsed = nlohmann::json::parse(text->text, nullptr, /*allow_exceptions=*/false);
    json = &parsed;
  }
  // A failed parse leaves a discarded value, which is not an object. {"url":"x"} gives "x", while
  // ["x"] or {"url":1} give nothing.
  if (json == nullptr || !json->is_object()) return std::nullopt;  // raw bytes, or not JSON
  const auto member = json->find(key);
  if (member == json->end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::string command_not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string invalid_arguments_text(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: expected a string under that key";
}

}  // namespace tessellor::framework
