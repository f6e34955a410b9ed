#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tsd {

struct Request {
  std::uint64_t id = 0;
  std::string method;
  nlohmann::json params;  // null when absent
};

// A line that is not a request. `id` is known when the line had exactly one
// readable id, so the error reply can still be matched to its request.
struct UnreadableRequest {
  std::optional<std::uint64_t> id;
  std::string message;
};

std::variant<Request, UnreadableRequest> read_request(std::string_view line);

}  // namespace tsd
