#pragma once

#include "failure.hpp"
#include "request.hpp"

#include <nlohmann/json.hpp>

#include <variant>

namespace tsd {

// A handler's answer (an object that carries `kind`) or its failure.
using Outcome = std::variant<nlohmann::json, Failure>;

// Runs the request's method. An unknown method or params the method cannot
// take are bad requests.
Outcome run_method(const Request& request);

}  // namespace tsd
