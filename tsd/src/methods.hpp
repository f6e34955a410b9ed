#pragma once

#include "health.hpp"
#include "line_writer.hpp"
#include "request.hpp"

#include <string_view>

namespace tsd {

// What request handlers work with: the replies' way out and the services
// that outlive single requests.
struct Services {
  LineQueue& replies;
  HealthChecks& health;
};

// Reads one line and starts its request; its reply goes out now or when
// the request's work ends.
void handle_line(Services& services, std::string_view line);

}  // namespace tsd
