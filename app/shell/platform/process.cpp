#include "platform/process.hpp"

#include <utility>

namespace tessellor::platform {

// Moving is the same everywhere; waiting, ending and closing are each
// system's own.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : native_(std::exchange(other.native_, 0)), exited_(other.exited_), exit_code_(other.exit_code_) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, 0);
    exited_ = other.exited_;
    exit_code_ = other.exit_code_;
  }
  return *this;
}

}  // namespace tessellor::platform
