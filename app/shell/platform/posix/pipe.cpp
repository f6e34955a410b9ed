/*
 * Makes one read or write system call on the owned descriptor and repeats it only when a signal
 * interrupts it (EINTR). Any other error becomes a failure carrying the system's text.
 */
#include "platform/pipe.hpp"

#include <cerrno>
#include <unistd.h>

#include "platform/os_error.hpp"

namespace tessellor::platform {

Result<std::size_t> PipeReader::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(handle_.get(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

Result<std::size_t> PipeWriter::write(std::span<const char> bytes) {
  for (;;) {
    const ssize_t n = ::write(handle_.get(), bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

}  // namespace tessellor::platform
