#pragma once
#include <string_view>

#include "daemon/daemon.hpp"
#include "platform/result.hpp"

namespace tessellor::daemon {

// Writes the line and a line feed to the held tsd's standard input.
Result<void> daemon_send(Daemon& daemon, std::string_view line);

}  // namespace tessellor::daemon
