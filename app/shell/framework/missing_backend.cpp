// The Windows build has no window backend yet: building the application
// fails with a description that says so, and opens nothing.
#include "framework/backend.hpp"

namespace tessellor::framework {

std::string run_backend(Config, std::shared_ptr<StateStore>, CommandHandler) {
  return "no window backend in this build: the WebView2 backend is missing";
}

}  // namespace tessellor::framework
