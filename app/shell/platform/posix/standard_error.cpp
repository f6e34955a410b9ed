#include "platform/standard_error.hpp"

#include <cerrno>
#include <fcntl.h>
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

void open_missing_standard_streams() {
  for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, which is this one: those below are open now.
    // Not close-on-exec: children inherit their standard streams from here.
    // Without a null device there is nothing better to put there.
    (void)::open("/dev/null", O_RDWR);
  }
}

}  // namespace tessellor::platform
