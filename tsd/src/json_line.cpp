#include "json_line.hpp"

#include "version.hpp"

namespace tsd {

using json = nlohmann::json;

std::string to_line(const json& value) {
  // Objects keep their keys in a sorted map already; replacing ill-formed
  // UTF-8 keeps the line valid whatever a string picked up on the way.
  return value.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

std::string ready_line() {
  return to_line(json{
      {"jsonrpc", "2.0"},
      {"method", "event"},
      {"params", {{"event", "ready"}, {"version", version}}},
  });
}

std::string result_line(std::uint64_t id, const json& answer) {
  return to_line(json{{"id", id}, {"jsonrpc", "2.0"}, {"result", answer}});
}

std::string error_line(std::optional<std::uint64_t> id, const Failure& failure) {
  return to_line(json{
      {"id", id ? json(*id) : json(nullptr)},
      {"jsonrpc", "2.0"},
      {"error", {{"code", failure.code}, {"message", failure.message}, {"data", {{"kind", failure.kind}}}}},
  });
}

}  // namespace tsd
