#include "platform/pipe.hpp"

#include <algorithm>
#include <windows.h>

#include "platform/os_error.hpp"

namespace tessellor::platform {
namespace {

// One call moves at most what a DWORD counts.
DWORD chunk(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)); }

}  // namespace

Result<std::size_t> PipeReader::read(std::span<char> buffer) {
  DWORD got = 0;
  if (ReadFile(handle_.get(), buffer.data(), chunk(buffer.size()), &got, nullptr)) return std::size_t{got};
  const DWORD code = GetLastError();
  // The writing end is closed: that is how a pipe ends on Windows.
  if (code == ERROR_BROKEN_PIPE) return std::size_t{0};
  return fail(os_error_text(static_cast<int>(code)));
}

Result<std::size_t> PipeWriter::write(std::span<const char> bytes) {
  DWORD written = 0;
  if (!WriteFile(handle_.get(), bytes.data(), chunk(bytes.size()), &written, nullptr))
    return fail(os_error_text(static_cast<int>(GetLastError())));
  return std::size_t{written};
}

}  // namespace tessellor::platform
