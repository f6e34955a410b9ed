#pragma once
#include <functional>

#include "platform/result.hpp"

namespace tessellor::platform {

// Starts a detached thread with the default stack size; fails only when the
// system refuses to create it.
Result<void> spawn_thread(std::function<void()> body);

}  // namespace tessellor::platform
