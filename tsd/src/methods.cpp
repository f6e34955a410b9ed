#include "methods.hpp"

#include "health.hpp"

#include <string_view>

namespace tsd {
namespace {

struct Method {
  std::string_view name;
  Outcome (*run)(const nlohmann::json& params);
};

Outcome health(const nlohmann::json& params) {
  // Members of a params object mean nothing to health and are ignored.
  if (!params.is_null() && !params.is_object()) {
    return bad_request("invalid params for `health`: expected an object or null");
  }
  return health_answer(check_health());
}

constexpr Method methods[] = {
    {"health", health},
};

}  // namespace

Outcome run_method(const Request& request) {
  for (const auto& method : methods) {
    if (method.name == request.method) return method.run(request.params);
  }
  return bad_request("unknown method `" + request.method + "`");
}

}  // namespace tsd
