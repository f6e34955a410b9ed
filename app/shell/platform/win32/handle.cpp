#include "platform/handle.hpp"

#include <windows.h>

namespace tessellor::platform {

// Null, not INVALID_HANDLE_VALUE: that one is also the current process's
// pseudo-handle.
NativeHandle invalid_handle() { return nullptr; }

// A failed close leaves nothing to do: the handle is gone either way.
void close_native(NativeHandle handle) { CloseHandle(handle); }

}  // namespace tessellor::platform
