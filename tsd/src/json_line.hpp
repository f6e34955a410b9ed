#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "failure.hpp"

namespace tsd {

// One JSON value as one line of output, without its line feed: keys in
// alphabetical order, no white space, valid UTF-8 only.
std::string to_line(const nlohmann::json& value);

std::string ready_line();
std::string result_line(std::uint64_t id, const nlohmann::json& answer);
std::string error_line(std::optional<std::uint64_t> id, const Failure& failure);

}  // namespace tsd
