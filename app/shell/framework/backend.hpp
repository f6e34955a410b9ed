#pragma once
// The seam between the platform-neutral framework and one window backend.

#include <memory>
#include <string>

#include "framework/config.hpp"
#include "framework/invocation.hpp"
#include "framework/state_store.hpp"

namespace tessellor::framework {

// Builds the window from the configuration and runs the event loop on the
// calling thread. Returns the build error's description when the
// application cannot be built; otherwise it never returns.
std::string run_backend(Config config, std::shared_ptr<StateStore> state, CommandHandler handler);

}  // namespace tessellor::framework
