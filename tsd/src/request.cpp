#include "request.hpp"

#include <set>

namespace tsd {
namespace {

using json = nlohmann::json;

std::string in_backquotes(std::string_view name) { return "`" + std::string(name) + "`"; }

}  // namespace

std::variant<Request, UnreadableRequest> read_request(std::string_view line) {
  if (line.empty()) return UnreadableRequest{std::nullopt, "empty line"};

  // A plain parse keeps the last of repeated keys without a word, so the
  // top-level keys are watched as they go by.
  std::set<std::string> seen;
  std::optional<std::string> repeated;
  const json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (!seen.insert(key).second && !repeated) repeated = key;
    }
    return true;
  };
  const json document = json::parse(line, watch, /*allow_exceptions=*/false);
  if (document.is_discarded()) return UnreadableRequest{std::nullopt, "invalid JSON"};
  if (!document.is_object()) return UnreadableRequest{std::nullopt, "expected a JSON object"};

  std::optional<std::uint64_t> id;
  const auto id_field = document.find("id");
  if (id_field != document.end() && id_field->is_number_unsigned() && repeated != "id") {
    id = id_field->get<std::uint64_t>();
  }

  if (repeated) return UnreadableRequest{id, "duplicate field " + in_backquotes(*repeated)};
  if (id_field == document.end()) return UnreadableRequest{id, "missing field `id`"};
  if (!id) return UnreadableRequest{id, "field `id` must be an unsigned 64-bit integer"};

  const auto method_field = document.find("method");
  if (method_field == document.end()) return UnreadableRequest{id, "missing field `method`"};
  if (!method_field->is_string()) return UnreadableRequest{id, "field `method` must be a string"};

  Request request;
  request.id = *id;
  request.method = method_field->get<std::string>();
  if (const auto params = document.find("params"); params != document.end()) request.params = *params;
  return request;
}

}  // namespace tsd
