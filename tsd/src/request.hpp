#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tsd {

// health: no params (absent or null).
struct HealthCall {};

// A request's method with its params, read into the method's own fields.
using Call = std::variant<HealthCall>;

struct Request {
  std::uint64_t id = 0;
  Call call;
};

// A line that is not a request. `id` is known when the line had exactly one
// readable id, so the error reply can still be matched to its request.
struct UnreadableRequest {
  std::optional<std::uint64_t> id;
  std::string message;
};

// Params are kept as a value only this deep; a method that reads fields
// from deeper params fails. Reading never recurses, so no line of any depth
// costs stack, and values under keys we do not know are skipped unbuilt.
inline constexpr std::size_t params_depth_limit = 128;

std::variant<Request, UnreadableRequest> read_request(std::string_view line);

}  // namespace tsd
