#pragma once
#include <string>

namespace tessellor::platform {

// "<system message> (os error N)", the system's message with its trailing
// white space removed.
std::string os_error_text(int code);

// The calling thread's last error (errno, or GetLastError on Windows).
int last_os_error();

}  // namespace tessellor::platform
