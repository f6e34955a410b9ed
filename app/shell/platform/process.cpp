#include "platform/process.hpp"

#include <utility>

namespace tessellor::platform {

// Moving is the same everywhere; waiting, ending and closing are each
// system's own. A moved-from handle is empty: nothing of it still names the
// process, so nothing can signal, wait for or close it twice.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : native_(std::exchange(other.native_, 0)),
      exited_(std::exchange(other.exited_, false)),
      exit_code_(std::exchange(other.exit_code_, 0)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, 0);
    exited_ = std::exchange(other.exited_, false);
    exit_code_ = std::exchange(other.exit_code_, 0);
  }
  return *this;
}

}  // namespace tessellor::platform
