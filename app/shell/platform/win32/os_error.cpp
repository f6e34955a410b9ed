/*
 * Turns a Windows error code into the system's message text in UTF-8, with trailing whitespace
 * trimmed and the number appended.
 */
#include "platform/os_error.hpp"

#include <windows.h>

#include "platform/win32/wide_text.hpp"

namespace tessellor::platform {

std::string os_error_text(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // A code the system has no message for still yields "Unknown error (os error N)".
  std::string message = length > 0 ? to_utf8(std::wstring_view(buffer, length)) : "Unknown error";
  if (buffer != nullptr) LocalFree(buffer);
  // System messages end in a line break; trimming it keeps the number on the same line.
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' ||
                              message.back() == '\r' || message.back() == '\t'))
    message.pop_back();
  return message + " (os error " + std::to_string(code) + ")";
}

int last_os_error() { return static_cast<int>(GetLastError()); }

}  // namespace tessellor::platform
