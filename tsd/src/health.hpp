#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tsd {

// What this environment looks like to the desktop program: the WSL
// distribution we run in and the versions of the tools it drives.
struct Health {
  std::optional<std::string> distro;
  std::optional<std::string> pi;
  std::optional<std::string> claude;
  std::optional<std::string> vesk;
};

// Asks the three tools for their versions side by side.
Health check_health();

nlohmann::json health_answer(const Health& health);

}  // namespace tsd
