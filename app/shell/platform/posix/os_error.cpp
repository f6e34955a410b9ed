/*
 * Formats an errno code as the system message with trailing spaces, tabs and line ends trimmed,
 * then the code. For example, 2 gives "No such file or directory (os error 2)".
 */
#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace tessellor::platform {

std::string os_error_text(int code) {
  char buffer[256];
  std::string message = strerror_r(code, buffer, sizeof buffer);
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' ||
                              message.back() == '\r' || message.back() == '\t'))
    message.pop_back();
  return message + " (os error " + std::to_string(code) + ")";
}

int last_os_error() { return errno; }

}  // namespace tessellor::platform
