#pragma once
// Putting an application together: state, the command handler, then build
// and run on the calling thread.

#include <memory>
#include <string>

#include "framework/app_handle.hpp"
#include "framework/config.hpp"
#include "framework/invocation.hpp"
#include "framework/state_store.hpp"

namespace tessellor::framework {

class Builder {
 public:
  Builder();

  // Keeps the value under its type for the application's whole life.
  template <class T>
  Builder& manage(T value) {
    state_->manage(std::move(value));
    return *this;
  }

  Builder& invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
  }

  // Builds the application and runs its event loop on the calling thread.
  // Returns only when the build fails, with the framework's description of
  // the error; otherwise the process ends inside the event loop.
  std::string run(Config config) &&;

 private:
  std::shared_ptr<StateStore> state_;
  CommandHandler handler_;
};

}  // namespace tessellor::framework
