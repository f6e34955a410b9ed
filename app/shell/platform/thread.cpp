/*
 * Runs a callable on a new detached thread and turns the std::system_error that std::thread throws
 * when the system refuses into a failed Result.
 */
#include "platform/thread.hpp"

#include <system_error>
#include <thread>

#include "platform/os_error.hpp"

namespace tessellor::platform {

Result<void> spawn_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& error) {
    return fail(os_error_text(error.code().value()));
  }
}

}  // namespace tessellor::platform
