#include "platform/standard_error.hpp"

#include <algorithm>
#include <mutex>
#include <windows.h>

#include "platform/os_error.hpp"
#include "platform/win32/wide_text.hpp"

namespace tessellor::platform {

Result<void> write_standard_error(std::string_view text) {
  static std::mutex stream_lock;
  std::lock_guard lock(stream_lock);
  const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
  // A windowed program started from the desktop has no standard error.
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return {};

  // A console takes UTF-16 whatever its code page; anything else gets the
  // bytes as they are.
  DWORD mode;
  if (GetConsoleMode(stream, &mode)) {
    std::wstring wide = to_wide(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      const DWORD count = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
      if (!WriteConsoleW(stream, rest.data(), count, &written, nullptr))
        return fail(os_error_text(static_cast<int>(GetLastError())));
      if (written == 0) return fail("failed to write whole buffer");
      rest.remove_prefix(written);
    }
    return {};
  }

  while (!text.empty()) {
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    if (!WriteFile(stream, text.data(), count, &written, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_INVALID_HANDLE) return {};  // a handle that was never a stream
      return fail(os_error_text(static_cast<int>(code)));
    }
    if (written == 0) return fail("failed to write whole buffer");
    text.remove_prefix(written);
  }
  return {};
}

void open_missing_standard_streams() {}

}  // namespace tessellor::platform
