#include "platform/standard_error.hpp"

#include <cerrno>
#include <mutex>
#include <unistd.h>

#include "platform/os_error.hpp"

namespace tessellor::platform {

Result<void> write_standard_error(std::string_view text) {
  static std::mutex stream_lock;
  std::lock_guard lock(stream_lock);
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // No standard error at all is the normal case for a windowed program.
      if (errno == EBADF) return {};
      return fail(os_error_text(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace tessellor::platform
