/*
 * Creates the shared state store up front; run moves it, the handler and the configuration into
 * the backend, spending the Builder.
 */
#include "framework/builder.hpp"

#include "framework/backend.hpp"

namespace tessellor::framework {

Builder::Builder() : state_(std::make_shared<StateStore>()) {}

std::string Builder::run(Config config) && {
  return run_backend(std::move(config), std::move(state_), std::move(handler_));
}

}  // namespace tessellor::framework
