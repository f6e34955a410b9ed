#pragma once
#include "framework/invocation.hpp"

namespace tessellor {

// Routes the page's calls of daemon_start, daemon_send and open_url, each
// to a detached task of its own; false for any other name.
bool command_dispatcher(framework::Invocation&& invocation);

}  // namespace tessellor
